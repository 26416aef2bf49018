// JPEG 2000 files built directly with OpenJPEG's encoder, so that the reader meets colour
// spaces, depths and layouts that our own writer never produces.
#pragma once

#include <openjpeg.h>

#include <QByteArray>

#include <functional>
#include <vector>

namespace sulcara::testing {

struct ComponentLayout {
    int precision = 8;
    bool isSigned = false;
    int stepX = 1, stepY = 1; // sub-sampling
};

struct Jpeg2000Fixture {
    OPJ_CODEC_FORMAT codec = OPJ_CODEC_J2K;
    OPJ_COLOR_SPACE colourSpace = OPJ_CLRSPC_UNSPECIFIED;
    int width = 16, height = 12;
    int tileWidth = 0, tileHeight = 0; // 0: one tile
    std::vector<ComponentLayout> components{ComponentLayout{}};
    QByteArray iccProfile; // replaces the JP2 file's colour space when not empty
    // The sample of component c at (x, y) of that component's own grid.
    std::function<int(int c, int x, int y)> sample = [](int c, int x, int y) {
        return (c * 50 + x * 7 + y) % 256;
    };
};

// Losslessly coded; empty when OpenJPEG refuses the layout.
QByteArray makeJpeg2000(const Jpeg2000Fixture& fixture);

// An ICC profile header declaring the given colour space ("GRAY", "RGB ", "CMYK").
QByteArray iccProfileFor(const char colourSpace[4]);

} // namespace sulcara::testing
