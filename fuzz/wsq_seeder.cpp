// Seeds for the WSQ decoder fuzzer: small files of odd sizes and several bit rates from our own
// encoder, and variants built from their segments so that fuzzing starts at every marker, table
// and block path: comments in every position the decoder allows, Huffman tables merged into one
// segment, redefined between blocks and under other numbers, transform tables with other filter
// lengths (odd ones decode, even ones are refused), and truncations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "wsq.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kSof = 0xFFA2, kSob = 0xFFA3, kDtt = 0xFFA4, kDht = 0xFFA6, kCom = 0xFFA8;

// One marker with what belongs to it: the segment, and for a block header the coded data after it.
struct Segment {
    unsigned marker = 0;
    Bytes bytes;
};

Bytes picture(int w, int h, int kind) {
    Bytes img(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double v = 128;
            if (kind == 0)
                v = 128 + 100 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) / 2.5);
            else if (kind == 1)
                v = x * 255.0 / (w - 1);
            else if (kind == 3)
                v = ((x * 7 + y * 13) * 2654435761u >> 13) & 0xFF; // noise: long codes, escapes
            img[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::fmax(0, std::fmin(255, v)));
        }
    return img;
}

Bytes encode(int w, int h, int kind, float rate, const char* comment) {
    const Bytes img = picture(w, h, kind);
    unsigned char* out = nullptr;
    int len = 0;
    if (wsq_encode_mem(&out, &len, rate, img.data(), w, h, 8, 500, comment) != 0) {
        std::fprintf(stderr, "encoding %dx%d failed\n", w, h);
        std::exit(1);
    }
    Bytes file(out, out + len);
    std::free(out);
    return file;
}

// Splits a file of our encoder into its segments (SOI and EOI stand alone).
std::vector<Segment> split(const Bytes& f) {
    std::vector<Segment> segments;
    size_t i = 0;
    while (i + 1 < f.size()) {
        Segment s;
        s.marker = static_cast<unsigned>(f[i] << 8 | f[i + 1]);
        size_t end = i + 2;
        if (s.marker != 0xFFA0 && s.marker != 0xFFA1) {
            end += static_cast<size_t>(f[i + 2] << 8 | f[i + 3]);
            if (s.marker == kSob) // the coded data runs to the next marker
                while (end + 1 < f.size() && !(f[end] == 0xFF && f[end + 1] != 0x00))
                    end += f[end] == 0xFF ? 2 : 1;
        }
        s.bytes.assign(f.begin() + static_cast<long>(i), f.begin() + static_cast<long>(end));
        segments.push_back(s);
        i = end;
    }
    return segments;
}

Bytes join(const std::vector<Segment>& segments) {
    Bytes f;
    for (const Segment& s : segments)
        f.insert(f.end(), s.bytes.begin(), s.bytes.end());
    return f;
}

Segment comment(const std::string& text) {
    Segment s{
        kCom,
        {0xFF, 0xA8, static_cast<uint8_t>((text.size() + 2) >> 8), static_cast<uint8_t>(text.size() + 2)}};
    s.bytes.insert(s.bytes.end(), text.begin(), text.end());
    return s;
}

// A transform table with filters of n1 and n2 taps (the stored halves only); the coefficients are
// smooth small values, so odd lengths give a picture and even ones reach the refusal.
Segment transform_table(int n1, int n2) {
    Segment s{kDtt, {0xFF, 0xA4, 0, 0, static_cast<uint8_t>(n1), static_cast<uint8_t>(n2)}};
    for (int n : {n1, n2})
        for (int c = 0; c <= (n + 1) / 2 - 1; c++) {
            const unsigned mantissa = 70710678u / static_cast<unsigned>(c + 1);
            s.bytes.insert(s.bytes.end(),
                           {static_cast<uint8_t>(c % 2), 8, static_cast<uint8_t>(mantissa >> 24),
                            static_cast<uint8_t>(mantissa >> 16), static_cast<uint8_t>(mantissa >> 8),
                            static_cast<uint8_t>(mantissa)});
        }
    s.bytes[2] = static_cast<uint8_t>((s.bytes.size() - 2) >> 8);
    s.bytes[3] = static_cast<uint8_t>(s.bytes.size() - 2);
    return s;
}

// Huffman segments carry the table number in their fifth byte, block headers in their fifth too.
void renumber(std::vector<Segment>& segments, uint8_t from, uint8_t to) {
    for (Segment& s : segments)
        if ((s.marker == kDht || s.marker == kSob) && s.bytes[4] == from) s.bytes[4] = to;
}

size_t find(const std::vector<Segment>& segments, unsigned marker, int nth = 0) {
    for (size_t i = 0; i < segments.size(); i++)
        if (segments[i].marker == marker && nth-- == 0) return i;
    std::fprintf(stderr, "marker %04X missing\n", marker);
    std::exit(1);
}

// Both tables of the encoder in one segment ahead of the frame header; with same_number the second
// carries the first one's number, which a segment may not define twice.
std::vector<Segment> merged_tables(std::vector<Segment> segments, bool same_number = false) {
    const size_t first = find(segments, kDht, 0);
    const size_t second = find(segments, kDht, 1);
    Segment both = segments[first];
    const size_t second_id = both.bytes.size();
    both.bytes.insert(both.bytes.end(), segments[second].bytes.begin() + 4, segments[second].bytes.end());
    if (same_number) both.bytes[second_id] = both.bytes[4];
    const size_t length = both.bytes.size() - 2;
    both.bytes[2] = static_cast<uint8_t>(length >> 8);
    both.bytes[3] = static_cast<uint8_t>(length);
    segments.erase(segments.begin() + static_cast<long>(second));
    segments.erase(segments.begin() + static_cast<long>(first));
    segments.insert(segments.begin() + static_cast<long>(find(segments, kSof)), both);
    return segments;
}

class Corpus {
  public:
    explicit Corpus(std::string folder) : folder_(std::move(folder)) {}
    void add(const std::string& name, const Bytes& f) {
        const std::string path = folder_ + "/" + name + ".wsq";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(f.data(), 1, f.size(), out) != f.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        std::fclose(out);
    }

  private:
    std::string folder_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    Corpus corpus(argv[1]);

    struct Plain {
        int w, h, kind;
        float rate;
        const char* comment;
    };
    const Plain plain[] = {{64, 48, 0, 0.75f, nullptr},
                           {40, 90, 0, 2.25f, "station 4"},
                           {50, 50, 1, 0.75f, ""},
                           {33, 33, 2, 0.75f, nullptr},
                           {100, 30, 0, 1.5f, "NIST_COM 2\nFING_POS 07"},
                           {33, 47, 3, 2.25f, nullptr},
                           {64, 64, 0, 0.3f, nullptr},
                           {101, 77, 3, 4.0f, nullptr},
                           {128, 200, 0, 0.75f, "PPI 1000"},

                           {255, 256, 3, 0.1f, nullptr}};
    int n = 0;
    for (const Plain& p : plain)
        corpus.add("seed" + std::to_string(n++), encode(p.w, p.h, p.kind, p.rate, p.comment));

    const Bytes base = encode(33, 47, 0, 1.5f, nullptr);
    const std::vector<Segment> segments = split(base);

    // A comment in each place one may stand: after SOI, between tables, after the frame header,
    // before the first block, after each block (before a table or straight before the next block),
    // before EOI, and several in a row before the end.
    const size_t places[] = {1,
                             find(segments, kDtt) + 1,
                             find(segments, kSof) + 1,
                             find(segments, kSob, 0),
                             find(segments, kDht, 1),
                             find(segments, kSob, 1),
                             find(segments, kSob, 2),
                             segments.size() - 1};
    int place = 0;
    for (const size_t at : places) {
        std::vector<Segment> v = segments;
        v.insert(v.begin() + static_cast<long>(at), comment("note " + std::to_string(place)));
        corpus.add("comment" + std::to_string(place++), join(v));
    }
    {
        std::vector<Segment> v = segments;
        for (int k = 0; k < 3; k++)
            v.insert(v.end() - 1, comment(std::string(static_cast<size_t>(k), 'x')));
        corpus.add("comments_at_end", join(v));
    }

    // Huffman tables: both in one segment; table 1 defined again before the third block; the
    // tables under other numbers; a number past the last table; one number twice in a segment.
    corpus.add("tables_merged", join(merged_tables(segments)));
    {
        std::vector<Segment> v = segments;
        v.insert(v.begin() + static_cast<long>(find(v, kSob, 2)), v[find(v, kDht, 1)]);
        corpus.add("table_redefined", join(v));
    }
    {
        std::vector<Segment> v = segments;
        renumber(v, 1, 7);
        renumber(v, 0, 3);
        corpus.add("tables_renumbered", join(v));
        renumber(v, 7, 8);
        corpus.add("table_out_of_range", join(v));
    }
    corpus.add("table_twice_in_segment", join(merged_tables(segments, true)));

    // Other filter lengths in place of the encoder's transform table.
    const int lengths[][2] = {{5, 3}, {3, 5}, {1, 1}, {13, 11}, {8, 8}, {9, 6}, {0, 7}};
    for (const auto& l : lengths) {
        std::vector<Segment> v = segments;
        v[find(v, kDtt)] = transform_table(l[0], l[1]);
        corpus.add("filters_" + std::to_string(l[0]) + "_" + std::to_string(l[1]), join(v));
    }
    {
        // A second transform table between blocks replaces the first for the synthesis.
        std::vector<Segment> v = segments;
        v.insert(v.begin() + static_cast<long>(find(v, kSob, 1)), transform_table(5, 3));
        corpus.add("filters_between_blocks", join(v));
    }

    // Frame headers announcing other sizes than the blocks were coded for (too few coefficients,
    // too many, an empty picture).
    const int sizes[][2] = {{1, 1}, {7, 5}, {47, 33}, {64, 64}, {0, 5}};
    for (const auto& size : sizes) {
        std::vector<Segment> v = segments;
        Bytes& frame = v[find(v, kSof)].bytes;
        frame[6] = static_cast<uint8_t>(size[1] >> 8);
        frame[7] = static_cast<uint8_t>(size[1]);
        frame[8] = static_cast<uint8_t>(size[0] >> 8);
        frame[9] = static_cast<uint8_t>(size[0]);
        corpus.add("frame_" + std::to_string(size[0]) + "x" + std::to_string(size[1]), join(v));
    }

    // Truncations: inside the tables, inside the frame header, inside each block, before EOI.
    const size_t cuts[] = {find(segments, kDtt),    find(segments, kDtt) + 1, find(segments, kSof),
                           find(segments, kSob, 0), find(segments, kSob, 1),  find(segments, kSob, 2),
                           segments.size() - 1};
    for (const size_t at : cuts) {
        Bytes f;
        for (size_t i = 0; i < at; i++)
            f.insert(f.end(), segments[i].bytes.begin(), segments[i].bytes.end());
        if (at < segments.size() - 1)
            f.insert(f.end(), segments[at].bytes.begin(),
                     segments[at].bytes.begin() +
                         static_cast<long>(std::min<size_t>(7, segments[at].bytes.size())));
        corpus.add("cut" + std::to_string(at), f);
    }
    return 0;
}
