// Huffman tables of the WSQ codec: reading DHT segments into the decoder's slots, canonical code
// construction and decoding arrays, and the encoder's way from symbol frequencies to a written table.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wsq_internal.h"

namespace wsq {

namespace {

constexpr int kCodeLengthSlots = MAX_HUFFCODE_LENGTHS;

int debug_level() {
    return state().debugwsq;
}

// ---- Reading ----------------------------------------------------------------------------------

// Reads the 16 counts into a zeroed array and returns how many values they announce.
int read_huffbits(unsigned char** ohuffbits, int* num_values, const unsigned char** cbufptr,
                  const unsigned char* ebufptr) {
    auto* huffbits = static_cast<unsigned char*>(std::calloc(MAX_HUFFBITS, 1));
    if (huffbits == nullptr) {
        report_no_memory("ERROR : getc_huffman_table : calloc : huffbits");
        return -3;
    }
    unsigned char* dst = huffbits;
    if (int ret = getc_bytes(&dst, MAX_HUFFBITS, cbufptr, ebufptr)) {
        std::free(huffbits);
        return ret;
    }
    unsigned short sum = 0;
    for (int i = 0; i < MAX_HUFFBITS; i++) {
        if (debug_level() > 1) std::printf("bits[%d] = %d\n", i, huffbits[i]);
        sum = static_cast<unsigned short>(sum + huffbits[i]);
    }
    *ohuffbits = huffbits;
    *num_values = sum;
    return 0;
}

int read_huffvalues(unsigned char** ohuffvalues, int num_values, int max_huffcounts,
                    const unsigned char** cbufptr, const unsigned char* ebufptr) {
    auto* huffvalues = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(max_huffcounts) + 1, 1));
    if (huffvalues == nullptr) {
        report_no_memory("ERROR : getc_huffman_table : calloc : huffvalues");
        return -5;
    }
    unsigned char* dst = huffvalues;
    if (int ret = getc_bytes(&dst, num_values, cbufptr, ebufptr)) {
        std::free(huffvalues);
        return ret;
    }
    if (debug_level() > 1)
        for (int i = 0; i < num_values; i++)
            std::printf("values[%d] = %d\n", i, huffvalues[i]);
    *ohuffvalues = huffvalues;
    return 0;
}

// Copies a table just read into its slot.  Identifiers beyond the 8 slots are refused here so
// that a hostile segment can never write past the slot array.
int store_table(huff_table_slot* dht_table, unsigned char table_id, const unsigned char* huffbits,
                const unsigned char* huffvalues) {
    if (table_id >= MAX_DHT_TABLES) {
        report("ERROR : getc_huffman_table_wsq : huffman table identifier %d out of range 0 ... %d", table_id,
               MAX_DHT_TABLES - 1);
        return -2;
    }
    huff_table_slot& slot = dht_table[table_id];
    std::memcpy(slot.huffbits, huffbits, MAX_HUFFBITS);
    std::memcpy(slot.huffvalues, huffvalues, MAX_HUFFCOUNTS_WSQ + 1);
    slot.tabdef = 1;
    return 0;
}

// ---- Sizes from frequencies -------------------------------------------------------------------

// Moves the codes longer than 16 bits up the tree, two at a time (JPEG Annex K, Figure K.3).
void shorten_long_codes(short* tbits) {
    for (int i = kCodeLengthSlots - 1; i > MAX_HUFFBITS - 1; i--) {
        while (tbits[i] > 0) {
            int j = i - 2;
            while (j > 0 && tbits[j] == 0)
                j--;
            tbits[i] = static_cast<short>(tbits[i] - 2);
            tbits[i - 1] = static_cast<short>(tbits[i - 1] + 1);
            tbits[j + 1] = static_cast<short>(tbits[j + 1] + 2);
            tbits[j] = static_cast<short>(tbits[j] - 1);
        }
        tbits[i] = 0;
    }
    int i = MAX_HUFFBITS - 1;
    while (i > 0 && tbits[i] == 0)
        i--;
    tbits[i] = static_cast<short>(tbits[i] - 1);
}

} // namespace

// ---- Decoder side -------------------------------------------------------------------------------

int getc_huffman_table(unsigned char* otable_id, unsigned char** ohuffbits, unsigned char** ohuffvalues,
                       int max_huffcounts, const unsigned char** cbufptr, const unsigned char* ebufptr,
                       int read_table_len, int* bytes_left) {
    const unsigned char* cursor = *cbufptr;
    int remaining = *bytes_left;
    if (debug_level() > 0) std::printf("Start reading huffman table.\n");
    if (read_table_len) {
        unsigned short table_len;
        if (int ret = getc_ushort(&table_len, &cursor, ebufptr)) return ret;
        if (debug_level() > 1) std::printf("Table Len = %d\n", table_len);
        remaining = table_len - 2;
    }
    if (remaining <= 0) {
        report("ERROR : getc_huffman_table : no huffman table bytes remaining");
        return -2;
    }

    unsigned char table_id;
    if (int ret = getc_byte(&table_id, &cursor, ebufptr)) return ret;
    if (debug_level() > 1) std::printf("Table ID = %d\n", table_id);
    remaining -= 1;

    unsigned char* huffbits = nullptr;
    int num_values = 0;
    if (int ret = read_huffbits(&huffbits, &num_values, &cursor, ebufptr)) return ret;
    remaining -= MAX_HUFFBITS;
    if (num_values > max_huffcounts + 1) {
        report("ERROR : getc_huffman_table : num_hufvals (%d) is larger than MAX_HUFFCOUNTS (%d)", num_values,
               max_huffcounts + 1);
        std::free(huffbits);
        return -4;
    }

    unsigned char* huffvalues = nullptr;
    if (int ret = read_huffvalues(&huffvalues, num_values, max_huffcounts, &cursor, ebufptr)) {
        std::free(huffbits);
        return ret;
    }
    remaining -= num_values;
    if (debug_level() > 0) std::printf("Finished reading huffman table.\n");

    *otable_id = table_id;
    *ohuffbits = huffbits;
    *ohuffvalues = huffvalues;
    *bytes_left = remaining;
    *cbufptr = cursor;
    return 0;
}

int getc_huffman_table_wsq(huff_table_slot* dht_table, const unsigned char** cbufptr,
                           const unsigned char* ebufptr) {
    int bytes_left = 0;
    bool first = true;
    do {
        unsigned char table_id;
        unsigned char* huffbits = nullptr;
        unsigned char* huffvalues = nullptr;
        if (int ret = getc_huffman_table(&table_id, &huffbits, &huffvalues, MAX_HUFFCOUNTS_WSQ, cbufptr,
                                         ebufptr, first ? 1 : 0, &bytes_left))
            return ret;
        // Only the first table of a segment may replace a table read earlier.
        int ret = 0;
        if (!first && table_id < MAX_DHT_TABLES && dht_table[table_id].tabdef)
            ret = -2;
        else
            ret = store_table(dht_table, table_id, huffbits, huffvalues);
        std::free(huffbits);
        std::free(huffvalues);
        if (ret != 0) return ret;
        first = false;
    } while (bytes_left != 0);
    return 0;
}

int build_huffsizes(huff_code** ohuffcode_table, int* last_size, const unsigned char* huffbits,
                    int max_huffcounts) {
    // Room for every code plus the size-0 entry that ends the list.
    const int capacity = max_huffcounts + 2;
    auto* table = static_cast<huff_code*>(std::calloc(static_cast<size_t>(capacity), sizeof(huff_code)));
    if (table == nullptr) {
        report_no_memory("ERROR : build_huffsizes : calloc : huffcode_table");
        return -2;
    }
    int count = 0;
    for (int length = 1; length <= MAX_HUFFBITS; length++) {
        for (int n = 0; n < huffbits[length - 1]; n++) {
            if (count >= capacity - 1) {
                report("ERROR : build_huffsizes : more than %d huffman codes", capacity - 1);
                std::free(table);
                return -2;
            }
            table[count++].size = static_cast<short>(length);
        }
    }
    if (debug_level() > 2) {
        std::printf("In build_huffsizes:\n");
        for (int i = 0; i <= count; i++)
            std::printf("hf_sz[%d] = %d\n", i, table[i].size);
    }
    *ohuffcode_table = table;
    *last_size = count;
    return 0;
}

void build_huffcodes(huff_code* huffcode_table) {
    if (huffcode_table[0].size == 0) return;
    unsigned short code = 0;
    short size = huffcode_table[0].size;
    huff_code* entry = huffcode_table;
    for (;;) {
        while (entry->size == size) {
            entry->code = code;
            code = static_cast<unsigned short>(code + 1);
            entry++;
        }
        if (entry->size == 0) return;
        while (size < entry->size) {
            code = static_cast<unsigned short>(code << 1);
            size++;
        }
        if (entry->size != size) // a list that is not in increasing length order
            return;
    }
}

int check_huffcodes_wsq(const huff_code* hufftable, int last_size) {
    for (int i = 0; i < last_size; i++) {
        const unsigned int all_ones = (1u << hufftable[i].size) - 1u;
        if ((hufftable[i].code & all_ones) == all_ones) return -1;
    }
    return 0;
}

void gen_decode_table(const huff_code* huffcode_table, int* maxcode, int* mincode, int* valptr,
                      const unsigned char* huffbits) {
    for (int i = 0; i <= MAX_HUFFBITS; i++) {
        maxcode[i] = 0;
        mincode[i] = 0;
        valptr[i] = 0;
    }
    int p = 0;
    for (int length = 1; length <= MAX_HUFFBITS; length++) {
        const int count = huffbits[length - 1];
        if (count == 0) {
            maxcode[length] = -1;
            continue;
        }
        valptr[length] = p;
        mincode[length] = static_cast<int>(huffcode_table[p].code);
        p += count - 1;
        maxcode[length] = static_cast<int>(huffcode_table[p].code);
        p++;
    }
}

// ---- Encoder side -------------------------------------------------------------------------------

int find_huff_sizes(int** ocodesize, int* freq, int max_huffcounts) {
    const size_t symbols = static_cast<size_t>(max_huffcounts) + 1;
    auto* codesize = static_cast<int*>(std::calloc(symbols, sizeof(int)));
    if (codesize == nullptr) {
        report_no_memory("ERROR : find_huff_sizes : calloc : codesize");
        return -2;
    }
    // The merges as a tree: leaves 0 .. symbols - 1, then one node per merge, each child's
    // parent made after it.  A symbol's code size is the number of merges its group took part
    // in: its leaf's depth.  group[s] is the node of the group that symbol s stands for.
    auto* parent = static_cast<int*>(std::malloc(5 * symbols * sizeof(int)));
    // The symbols still to merge, each as one key that orders them as find_least_freq takes them:
    // least frequency, then the larger symbol number (a strict order, so the pair taken is the
    // same); frequency above, (largest symbol number) - symbol below.  Two queues in that order:
    // the single symbols, sorted once, and the merged groups, which come about in order already.
    // (A merged group outweighs both its parts, so the keys taken only ever grow, and so do the
    // sums made; two groups of the same sum were made of four parts of one frequency, taken
    // larger symbol first, so the later group has the smaller symbol: the larger key.)
    auto* single = static_cast<uint64_t*>(std::malloc(2 * symbols * sizeof(uint64_t)));
    if (parent == nullptr || single == nullptr) {
        report_no_memory("ERROR : find_huff_sizes : malloc : others");
        std::free(single);
        std::free(parent);
        std::free(codesize);
        return -3;
    }
    uint64_t* merged = single + symbols;
    int* depth = parent + 2 * symbols;
    int* group = depth + 2 * symbols;
    int low_bits = 1;
    while ((size_t{1} << low_bits) < symbols)
        low_bits++;
    const uint64_t last = (uint64_t{1} << low_bits) - 1u;
    const auto key = [&](long long f, int symbol) {
        return static_cast<uint64_t>(f) << low_bits | (last - static_cast<uint64_t>(symbol));
    };
    const auto symbol_of = [&](uint64_t k) { return static_cast<int>(last - (k & last)); };
    size_t singles = 0;
    for (size_t i = 0; i < symbols; i++) // (the leaves of unused symbols are never looked at)
        if (freq[i] != 0) {
            parent[i] = -1;
            group[i] = static_cast<int>(i);
            single[singles++] = key(freq[i], static_cast<int>(i));
        }
    std::sort(single, single + singles);
    size_t next_single = 0, next_merged = 0, merged_end = 0;
    const auto take_least = [&] {
        if (next_merged == merged_end || (next_single < singles && single[next_single] < merged[next_merged]))
            return symbol_of(single[next_single++]);
        return symbol_of(merged[next_merged++]);
    };

    int nodes = static_cast<int>(symbols);
    for (size_t left = singles; left >= 2; left--) {
        const int a = take_least();
        const int b = take_least(); // the next least, whose place the merged group takes
        freq[a] += freq[b];
        freq[b] = 0;
        parent[nodes] = -1;
        parent[group[a]] = parent[group[b]] = nodes;
        group[a] = nodes++;
        merged[merged_end++] = key(freq[a], a);
    }
    const int leaves = static_cast<int>(symbols);
    for (int node = nodes - 1; node >= leaves; node--)
        depth[node] = parent[node] < 0 ? 0 : depth[parent[node]] + 1;
    for (size_t i = 0; i < singles; i++) { // the others stay 0
        const int symbol = symbol_of(single[i]);
        codesize[symbol] = parent[symbol] < 0 ? 0 : depth[parent[symbol]] + 1;
    }
    std::free(single);
    std::free(parent);

    if (debug_level() > 2)
        for (size_t i = 0; i < symbols; i++)
            std::printf("codesize[%zu] = %d\n", i, codesize[i]);
    *ocodesize = codesize;
    return 0;
}

void find_least_freq(int* value1, int* value2, const int* freq, int max_huffcounts) {
    int a = -1, b = -1;
    int fa = 0, fb = 0;
    for (int s = 0; s <= max_huffcounts; s++) {
        const int f = freq[s];
        if (f == 0) continue;
        if (a == -1) {
            a = s;
            fa = f;
            continue;
        }
        if (b == -1) {
            b = s;
            fb = f;
        }
        // Least frequency first; among equal frequencies the larger symbol number comes first.
        if (f > fa && f > fb) continue;
        if (f < fa || (f == fa && s > a)) {
            b = a;
            fb = fa;
            a = s;
            fa = f;
        } else if (f < fb || (f == fb && s > b)) {
            b = s;
            fb = f;
        }
    }
    *value1 = a;
    *value2 = b;
}

int find_num_huff_sizes(unsigned char** obits, int* adjust, const int* codesize, int max_huffcounts) {
    auto* bits = static_cast<unsigned char*>(std::calloc(kCodeLengthSlots, 1));
    if (bits == nullptr) {
        report_no_memory("ERROR : find_num_huff_sizes : calloc : bits");
        return -2;
    }
    int too_long = 0;
    for (int s = 0; s < max_huffcounts; s++) {
        const int size = codesize[s];
        if (size == 0) continue;
        if (size > kCodeLengthSlots) {
            report("ERROR : find_num_huff_sizes : code size %d of symbol %d is beyond %d", size, s,
                   kCodeLengthSlots);
            std::free(bits);
            return -3;
        }
        bits[size - 1]++;
        if (size > MAX_HUFFBITS) too_long = 1;
    }
    if (debug_level() > 2) {
        for (int i = 0; i < kCodeLengthSlots; i++)
            std::printf("bits[%d] = %d\n", i, bits[i]);
        std::printf("ADJUST = %d\n", too_long);
    }
    *obits = bits;
    *adjust = too_long;
    return 0;
}

int sort_huffbits(unsigned char* bits) {
    auto* tbits = static_cast<short*>(std::malloc(kCodeLengthSlots * sizeof(short)));
    if (tbits == nullptr) {
        report_no_memory("ERROR : sort_huffbits : malloc : tbits");
        return -2;
    }
    for (int i = 0; i < kCodeLengthSlots; i++)
        tbits[i] = bits[i];
    shorten_long_codes(tbits);
    for (int i = 0; i < kCodeLengthSlots; i++)
        bits[i] = static_cast<unsigned char>(tbits[i]);
    std::free(tbits);

    for (int i = MAX_HUFFBITS; i < kCodeLengthSlots; i++) {
        if (bits[i] > 0) {
            report("ERROR : sort_huffbits : Code length of %d is greater than 16.", i);
            return -3;
        }
    }
    if (debug_level() > 1) {
        std::printf("Huffbits after sorting.\n");
        for (int i = 0; i < kCodeLengthSlots; i++)
            std::printf("sort_bits[%d] = %d\n", i, bits[i]);
    }
    return 0;
}

int sort_code_sizes(unsigned char** ovalues, const int* codesize, int max_huffcounts) {
    auto* values = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(max_huffcounts) + 1, 1));
    if (values == nullptr) {
        report_no_memory("ERROR : sort_code_sizes : calloc : value");
        return -2;
    }
    // by code size, and by symbol number within a size: where each size's symbols begin, then one
    // pass over the symbols in order
    int begin[kCodeLengthSlots + 2] = {};
    for (int s = 0; s < max_huffcounts; s++)
        if (codesize[s] >= 1 && codesize[s] <= kCodeLengthSlots) begin[codesize[s] + 1]++;
    for (int size = 1; size <= kCodeLengthSlots; size++)
        begin[size + 1] += begin[size];
    const int k = begin[kCodeLengthSlots + 1];
    for (int s = 0; s < max_huffcounts; s++)
        if (codesize[s] >= 1 && codesize[s] <= kCodeLengthSlots)
            values[begin[codesize[s]]++] = static_cast<unsigned char>(s);
    if (debug_level() > 2)
        for (int i = 0; i < k; i++)
            std::printf("values[%d] = %d\n", i, values[i]);
    *ovalues = values;
    return 0;
}

int build_huffcode_table(huff_code** ohuffcode_table, const huff_code* in_huffcode_table, int last_size,
                         const unsigned char* values, int max_huffcounts) {
    const int symbols = max_huffcounts + 1;
    auto* table = static_cast<huff_code*>(std::calloc(static_cast<size_t>(symbols), sizeof(huff_code)));
    if (table == nullptr) {
        report_no_memory("ERROR : build_huffcode_table : calloc : new_huffcode_table");
        return -2;
    }
    // values holds max_huffcounts + 1 entries, which bounds the codes that can be placed.
    const int placed = last_size < symbols ? last_size : symbols;
    for (int k = 0; k < placed; k++) {
        if (values[k] >= symbols) continue;
        table[values[k]].size = in_huffcode_table[k].size;
        table[values[k]].code = in_huffcode_table[k].code;
        if (debug_level() > 2)
            std::printf("huff_size[%d] = %d\nhuff_code[%d] = %d\n", values[k], table[values[k]].size,
                        values[k], table[values[k]].code);
    }
    *ohuffcode_table = table;
    return 0;
}

int putc_huffman_table(unsigned short marker, unsigned char table_id, const unsigned char* huffbits,
                       const unsigned char* huffvalues, unsigned char* outbuf, int outalloc, int* outlen) {
    int num_values = 0;
    for (int i = 0; i < MAX_HUFFBITS; i++)
        num_values += huffbits[i];
    const int start = *outlen;
    int ret = putc_ushort(marker, outbuf, outalloc, outlen);
    if (ret == 0)
        ret =
            putc_ushort(static_cast<unsigned short>(3 + MAX_HUFFBITS + num_values), outbuf, outalloc, outlen);
    if (ret == 0) ret = putc_byte(table_id, outbuf, outalloc, outlen);
    if (ret == 0) ret = putc_bytes(huffbits, MAX_HUFFBITS, outbuf, outalloc, outlen);
    if (ret == 0) ret = putc_bytes(huffvalues, num_values, outbuf, outalloc, outlen);
    if (ret != 0) *outlen = start; // a table is written whole or not at all
    return ret;
}

} // namespace wsq
