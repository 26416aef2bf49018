// The benchmark card: a 2000 x 2000 grey mosaic of the sample prints (shelf-packed in name order
// and repeated until the card is full), or of a synthetic ridge picture where the samples are absent.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct GreyPicture {
    std::string name;
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
};

GreyPicture synthetic_ridges(int w, int h);
// The sample prints in lossless files (TIFF, BMP), each as grey.
std::vector<GreyPicture> sample_prints();
GreyPicture fingerprint_card(int side = 2000);

} // namespace bench
