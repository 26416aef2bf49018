// A Qt program that knows nothing of WSQ: it uses only QImageReader and QImageWriter, so it sees
// the plugin exactly as any other program on the machine does.  The plugin tests run it with
// QT_PLUGIN_PATH pointing into the build.
//
//   wsq_plugin_probe formats                  the formats and MIME types Qt reads and writes
//   wsq_plugin_probe read FILE                format, size before decoding, then the decoded picture
//   wsq_plugin_probe prefixes FILE            the same for every prefix of FILE, one line each
//   wsq_plugin_probe write IN OUT QUALITY     IN (any format Qt reads) written to OUT as WSQ
//
// Exit status: 0 done, 2 usage or unreadable input, 3 a read failed, 4 a write failed.
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QString joined(const QList<QByteArray>& names) {
    QStringList texts;
    for (const QByteArray& name : names)
        texts << QString::fromLatin1(name);
    return texts.join(QLatin1Char(' '));
}

int listFormats() {
    out() << "read: " << joined(QImageReader::supportedImageFormats()) << "\n";
    out() << "write: " << joined(QImageWriter::supportedImageFormats()) << "\n";
    out() << "read mime: " << joined(QImageReader::supportedMimeTypes()) << "\n";
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "wsq");
    out() << "write quality: " << (writer.supportsOption(QImageIOHandler::Quality) ? "yes" : "no") << "\n";
    return 0;
}

QString sizeText(QSize size) {
    return size.isValid() ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height())
                          : QStringLiteral("none");
}

// The pixel bytes row by row without the padding at the end of each row.
QByteArray pixelDigest(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int rowBytes = image.width() * image.depth() / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes));
    return hash.result().toHex();
}

int readFile(const QString& path) {
    QImageReader reader(path);
    // The size comes before read(): the handler has to tell it from the header alone.
    out() << "format: " << reader.format() << "\n";
    out() << "size: " << sizeText(reader.size()) << "\n";
    const QImage image = reader.read();
    if (image.isNull()) {
        out() << "read failed: " << reader.errorString() << "\n";
        return 3;
    }
    out() << "image: " << sizeText(image.size()) << " "
          << (image.format() == QImage::Format_Grayscale8 ? "grey8" : "other") << "\n";
    out() << "dots per metre: " << image.dotsPerMeterX() << " " << image.dotsPerMeterY() << "\n";
    out() << "pixels: " << pixelDigest(image) << "\n";
    return 0;
}

// One line per prefix length: the length, the format found, the size told before decoding and
// whether the picture decoded.
int readPrefixes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray bytes = file.readAll();
    for (qsizetype length = 0; length <= bytes.size(); ++length) {
        QBuffer buffer;
        buffer.setData(bytes.left(length));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        const QSize size = reader.size();
        const bool decoded = !reader.read().isNull();
        out() << length << " " << (format.isEmpty() ? QByteArray("-") : format) << " " << sizeText(size)
              << " " << (decoded ? "decoded" : "failed") << "\n";
    }
    return 0;
}

int writeFile(const QString& inPath, const QString& outPath, const QString& quality) {
    const QImage image = QImageReader(inPath).read();
    if (image.isNull()) return 2;
    QImageWriter writer(outPath, "wsq");
    if (quality != QLatin1String("default")) writer.setQuality(quality.toInt());
    if (!writer.write(image)) {
        out() << "write failed: " << writer.errorString() << "\n";
        return 4;
    }
    out() << "written\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("formats") && args.size() == 1) return listFormats();
    if (command == QLatin1String("read") && args.size() == 2) return readFile(args[1]);
    if (command == QLatin1String("prefixes") && args.size() == 2) return readPrefixes(args[1]);
    if (command == QLatin1String("write") && args.size() == 4) return writeFile(args[1], args[2], args[3]);
    std::fprintf(stderr,
                 "usage: wsq_plugin_probe formats | read FILE | prefixes FILE | write IN OUT QUALITY\n");
    return 2;
}
