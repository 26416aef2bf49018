// Pillow as an independent reader of the files we write.
#pragma once

#include <QImage>
#include <QString>

namespace sulcara::testing {

// Reads path with Pillow into an ARGB32 picture.  False with the reason when Pillow is missing
// or cannot read the file.
bool readWithPillow(const QString& path, QImage* picture, QString* error);

} // namespace sulcara::testing
