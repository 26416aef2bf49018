// Seeds for the resolution fuzzer: small files of every type with a resolution field, written by
// our own encoders, each behind the byte that picks its type, with and without a resolution.
#include "picture_io.h"
#include "resolution.h"

#include <QFile>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    // A 24 x 16 picture whose channels stay in range: x * 10 is at most 230.
    QImage picture(24, 16, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 10, x * 10, (x * y) % 256));
    // The picture is given 1000 ppi before encoding.
    sulcara::recordPpi(&picture, 1000);
    int written = 0;
    for (const sulcara::FileType type :
         {sulcara::FileType::Png, sulcara::FileType::Tif, sulcara::FileType::Jpg, sulcara::FileType::Bmp,
          sulcara::FileType::Jp2}) {
        QByteArray bytes;
        QString error;
        if (!sulcara::encodePicture(picture, type, {}, &bytes, &error)) {
            std::fprintf(stderr, "cannot encode a seed: %s\n", qPrintable(error));
            return 1;
        }
        for (const int withResolution : {0, 1}) {
            // The first byte is the type number plus 10 when a resolution is wanted. The fuzzer
            // takes byte % 10 as the type and (byte / 10) % 2 as the flag, so type 3 with a
            // resolution is 13.
            const char selector = static_cast<char>(static_cast<int>(type) + 10 * withResolution);
            QFile file(QStringLiteral("%1/seed-%2-%3")
                           .arg(QString::fromLocal8Bit(argv[1]))
                           .arg(int(type))
                           .arg(withResolution));
            // The write must take the selector byte plus every encoded byte.
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(QByteArray(1, selector) + bytes) != bytes.size() + 1) {
                std::fprintf(stderr, "cannot write a seed\n");
                return 1;
            }
            ++written;
        }
    }
    // With all five types encoded, the count is 5 x 2 = 10.
    std::printf("%d seeds\n", written);
    return 0;
}
