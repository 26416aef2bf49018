/*
 * Builds the bilevel test pictures and connects them to the Group 4 codec. TestRaster keeps rows
 * of (width + 7) / 8 bytes with pixel x in bit 7 - x % 8 of its row's byte, so set and pixel each
 * touch one bit, and set_row turns an ascending list of colour changes into a row. Each generator
 * seeds its own engine, so repeated calls with the same arguments give the same picture;
 * runs_raster derives most rows from the previous row's changes, and the drawing generators stamp
 * discs along short lines. grp4_encode and grp4_decode hand the raster's bytes and size to the
 * codec's entry points.
 */
#include "g4_test_raster.h"

#include "grp4.h"

#include <algorithm>
#include <cmath>
#include <random>

// Each row is padded to whole bytes: width 10 gives 2 bytes per row, so a 10 by 3 raster takes 6
// bytes, all 0, which is white.
TestRaster::TestRaster(int raster_width, int raster_height)
    : width(raster_width), height(raster_height),
      bits(static_cast<size_t>((raster_width + 7) / 8) * static_cast<size_t>(raster_height), 0) {}

bool TestRaster::pixel(int x, int y) const {
    // Example: x = 10 lies in byte 1 of its row, and the shift of 7 - 2 = 5 picks bit 0x20.
    return (bits[static_cast<size_t>(y) * row_bytes() + x / 8] >> (7 - x % 8)) & 1;
}

// No bounds check is made, so x must be in [0, width) and y in [0, height).
void TestRaster::set(int x, int y, bool black) {
    unsigned char& byte = bits[static_cast<size_t>(y) * row_bytes() + x / 8];
    const auto mask = static_cast<unsigned char>(0x80 >> (x % 8));
    // A white pixel clears the bit with the inverted mask, so a black pixel can be turned back.
    byte = black ? byte | mask : byte & ~mask;
}

// Changes are expected in ascending order; equal entries flip twice and cancel, and changes at or
// beyond width are never reached. Example: {0, 3} on width 5 gives pixels 0 to 2 black and 3 to 4
// white.
void TestRaster::set_row(int y, const std::vector<int>& changes) {
    size_t next = 0;
    bool black = false;
    for (int x = 0; x < width; ++x) {
        // A change at 0 flips before the first pixel is set, so the row starts black.
        while (next < changes.size() && changes[next] <= x) {
            black = !black;
            ++next;
        }
        set(x, y, black);
    }
}

TestRaster filled_raster(int width, int height, bool black) {
    TestRaster raster(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster.set(x, y, black);
    return raster;
}

// A draw from 0 to 99 below percent_black makes a pixel black, so 0 gives all white and 100 all
// black.
TestRaster noise_raster(int width, int height, uint32_t seed, int percent_black) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    TestRaster raster(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster.set(x, y, percent(random) < percent_black);
    return raster;
}

// Black where x + y is odd: pixel (0, 0) is white and colours alternate along both axes, so every
// run is one pixel long.
TestRaster checkerboard_raster(int width, int height) {
    TestRaster raster(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster.set(x, y, (x + y) % 2 == 1);
    return raster;
}

// Odd columns are black, so all rows are alike and made of one-pixel runs.
TestRaster stripes_raster(int width, int height) {
    TestRaster raster(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster.set(x, y, x % 2 == 1);
    return raster;
}

namespace {

std::vector<int> random_changes(std::mt19937& random, int width, int max_run) {
    // std::max keeps the range valid when max_run is 0 or negative, giving runs of 1.
    std::uniform_int_distribution<int> run(1, std::max(1, max_run));
    std::vector<int> changes;
    // Half the rows start black: a change at pixel 0.
    int x = random() % 2 == 0 ? 0 : run(random);
    // The loop stops at the first position not below width, so every change lies in [0, width) and
    // the list strictly increases.
    while (x < width) {
        changes.push_back(x);
        x += run(random);
    }
    return changes;
}

// The row below a scanned stroke: the same edges, each moved a little, sometimes one pair more or less.
std::vector<int> shifted_changes(std::mt19937& random, const std::vector<int>& above, int width) {
    std::uniform_int_distribution<int> shift(-4, 4);
    std::vector<int> changes;
    for (const int change : above) {
        const int moved = change + shift(random);
        // A moved change that falls off the row or is not above the last kept one is dropped,
        // keeping the list strictly ascending: 10 and 12 moved to 14 and 11 keep only 14.
        if (moved >= 0 && moved < width && (changes.empty() || moved > changes.back()))
            changes.push_back(moved);
    }
    // One row in six loses its last two changes; removing a pair leaves the colour at the row's
    // end as before.
    if (changes.size() >= 2 && random() % 6 == 0) changes.erase(changes.end() - 2, changes.end());
    // One row in six gains a run of 1 to 8 pixels anywhere in the row; sort and unique restore a
    // strictly ascending list.
    if (random() % 6 == 0) {
        // The modulo needs width above 0.
        const int start = static_cast<int>(random() % static_cast<uint32_t>(width));
        const int end = start + 1 + static_cast<int>(random() % 8);
        if (end < width) {
            changes.push_back(start);
            changes.push_back(end);
            std::sort(changes.begin(), changes.end());
            changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
        }
    }
    return changes;
}

void stamp_disc(TestRaster& raster, double cx, double cy, double radius) {
    // The disc's bounding box, clipped to the raster so that set never leaves it.
    const int x0 = std::max(0, static_cast<int>(cx - radius));
    const int x1 = std::min(raster.width - 1, static_cast<int>(cx + radius));
    const int y0 = std::max(0, static_cast<int>(cy - radius));
    const int y1 = std::min(raster.height - 1, static_cast<int>(cy + radius));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) raster.set(x, y, true);
}

void draw_line(TestRaster& raster, double x0, double y0, double x1, double y1, double radius) {
    // Discs are placed every radius / 2 pixels, but at least every pixel, so neighbouring discs
    // overlap and the stroke has no gaps: a length of 20 with radius 4 gives 10 steps, 11 discs.
    const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) / std::max(1.0, radius / 2)));
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        stamp_disc(raster, x0 + t * (x1 - x0), y0 + t * (y1 - y0), radius);
    }
}

} // namespace

TestRaster runs_raster(int width, int height, uint32_t seed, int max_run) {
    std::mt19937 random(seed);
    TestRaster raster(width, height);
    std::vector<int> changes;
    for (int y = 0; y < height; ++y) {
        // The first row and about one row in eight start afresh; the rest follow the row above,
        // giving vertical coherence.
        changes = y == 0 || random() % 8 == 0 ? random_changes(random, width, max_run)
                                              : shifted_changes(random, changes, width);
        raster.set_row(y, changes);
    }
    return raster;
}

TestRaster signature_like_raster(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TestRaster raster(width, height);
    // Strokes wander across the middle of the picture as sums of slow waves.
    for (int stroke = 0; stroke < 6; ++stroke) {
        // Radius between 1.5 and 4 pixels; each of the three waves gets a phase in [0, 6.3).
        const double radius = 1.5 + 2.5 * unit(random);
        const double phase[3] = {6.3 * unit(random), 6.3 * unit(random), 6.3 * unit(random)};
        // A stroke starts between 5% and 45% of the width and runs for up to half of it, so it
        // ends by 95% of the width.
        const double x_start = width * 0.05 + width * 0.4 * unit(random);
        const double x_end = x_start + width * 0.5 * unit(random);
        double previous_x = x_start;
        // The first segment runs from mid-height to the first point on the wave.
        double previous_y = height / 2.0;
        // Points every 3 pixels, joined by draw_line.
        for (double x = x_start; x <= x_end; x += 3.0) {
            const double t = x / width * 6.3;
            // The three amplitudes add up to 0.42, so y stays between 8% and 92% of the height;
            // stamp_disc clips the stroke's thickness beyond the edges.
            const double y =
                height * (0.5 + 0.25 * std::sin(3 * t + phase[0]) + 0.12 * std::sin(11 * t + phase[1]) +
                          0.05 * std::sin(29 * t + phase[2]));
            draw_line(raster, previous_x, previous_y, x, y, radius);
            previous_x = x;
            previous_y = y;
        }
    }
    return raster;
}

TestRaster page_like_raster(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TestRaster raster(width, height);
    // A margin of a tenth of the width, and lines of 24-pixel-high glyphs every 50 pixels; the
    // first baseline sits 24 pixels below the top margin.
    const int margin = width / 10;
    const int line_pitch = 50;
    const int glyph_height = 24;
    for (int baseline = margin + glyph_height; baseline < height - margin; baseline += line_pitch) {
        int x = margin;
        while (x < width - margin) {
            // Widths of 12 to 25 pixels, since the truncated term ranges from 0 to 13; about 15%
            // of cells become spaces between words.
            const int glyph_width = 12 + static_cast<int>(unit(random) * 14);
            if (unit(random) < 0.15) { // a space between words
                x += glyph_width;
                continue;
            }
            for (int stroke = 0; stroke < 3; ++stroke) {
                // The numbers are drawn one per statement, last coordinate first: the order in which a
                // call's arguments are evaluated differs between compilers, and the raster must not.
                const double y1 = baseline - unit(random) * glyph_height;
                const double x1 = x + unit(random) * glyph_width;
                const double y0 = baseline - unit(random) * glyph_height;
                const double x0 = x + unit(random) * glyph_width;
                // Three random strokes of radius 1.5 inside the glyph's box above the baseline.
                draw_line(raster, x0, y0, x1, y1, 1.5);
            }
            // A 4-pixel gap between glyphs; only the glyph's start is checked against the right
            // margin.
            x += glyph_width + 4;
        }
    }
    return raster;
}

// Example: "1 01" packs the bits 1, 0, 1 into one byte, 0xA0, and the remaining five bits are 0.
std::vector<unsigned char> pack_bit_string(const std::string& bits) {
    std::vector<unsigned char> bytes;
    int count = 0;
    for (const char c : bits) {
        if (c != '0' && c != '1') continue;
        // A new byte begins every eight counted bits, so skipped characters never shift positions.
        if (count % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<unsigned char>(0x80 >> (count % 8));
        ++count;
    }
    return bytes;
}

// Sizes the output by grp4comp_max_output_bytes, then shrinks it to the length the coder reports.
std::vector<unsigned char> grp4_encode(const TestRaster& raster) {
    std::vector<unsigned char> stream(
        static_cast<size_t>(grp4comp_max_output_bytes(raster.width, raster.height)));
    int length = 0;
    const int status =
        grp4comp_grp4comp(raster.bits.data(), static_cast<int>(raster.bits.size()), raster.width,
                          raster.height, stream.data(), static_cast<int>(stream.size()), &length);
    // Every status other than GRP4_OK gives the empty result.
    if (status != GRP4_OK) return {};
    stream.resize(static_cast<size_t>(length));
    return stream;
}

// Writes into raster.bits, so raster must already have the stream's width and height and a buffer
// of that size; returns the codec's status unchanged and drops the reported length.
int grp4_decode(const std::vector<unsigned char>& stream, TestRaster& raster) {
    int length = 0;
    return grp4deco_grp4decomp(stream.data(), static_cast<int>(stream.size()), raster.width, raster.height,
                               raster.bits.data(), &length);
}
