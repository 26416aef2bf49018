/*
 * Each encoder here leaves the output bytes untouched, sets its error to a message saying the
 * format cannot be written, and returns false.
 */
#include "raster_writers.h"

namespace sulcara {
bool encodeGif(const QImage&, QByteArray*, QString* error) {
    *error = QStringLiteral("GIF writing is not available yet");
    return false;
}
bool encodeTga(const QImage&, QByteArray*, QString* error) {
    *error = QStringLiteral("TGA writing is not available yet");
    return false;
}
} // namespace sulcara
