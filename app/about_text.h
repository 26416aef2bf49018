// The texts of the About page and the maker's addresses.
#pragma once

#include <QString>
#include <QStringList>

inline const QString kMakerWebAddress = QStringLiteral("https://www.veltrano.example/");
// The sample picture offered when the open source is switched to URL for the first time.
inline const QString kDefaultDownloadAddress =
    QStringLiteral("http://www.veltrano.example/downloads/sample_image.wsq");

inline const QString kProgramTitle = QStringLiteral("Sulcara v. 1.0");

// The lines of the program description, in order.
QStringList programDescriptionLines();

// "Operating System: " and the running system's name and version.
QString operatingSystemLine();
