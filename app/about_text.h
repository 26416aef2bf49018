// The texts of the About page and the maker's addresses.
#pragma once

#include <QString>
#include <QStringList>

inline const QString kMakerWebAddress = QStringLiteral("https://www.veltrano.example/");
// The form of an address, shown greyed in the empty address field (no made-up address is filled in:
// it would only lead nowhere).
inline const QString kDownloadAddressPlaceholder = QStringLiteral("https://server/folder/print.wsq");

inline const QString kProgramTitle = QStringLiteral("Sulcara v. 1.0");

// The lines of the program description, in order.
QStringList programDescriptionLines();

// "Operating System: " and the running system's name and version.
QString operatingSystemLine();
