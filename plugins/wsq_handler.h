// Reading and writing WSQ for any Qt program: a thin shell over the program's own codec that
// recognises a print by its bytes, tells its size before decoding, and maps the writer's quality
// onto a bit rate.
#pragma once

#include <QImageIOHandler>

namespace sulcara {

class WsqHandler : public QImageIOHandler {
  public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool write(const QImage& image) override;

    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    // Looks at the first bytes only; the device's position stays where it was.
    static bool canRead(QIODevice* device);

  private:
    int quality_ = -1;
};

// The bit rate a writer's quality asks for: 0.75 bits per pixel for the default (-1) and for 50,
// doubling every 25 steps: 0 gives 0.1875, 100 gives 3.0.  Values outside 0..100 are clamped.
double wsqBitrateForQuality(int quality);

} // namespace sulcara
