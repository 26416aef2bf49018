// The WSQ image-format plugin from the outside: the probe (a Qt program that only uses QImageReader
// and QImageWriter) runs against the plugin in the build, and what it read and wrote is checked
// with the program's own codec.
#include <gtest/gtest.h>

#include "picture_io.h"
#include "wsq_test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace {

struct ProbeRun {
    bool normalExit = false; // false when the probe crashed or a sanitizer stopped it
    int exitCode = -1;
    QString out;
    QString err;

    // The text after "key: " on the probe's line for key.
    QString value(const QString& key) const {
        const QString prefix = key + QStringLiteral(": ");
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(prefix)) return line.mid(prefix.size());
        return QStringLiteral("(no %1 line)").arg(key);
    }
};

ProbeRun runProbe(const QStringList& args) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(SULCARA_PLUGIN_PATH));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SULCARA_PLUGIN_PROBE), args);
    probe.waitForFinished(120000);
    ProbeRun run;
    run.normalExit = probe.exitStatus() == QProcess::NormalExit;
    run.exitCode = probe.exitCode();
    run.out = QString::fromUtf8(probe.readAllStandardOutput());
    run.err = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

QByteArray asQByteArray(const wsqtest::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

wsqtest::Bytes asBytes(const QByteArray& bytes) {
    return wsqtest::Bytes(bytes.begin(), bytes.end());
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Not square, so a width and height swapped anywhere shows.
constexpr int kWidth = 96;
constexpr int kHeight = 80;

class WsqPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        raster_ = wsqtest::ridge_picture(kWidth, kHeight);
        wsqtest::CBuffer encoded;
        ASSERT_EQ(wsqtest::encode(raster_, kWidth, kHeight, 0.75f, &encoded), 0);
        print_ = encoded.bytes();
    }

    QString path(const QString& name) const { return folder_.filePath(name); }

    // The print under a name that says nothing of its format.
    QString savePrint(const wsqtest::Bytes& bytes, const QString& name = QStringLiteral("print.dat")) const {
        EXPECT_TRUE(writeFile(path(name), asQByteArray(bytes)));
        return path(name);
    }

    QTemporaryDir folder_;
    wsqtest::Bytes raster_;
    wsqtest::Bytes print_;
};

TEST_F(WsqPluginTest, QtListsTheFormatForReadingAndWriting) {
    const ProbeRun run = runProbe({QStringLiteral("formats")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.value(QStringLiteral("read")).split(QLatin1Char(' ')).contains(QLatin1String("wsq")));
    EXPECT_TRUE(run.value(QStringLiteral("write")).split(QLatin1Char(' ')).contains(QLatin1String("wsq")));
    EXPECT_TRUE(run.value(QStringLiteral("read mime"))
                    .split(QLatin1Char(' '))
                    .contains(QLatin1String("image/x-wsq")));
    EXPECT_EQ(run.value(QStringLiteral("write quality")), QLatin1String("yes"));
}

// Recognised by content, sized before decoding, and decoded to exactly the codec's pixels with the
// file's resolution.
TEST_F(WsqPluginTest, ReadsAPrintByItsContent) {
    wsqtest::Decoded expected;
    wsqtest::decode(print_, &expected);
    ASSERT_EQ(expected.status, 0);
    const QByteArray expectedDigest =
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(expected.data),
                                                static_cast<qsizetype>(kWidth) * kHeight),
                                 QCryptographicHash::Sha1)
            .toHex();

    const ProbeRun run = runProbe({QStringLiteral("read"), savePrint(print_)});
    ASSERT_TRUE(run.normalExit) << run.err.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.value(QStringLiteral("format")), QLatin1String("wsq"));
    EXPECT_EQ(run.value(QStringLiteral("size")), QLatin1String("96x80"));
    EXPECT_EQ(run.value(QStringLiteral("image")), QLatin1String("96x80 grey8"));
    EXPECT_EQ(run.value(QStringLiteral("dots per metre")), QLatin1String("19685 19685")); // 500 ppi
    EXPECT_EQ(run.value(QStringLiteral("pixels")), QString::fromLatin1(expectedDigest));
}

// Every prefix of a print: the size is told from the moment the frame header is complete, and
// only the whole file decodes.  Under the sanitizers this walks the plugin's whole read path over
// every truncation.
TEST_F(WsqPluginTest, EveryTruncatedPrintFailsCleanly) {
    const long frame = wsqtest::find_segment(print_, wsq::SOF_WSQ);
    ASSERT_GT(frame, 0);
    const long frameSizeKnown = frame + 10; // marker, length, black, white, height, width

    const ProbeRun run = runProbe({QStringLiteral("prefixes"), savePrint(print_)});
    ASSERT_TRUE(run.normalExit) << run.err.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(print_.size()) + 1);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        const long length = fields[0].toLong();
        const bool whole = length == static_cast<long>(print_.size());
        EXPECT_EQ(fields[1], QLatin1String(length >= 4 ? "wsq" : "-")) << line.toStdString();
        EXPECT_EQ(fields[2], QLatin1String(length >= frameSizeKnown ? "96x80" : "none"))
            << line.toStdString();
        EXPECT_EQ(fields[3], QLatin1String(whole ? "decoded" : "failed")) << line.toStdString();
    }
}

// Damaged headers: the size the header states (if any) is told, and the read fails without harm.
TEST_F(WsqPluginTest, DamagedHeadersFailToRead) {
    const long frame = wsqtest::find_segment(print_, wsq::SOF_WSQ);
    const long firstTable = wsqtest::find_segment(print_, wsq::DTT_WSQ);
    ASSERT_GT(frame, 0);
    ASSERT_GT(firstTable, 0);
    struct Field {
        long at;
        unsigned value; // written as 16 bits, most significant byte first
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
        const char* format;
        const char* size;
    };
    const Case cases[] = {
        // Beyond what a reader may allocate: refused before the decoder spends memory on it.
        {"huge frame", {{frame + 6, 0xFFFF}, {frame + 8, 0xFFFF}}, "wsq", "65535x65535"},
        {"zero width", {{frame + 8, 0}}, "wsq", "none"},
        {"table longer than the file", {{firstTable + 2, 0xFFFF}}, "wsq", "none"},
        {"table length below its own size", {{firstTable + 2, 1}}, "wsq", "none"},
        {"no table after the start", {{2, wsq::SOB_WSQ}}, "", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wsqtest::Bytes damaged = print_;
        for (const Field& field : c.fields) {
            damaged[static_cast<std::size_t>(field.at)] = static_cast<unsigned char>(field.value >> 8);
            damaged[static_cast<std::size_t>(field.at) + 1] = static_cast<unsigned char>(field.value);
        }
        const ProbeRun run = runProbe({QStringLiteral("read"), savePrint(damaged)});
        ASSERT_TRUE(run.normalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 3) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.value(QStringLiteral("format")), QLatin1String(c.format));
        EXPECT_EQ(run.value(QStringLiteral("size")), QLatin1String(c.size));
    }
}

// A colour picture, so that the grey conversion on the way is part of what is checked.
QImage colourRidges(const wsqtest::Bytes& grey) {
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int v = grey[static_cast<std::size_t>(y) * kWidth + x];
            picture.setPixel(x, y, qRgb(v, v / 2, 255 - v / 3));
        }
    return picture;
}

// The quality maps onto the bit rate the file records; the resolution is the picture's own when it
// can be a scan's, else 500 ppi.
TEST_F(WsqPluginTest, WritesAtTheQualitysBitRateAndThePicturesResolution) {
    struct Case {
        const char* quality;
        int pictureDotsPerMetre; // 0: what Qt gives a picture made in memory (100 ppi without a screen)
        const char* bitrateText;
        int ppi;
    };
    const Case cases[] = {
        {"0", 0, "WSQ_BITRATE 0.187500", 500},
        {"default", 39370, "WSQ_BITRATE 0.750000", 1000},
        {"100", 3780, "WSQ_BITRATE 3.000000", 500}, // 96 ppi, a screen's
    };
    const QImage picture = colourRidges(raster_);
    const std::vector<unsigned char> grey = sulcara::greyRaster(picture);
    const wsqtest::Bytes expectedGrey(grey.begin(), grey.end());
    double lastPsnr = 0;
    qsizetype lastSize = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        QImage input = picture;
        if (c.pictureDotsPerMetre > 0) {
            input.setDotsPerMeterX(c.pictureDotsPerMetre);
            input.setDotsPerMeterY(c.pictureDotsPerMetre);
        }
        ASSERT_TRUE(input.save(path(QStringLiteral("input.png"))));
        const QString output = path(QStringLiteral("written-%1.out").arg(QLatin1String(c.quality)));

        const ProbeRun run = runProbe(
            {QStringLiteral("write"), path(QStringLiteral("input.png")), output, QLatin1String(c.quality)});
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        const QByteArray written = readFile(output);
        EXPECT_TRUE(written.contains(c.bitrateText));
        wsqtest::Decoded decoded;
        wsqtest::decode(asBytes(written), &decoded);
        ASSERT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.w, kWidth);
        EXPECT_EQ(decoded.h, kHeight);
        EXPECT_EQ(decoded.ppi, c.ppi);
        const double psnr = wsqtest::psnr(expectedGrey, decoded.data);
        EXPECT_GT(psnr, lastPsnr);
        EXPECT_GT(written.size(), lastSize);
        lastPsnr = psnr;
        lastSize = written.size();
    }
    EXPECT_GT(lastPsnr, 30.0);
}

// Pictures the encoder refuses: the write fails and not a byte reaches the file.
TEST_F(WsqPluginTest, RefusedPictureWritesNothing) {
    for (const int side : {4, 16}) {
        SCOPED_TRACE(side);
        QImage picture(side, side, QImage::Format_Grayscale8);
        picture.fill(Qt::gray);
        for (int i = 0; i < side; ++i)
            picture.setPixelColor(i, i, Qt::black);
        ASSERT_TRUE(picture.save(path(QStringLiteral("small.png"))));
        const QString output = path(QStringLiteral("small.wsq"));

        const ProbeRun run = runProbe(
            {QStringLiteral("write"), path(QStringLiteral("small.png")), output, QStringLiteral("default")});
        ASSERT_TRUE(run.normalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 4) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(QFileInfo(output).size(), 0);
    }
}

} // namespace
