// Resolution fields inside picture files: what a file records, and making the files we write say
// the picture's resolution, or that none is known, in the form their type has for it.
#pragma once

#include "file_types.h"
#include "resolution.h"

#include <QByteArray>

#include <optional>

namespace sulcara {

// The resolution a PNG (pHYs in metres), JPEG (JFIF density in inches or centimetres, else the
// Exif one), TIFF (in inches or centimetres) or BMP file records, recognised by its content.
// Nothing for any other file, and for one that records no absolute resolution (a PNG without
// pHYs or with an aspect ratio only, a JFIF density without unit, a TIFF with unit "none", a BMP
// with 0 pixels per metre).  Never reads outside the bytes.
std::optional<Resolution> resolutionInFile(const QByteArray& bytes);

// Makes a file of the type, as the program's encoders produce it, say the resolution, or that
// none is known:
//  - Qt's PNG, JPEG and BMP writers put the picture's dots per metre in; without a resolution the
//    PNG loses its pHYs chunk, the JPEG's JFIF density becomes an aspect ratio of 1:1, and the
//    BMP's pixels per metre become 0 ("not given");
//  - a JP2 file gets capture and display resolution boxes (a code stream has no place for one);
//  - TIFF (whose writer sets its fields itself), GIF, TGA, ICNS and WSQ (whose resolution the
//    codec writes) are left as they are.
// False when the bytes are not in the form the encoder makes (nothing is then changed).
bool setResolutionInFile(QByteArray* file, FileType type, std::optional<Resolution> resolution);

} // namespace sulcara
