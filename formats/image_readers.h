// Every picture type but WSQ, JPEG 2000 and Type-8 data: Qt's image readers, with stb_image for
// TGA files and 16-bit BMP files, which Qt's readers refuse or get wrong.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace sulcara {

struct ReaderPicture {
    QImage picture;              // ARGB32, turned upright as the file's orientation says
    int count = 1;               // pages of a TIFF file, frames of a GIF file; the picture is the first
    const char* unit = "";       // "page" or "frame" when count > 1
    bool turnedAQuarter = false; // the file's orientation swapped its rows and columns
};

// Decodes bytes; the extension (any case) names the reader tried first, and the content decides
// when that one cannot read them.  False with the reason (the libraries' own first message when
// they gave one) when no reader can.
bool readWithImageReaders(const QByteArray& bytes, const QString& extension, ReaderPicture* out,
                          QString* why);

} // namespace sulcara
