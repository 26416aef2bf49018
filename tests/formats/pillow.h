// Pillow as an independent reader of the files we write.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace sulcara::testing {

// Reads path with Pillow into an ARGB32 picture.  False with the reason when Pillow is missing
// or cannot read the file.
bool readWithPillow(const QString& path, QImage* picture, QString* error);

// Runs a Python script that uses Pillow (to make test files); false with its error output when
// the interpreter, Pillow or the script fails.
bool runPillowScript(const char* script, const QStringList& arguments, QString* error);

// How Pillow sees a file: its mode ("L" for 8-bit grey, "RGB", "RGBA", ...), the resolution in
// dots per inch it reports (nothing when the file gives none), the compression it names (TIFF),
// and, for a TIFF whose unit is "none", that it only gives an aspect ratio.
struct PillowView {
    QString mode;
    std::optional<double> dpiX, dpiY;
    QString compression;
    bool aspectOnly = false;
};
bool describeWithPillow(const QString& path, PillowView* view, QString* error);

} // namespace sulcara::testing
