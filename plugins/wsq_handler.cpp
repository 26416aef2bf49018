#include "wsq_handler.h"

#include "file_io.h"
#include "picture_io.h"
#include "wsq.h"
#include "wsq_frame_scan.h"

#include <QIODevice>
#include <QImage>
#include <QLoggingCategory>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

Q_LOGGING_CATEGORY(lcWsqPlugin, "sulcara.wsq.plugin")

namespace sulcara {

namespace {

constexpr double kDefaultBitrate = 0.75;
constexpr int kDefaultPpi = 500;
constexpr long kLowestScanPpi = 250;
constexpr double kMetresPerInch = 0.0254;

// Tables and comments before the frame header are at most 64 KiB a segment; a header that has
// not ended after this much is not worth looking further for.
constexpr qint64 kFrameSearchLimit = qint64(1) << 20;
constexpr qint64 kFirstPeek = 4096;
constexpr qint64 kReadChunk = qint64(1) << 16;

const unsigned char* unsignedBytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// Peeks at growing amounts until the frame header is complete, the bytes run out or the limit is
// reached: a print with a long comment still tells its size, a short one costs one small peek.
QSize peekFrameSize(QIODevice* device) {
    for (qint64 want = kFirstPeek;; want *= 2) {
        const QByteArray head = device->peek(std::min(want, kFrameSearchLimit));
        int width = 0, height = 0;
        const FrameScan scan =
            scanWsqFrameSize(unsignedBytes(head), static_cast<std::size_t>(head.size()), &width, &height);
        if (scan == FrameScan::Found) return width > 0 && height > 0 ? QSize(width, height) : QSize();
        if (scan == FrameScan::NotWsq || head.size() < want || want >= kFrameSearchLimit) return QSize();
    }
}

// The rest of the device, refused (false) beyond the largest file the program reads at all, so a
// runaway stream never takes all memory.
bool readAtMost(QIODevice* device, qint64 limit, QByteArray* bytes) {
    while (bytes->size() <= limit) {
        const QByteArray chunk = device->read(kReadChunk);
        if (chunk.isEmpty()) return true;
        bytes->append(chunk);
    }
    return false;
}

// A QImage always has a resolution, if only a screen's or a tool's default (72, 96, 100 ppi).  A
// print needs at least 250 ppi to show its ridges, so only such a resolution can be a scan's and is
// kept (a 1000 ppi print stays 1000 ppi); anything lower is written as the usual 500 ppi.
int ppiForWriting(const QImage& image) {
    const long ppi = std::lround(image.dotsPerMeterX() * kMetresPerInch);
    return ppi >= kLowestScanPpi ? static_cast<int>(ppi) : kDefaultPpi;
}

bool decodeInto(const QByteArray& bytes, QImage* image) {
    unsigned char* raster = nullptr;
    int width = 0, height = 0, depth = 0, ppi = 0, lossy = 0, encoder = 0, software = 0;
    if (wsq_decode_mem(&raster, &width, &height, &depth, &ppi, &lossy, &encoder, &software,
                       unsignedBytes(bytes), static_cast<int>(bytes.size())) != 0)
        return false;
    const CBuffer<unsigned char> owner(raster);
    // The frame size was checked against the reader's allocation limit before decoding; a file
    // whose segment lengths disagree with their contents may still decode to another size.
    if (image->size() != QSize(width, height) &&
        !QImageIOHandler::allocateImage(QSize(width, height), QImage::Format_Grayscale8, image))
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(image->scanLine(y), raster + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width));
    const long dotsPerMetre = std::lround(ppi / kMetresPerInch);
    if (ppi > 0 && dotsPerMetre <= INT_MAX) { // -1: the file records none
        image->setDotsPerMeterX(static_cast<int>(dotsPerMetre));
        image->setDotsPerMeterY(static_cast<int>(dotsPerMetre));
    }
    return true;
}

} // namespace

double wsqBitrateForQuality(int quality) {
    if (quality < 0) return kDefaultBitrate;
    return kDefaultBitrate * std::exp2((std::min(quality, 100) - 50) / 25.0);
}

bool WsqHandler::canRead(QIODevice* device) {
    if (device == nullptr) return false;
    const QByteArray head = device->peek(4);
    return looksLikeWsq(unsignedBytes(head), static_cast<std::size_t>(head.size()));
}

bool WsqHandler::canRead() const {
    if (!canRead(device())) return false;
    setFormat("wsq");
    return true;
}

bool WsqHandler::read(QImage* image) {
    try {
        QByteArray bytes;
        if (!readAtMost(device(), kLargestInputFile, &bytes)) {
            qCWarning(lcWsqPlugin, "WSQ data larger than %lld bytes refused", kLargestInputFile);
            return false;
        }
        int width = 0, height = 0;
        if (scanWsqFrameSize(unsignedBytes(bytes), static_cast<std::size_t>(bytes.size()), &width, &height) !=
            FrameScan::Found)
            return false;
        QImage decoded;
        // Refuses a size beyond the reader's allocation limit before the decoder spends memory on it.
        if (!allocateImage(QSize(width, height), QImage::Format_Grayscale8, &decoded)) return false;
        if (!decodeInto(bytes, &decoded)) return false;
        *image = std::move(decoded);
        return true;
    } catch (const std::bad_alloc&) {
        qCWarning(lcWsqPlugin, "not enough memory to read a WSQ picture");
        return false;
    }
}

bool WsqHandler::write(const QImage& image) {
    WsqSaveOptions options;
    options.bitrate = wsqBitrateForQuality(quality_);
    options.ppi = ppiForWriting(image);
    QByteArray bytes;
    QString error;
    // The whole file is made in memory first: a picture the encoder refuses leaves the device as it was.
    if (!encodePicture(image, FileType::Wsq, options, &bytes, &error)) {
        qCWarning(lcWsqPlugin, "%s", qUtf8Printable(error));
        return false;
    }
    if (device()->write(bytes) != bytes.size()) {
        qCWarning(lcWsqPlugin, "unable to write the WSQ data: %s", qUtf8Printable(device()->errorString()));
        return false;
    }
    return true;
}

bool WsqHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == Quality;
}

QVariant WsqHandler::option(ImageOption option) const {
    switch (option) {
    case Size: {
        const QSize size = device() != nullptr ? peekFrameSize(device()) : QSize();
        return size.isValid() ? QVariant(size) : QVariant();
    }
    case ImageFormat:
        return QImage::Format_Grayscale8;
    case Quality:
        return quality_;
    default:
        return {};
    }
}

void WsqHandler::setOption(ImageOption option, const QVariant& value) {
    if (option == Quality) quality_ = value.toInt();
}

} // namespace sulcara
