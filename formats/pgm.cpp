// Binary grey map reader and writer.
#include "pgm.h"

#include "wsq.h"

#include <algorithm>
#include <cstring>

namespace sulcara {

namespace {

// Reads the header after the "P5" signature with one cursor, pos_, which only moves forward and
// never passes size_; parsePgm reads pos() afterwards to find where the pixel bytes begin.
class HeaderReader {
  public:
    HeaderReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // Skips white space and '#' comment lines.
    void skipSpace() {
        while (pos_ < size_) {
            const unsigned char c = data_[pos_];
            // A comment runs up to the next line feed or carriage return and the loop then carries
            // on, so "# a\n# b\n 640" stops on the digit 6.
            if (c == '#') {
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r')
                    pos_++;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                pos_++;
            } else {
                return;
            }
        }
    }

    // A decimal number of at most nine digits (larger values are refused by the caller's limits anyway).
    bool number(long long* value) {
        skipSpace();
        long long v = 0;
        int digits = 0;
        while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
            // Refusing a tenth digit keeps v below 10^9, so v cannot overflow and width times
            // height stays below 10^18; "1234567890" is therefore refused as a damaged header.
            if (digits == 9) return false;
            v = v * 10 + (data_[pos_] - '0');
            pos_++;
            digits++;
        }
        *value = v;
        // The first non-digit is left unconsumed; no digits at all (a letter where a number
        // belongs, or the end of data) gives false.
        return digits > 0;
    }

    // Looks at the byte after the maximum value without consuming it; the format requires white
    // space there before the pixels.
    bool isSpace() const {
        if (pos_ >= size_) return false;
        const unsigned char c = data_[pos_];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    size_t pos() const { return pos_; }
    void advance() { pos_++; }

  private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

bool parsePgm(const unsigned char* data, size_t size, GreyRaster* out, std::string* error) {
    // The size check comes first so data[1] is never read from fewer than two bytes; "P2" gets its
    // own message.
    if (size < 2 || data[0] != 'P' || data[1] != '5') {
        *error = (size >= 2 && data[0] == 'P' && data[1] == '2') ? "text (P2) grey maps are not supported"
                                                                 : "not a binary grey map (no P5 signature)";
        return false;
    }
    // The reader starts past "P5", so its pos() is relative and the pixel start below adds the 2
    // back.
    HeaderReader r(data + 2, size - 2);
    long long width = 0, height = 0, maxval = 0;
    if (!r.number(&width) || !r.number(&height) || !r.number(&maxval) || !r.isSpace()) {
        *error = "damaged grey map header";
        return false;
    }
    // Exactly one byte is consumed, not skipSpace, because the first pixel may itself have the
    // value of a space or line feed.
    r.advance(); // the single white-space byte before the pixels
    if (width <= 0 || height <= 0) {
        *error = "grey map of no pixels";
        return false;
    }
    // Both sides are below 10^9 here, so the product cannot overflow; 20000 x 10001 = 200,020,000
    // is refused as above kPgmMaxPixels.
    if (width * height > kPgmMaxPixels) {
        *error =
            "grey map of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
        return false;
    }
    if (maxval > 255) {
        *error = "16-bit grey maps are not supported";
        return false;
    }
    if (maxval == 0) {
        *error = "grey map with a maximum value of 0";
        return false;
    }
    const size_t count = static_cast<size_t>(width * height);
    const size_t start = 2 + r.pos();
    // start is at most size because the reader never moves past size - 2, so the subtraction does
    // not wrap.
    if (size - start < count) {
        *error = "grey map is cut short: " + std::to_string(size - start) + " of " + std::to_string(count) +
                 " pixel bytes";
        return false;
    }
    GreyRaster g;
    g.width = static_cast<int>(width);
    g.height = static_cast<int>(height);
    g.pixels.assign(data + start, data + start + count);
    // Scales with rounding and saturates bytes above maxval: with maxval 15, a byte of 7 becomes
    // (1785 + 7) / 15 = 119, and 20 becomes 255.
    if (maxval != 255)
        for (unsigned char& p : g.pixels)
            p = static_cast<unsigned char>(p >= maxval ? 255 : (p * 255 + maxval / 2) / maxval);
    *out = std::move(g);
    return true;
}

namespace {

// Where the line starting at `from` ends (its line feed), or size when it has none.
size_t lineEnd(const unsigned char* data, size_t size, size_t from) {
    // A start at or past the end yields size, which every caller reads as "no line feed".
    if (from >= size) return size;
    const void* feed = std::memchr(data + from, '\n', size - from);
    return feed == nullptr ? size : static_cast<size_t>(static_cast<const unsigned char*>(feed) - data);
}

bool isCSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi over [begin, end), saturating instead of overflowing: any value that large is refused
// by the size check anyway.
long long atoiValue(const unsigned char* begin, const unsigned char* end) {
    while (begin < end && isCSpace(*begin))
        ++begin;
    bool negative = false;
    // Clamping at kWsqMaxPixels + 1 on each digit keeps value from overflowing while still failing
    // the size check; "  -12x" gives -12 and "abc" gives 0.
    if (begin < end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    long long value = 0;
    for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin)
        value = std::min(value * 10 + (*begin - '0'), kWsqMaxPixels + 1);
    return negative ? -value : value;
}

} // namespace

bool parseCertificationPgm(const unsigned char* data, size_t size, GreyRaster* out, std::string* reason) {
    const size_t firstEnd = lineEnd(data, size, 0);
    if (firstEnd == size) {
        *reason = "grey map header is cut short: no line feed after the first line";
        return false;
    }
    // firstEnd is below size here, so dimensionStart is at most size and lineEnd stays in range.
    const size_t dimensionStart = firstEnd + 1;
    const size_t dimensionEnd = lineEnd(data, size, dimensionStart);
    // Checked before the missing line feed, so an overlong size line is reported as such even in a
    // cut-short file.
    if (dimensionEnd - dimensionStart > kCertificationPgmLineLimit) {
        *reason = "the size line of the grey map is longer than " +
                  std::to_string(kCertificationPgmLineLimit) + " bytes";
        return false;
    }
    if (dimensionEnd == size) {
        *reason = "grey map header is cut short: no line feed after the size line";
        return false;
    }
    const unsigned char* line = data + dimensionStart;
    const unsigned char* lineStop = data + dimensionEnd;
    // Only the first space splits: "640 480" gives 640 and 480, and "640  480" gives 480 too
    // because atoiValue skips the second space; a line with no space leaves 0 x 0, refused below.
    const unsigned char* space = std::find(line, lineStop, static_cast<unsigned char>(' '));
    long long width = 0, height = 0;
    if (space != lineStop) {
        // lineStop - space - 1 is the length of the height text after the space.
        if (static_cast<size_t>(space - line) > kCertificationPgmNumberLimit ||
            static_cast<size_t>(lineStop - space - 1) > kCertificationPgmNumberLimit) {
            *reason = "the width or height text of the grey map is longer than " +
                      std::to_string(kCertificationPgmNumberLimit) + " characters";
            return false;
        }
        width = atoiValue(line, space);
        height = atoiValue(space + 1, lineStop);
    }
    // The sides are checked before the product, and atoiValue has already clamped them, so the
    // multiplication is done on bounded values; negatives fall to the <= 0 tests.
    if (width <= 0 || height <= 0 || width > kWsqMaxPixels || height > kWsqMaxPixels ||
        width * height > kWsqMaxPixels) {
        *reason = "grey map of no usable size: " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // The maximum value line is skipped unread, so pixels are copied without any scaling, unlike
    // parsePgm.
    const size_t maximumEnd = lineEnd(data, size, dimensionEnd + 1);
    if (maximumEnd == size) {
        *reason = "grey map header is cut short: no line feed after the maximum value";
        return false;
    }
    const size_t start = maximumEnd + 1;
    const size_t count = static_cast<size_t>(width * height);
    // maximumEnd is below size, so start is at most size and this subtraction does not wrap.
    if (size - start < count) {
        *reason = "grey map is cut short: " + std::to_string(size - start) + " of " + std::to_string(count) +
                  " pixel bytes";
        return false;
    }
    // Every refusal comes before this, so *out is only written when the whole file is accepted.
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.assign(data + start, data + start + count);
    return true;
}

// Always announces 255, matching encodePgm, which copies the bytes unscaled.
std::string pgmHeader(int width, int height) {
    return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

std::vector<unsigned char> encodePgm(const unsigned char* grey, int width, int height) {
    const std::string header = pgmHeader(width, height);
    std::vector<unsigned char> out(header.begin(), header.end());
    // grey must hold width x height bytes; the product is taken in size_t so large sides do not
    // overflow int.
    out.insert(out.end(), grey, grey + static_cast<size_t>(width) * static_cast<size_t>(height));
    return out;
}

} // namespace sulcara
