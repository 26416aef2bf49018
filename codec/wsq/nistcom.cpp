// NISTCOM comment blocks: the feature list of name/value pairs, its text form, the block the
// encoder writes at the head of every file, and finding that block again in a file.
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "wsq_internal.h"

namespace wsq {

namespace {

// Both the prefix that marks a comment text as NISTCOM and the name of the feature whose value is
// the list's entry count.
constexpr char kNistcomTag[] = "NIST_COM";
// The length leaves out the terminating zero, so the comparisons below test a prefix and not the
// whole text.
constexpr size_t kNistcomTagLength = sizeof(kNistcomTag) - 1;

// Linear search with exact, case-sensitive comparison; gives the index of the first match or -1.
// Since updatefet_ret replaces a value instead of adding a second entry, a name appears at most
// once in lists built here.
int find_feature(const char* feature, const feature_list* fet) {
    for (int i = 0; i < fet->num; i++)
        if (std::strcmp(fet->names[i], feature) == 0) return i;
    return -1;
}

// malloc'ed copy of a zero-terminated text; null when memory runs out.
char* copy_text(const char* text) {
    // The size includes the terminating zero, so the copy is a complete C string.
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

int update_int(const char* feature, int value, feature_list* fet) {
    // An int of 32 bits needs at most 12 bytes here ("-2147483648" plus the zero).
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return updatefet_ret(feature, text, fet);
}

int update_entry_count(feature_list* fet) {
    // The count is fet->num taken before the update, so it includes the NIST_COM entry only when
    // that entry is already in the list.
    return update_int(kNistcomTag, fet->num, fet);
}

// ---- Parsing --------------------------------------------------------------------------------

bool is_blank(char c) {
    // Only space and tab; line feeds are handled apart by the callers.
    return c == ' ' || c == '\t';
}

// Collects text from *pos into a MAXFETLENGTH area up to (not including) a stop character or the
// end.  Longer pieces are refused rather than cut: a shortened entry would be written back into
// files as if it were the original.
int collect(char* area, const char** pos, bool (*stops)(char), const char* what) {
    const char* p = *pos;
    size_t len = 0;
    // Stops at the terminating zero as well, so a last entry without a line feed is still taken
    // whole.
    while (p[len] != '\0' && !stops(p[len]))
        len++;
    // With len at most MAXFETLENGTH - 1 the text and its zero fit the area; on refusal *pos is
    // left where it was.
    if (len > MAXFETLENGTH - 1) {
        report("ERROR : string2fet : %s string longer than %d bytes", what, MAXFETLENGTH - 1);
        return -3;
    }
    std::memcpy(area, p, len);
    area[len] = '\0';
    *pos = p + len;
    return 0;
}

// A line feed does not end a name: "PPI\nLOSSY 0" gives the name "PPI\nLOSSY" with value "0",
// which is why fet2string always writes the space.
bool ends_name(char c) {
    return is_blank(c);
}
// A value runs to the line feed, so it keeps its inner and trailing blanks: "COMPRESSION WSQ 2"
// gives the value "WSQ 2".
bool ends_value(char c) {
    return c == '\n';
}

// Reads one "name value" entry starting at *pos and adds it to fet.
int parse_entry(const char** pos, feature_list* fet) {
    char name[MAXFETLENGTH];
    char value[MAXFETLENGTH];
    if (int ret = collect(name, pos, ends_name, "name")) return ret;
    while (is_blank(**pos))
        (*pos)++;
    if (int ret = collect(value, pos, ends_value, "value")) return ret;
    // Skipping blanks and line feeds here lets empty lines sit between entries.
    while (is_blank(**pos) || **pos == '\n')
        (*pos)++;
    // An empty name also means nothing was consumed, so this refusal keeps string2fet's loop from
    // running forever on text that starts with a blank.
    if (name[0] == '\0') {
        report("ERROR : string2fet : empty name string found");
        return -2;
    }
    // An empty value is stored as no value, and a name read twice keeps one entry with the later
    // value.
    return updatefet_ret(name, value[0] != '\0' ? value : nullptr, fet);
}

// ---- Finding the block in a file --------------------------------------------------------------

bool is_nistcom_segment(const unsigned char* cursor, const unsigned char* end) {
    // The length field comes first, then the text.
    return end - cursor >= static_cast<long>(2 + kNistcomTagLength) &&
           std::memcmp(cursor + 2, kNistcomTag, kNistcomTagLength) == 0;
}

int read_nistcom_segment(feature_list** onistcom, const unsigned char** cursor, const unsigned char* end) {
    unsigned char* comment = nullptr;
    // getc_comment hands back an allocated text that is freed here once parsed; *onistcom is set
    // only on success.
    if (int ret = getc_comment(&comment, cursor, end)) return ret;
    feature_list* nistcom = nullptr;
    int ret = string2fet(&nistcom, reinterpret_cast<const char*>(comment));
    std::free(comment);
    if (ret != 0) return ret;
    *onistcom = nistcom;
    return 0;
}

int put_text_comment(const char* text, unsigned char* odata, int oalloc, int* olen) {
    const size_t len = std::strlen(text);
    // putc_comment refuses anything over one segment's worth, so an overlong text cannot wrap.
    const int cs = len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
    // The length is strlen, so the terminating zero is not written into the segment.
    return putc_comment(COM_WSQ, reinterpret_cast<const unsigned char*>(text), cs, odata, oalloc, olen);
}

} // namespace

// ---- Feature lists ------------------------------------------------------------------------------

int allocfet_ret(feature_list** ofet, int numfeatures) {
    // A negative request is treated as zero.
    if (numfeatures < 0) numfeatures = 0;
    void* memory = std::malloc(sizeof(feature_list));
    if (memory == nullptr) {
        report_no_memory("ERROR : allocfet_ret : malloc : fet");
        return -2;
    }
    // The list is malloc'ed and built in place because freefet and the error paths release it with
    // std::free.
    auto* fet = new (memory) feature_list{};
    // One slot more than asked keeps an empty list from being a zero-byte allocation.
    const size_t slots = static_cast<size_t>(numfeatures) + 1;
    fet->names = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    if (fet->names == nullptr) {
        report_no_memory("ERROR : allocfet_ret : calloc : fet->names");
        std::free(fet);
        return -3;
    }
    fet->values = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    if (fet->values == nullptr) {
        report_no_memory("ERROR : allocfet_ret : calloc : fet->values");
        std::free(fet->names);
        std::free(fet);
        return -4;
    }
    // alloc counts the usable slots; the extra one from slots stays spare and null.
    fet->alloc = numfeatures;
    fet->num = 0;
    *ofet = fet;
    return 0;
}

int reallocfet_ret(feature_list** ofet, int newlen) {
    // A null list is created fresh with room for newlen entries; otherwise the list only ever
    // grows.
    if (*ofet == nullptr) return allocfet_ret(ofet, newlen);
    feature_list* fet = *ofet;
    if (newlen <= fet->alloc) return 0; // never drop entries in use
    const size_t slots = static_cast<size_t>(newlen) + 1;
    auto* names = static_cast<char**>(std::realloc(fet->names, slots * sizeof(char*)));
    if (names == nullptr) {
        report("ERROR : reallocfet_ret : realloc : fet->names");
        return -2;
    }
    // Each array is stored as soon as realloc succeeds, so a failure on values still leaves a list
    // whose alloc and contents agree.
    fet->names = names;
    auto* values = static_cast<char**>(std::realloc(fet->values, slots * sizeof(char*)));
    if (values == nullptr) {
        report("ERROR : reallocfet_ret : realloc : fet->values");
        return -3;
    }
    fet->values = values;
    // Starting at the old alloc also clears the old spare slot, so every slot past num is null.
    for (size_t i = static_cast<size_t>(fet->alloc); i < slots; i++) {
        fet->names[i] = nullptr;
        fet->values[i] = nullptr;
    }
    fet->alloc = newlen;
    return 0;
}

int updatefet_ret(const char* feature, const char* value, feature_list* fet) {
    const int item = find_feature(feature, fet);
    // An existing name keeps its place; a null value clears it, and if copying fails the entry
    // remains without a value.
    if (item >= 0) {
        std::free(fet->values[item]);
        fet->values[item] = nullptr;
        if (value == nullptr) return 0;
        fet->values[item] = copy_text(value);
        if (fet->values[item] == nullptr) {
            report_no_memory("ERROR : updatefet_ret : malloc : fet->values[]");
            return -2;
        }
        return 0;
    }

    if (fet->num >= fet->alloc) {
        // The list grows by a tenth, at least 10 slots: 6 becomes 16, 100 becomes 110.
        const int increment = fet->alloc / 10 > 10 ? fet->alloc / 10 : 10;
        // Passing the address of the local copy is enough, since for a non-null list only the
        // arrays inside it are replaced.
        if (int ret = reallocfet_ret(&fet, fet->alloc + increment)) return ret;
    }
    // Growth comes before the copies, so a failure adds no entry and leaves num as it was.
    char* name_copy = copy_text(feature);
    if (name_copy == nullptr) {
        report_no_memory("ERROR : updatefet_ret : malloc : fet->names[]");
        return -3;
    }
    char* value_copy = nullptr;
    if (value != nullptr) {
        value_copy = copy_text(value);
        if (value_copy == nullptr) {
            report_no_memory("ERROR : updatefet_ret : malloc : fet->values[]");
            std::free(name_copy);
            return -4;
        }
    }
    fet->names[fet->num] = name_copy;
    fet->values[fet->num] = value_copy;
    fet->num++;
    return 0;
}

int lookupfet(char** ovalue, const char* feature, const feature_list* fet) {
    const int item = find_feature(feature, fet);
    // Returns 1 when found, 0 when not (with *ovalue untouched), negative on failure; a found
    // entry without value gives a null copy. The caller frees the copy.
    if (item < 0) return 0;
    char* value = nullptr;
    if (fet->values[item] != nullptr) {
        value = copy_text(fet->values[item]);
        if (value == nullptr) {
            report_no_memory("ERROR : lookupfet : malloc : value");
            return -2;
        }
    }
    *ovalue = value;
    return 1;
}

int extractfet_ret(char** ovalue, const char* feature, const feature_list* fet) {
    // Unlike lookupfet, a missing name is an error here.
    const int item = find_feature(feature, fet);
    if (item < 0) {
        report("ERROR : extractfet_ret : feature %s not found", feature);
        return -2;
    }
    char* value = nullptr;
    if (fet->values[item] != nullptr) {
        value = copy_text(fet->values[item]);
        if (value == nullptr) {
            report_no_memory("ERROR : extractfet_ret : malloc : value");
            return -3;
        }
    }
    *ovalue = value;
    return 0;
}

void freefet(feature_list* fet) {
    // Only the first num slots hold texts; slots beyond them are null.
    if (fet == nullptr) return;
    for (int i = 0; i < fet->num; i++) {
        std::free(fet->names[i]);
        std::free(fet->values[i]);
    }
    std::free(fet->names);
    std::free(fet->values);
    std::free(fet);
}

// ---- Text form ----------------------------------------------------------------------------------

int fet2string(char** ostr, const feature_list* fet) {
    // One byte for the zero, plus per entry the name, space and line feed: "PPI 500" and "LOSSY 0"
    // need 1 + 8 + 8 = 17 bytes for a 15-character text.
    size_t size = 1;
    for (int i = 0; i < fet->num; i++) {
        size += std::strlen(fet->names[i]) + 2;
        if (fet->values[i] != nullptr) size += std::strlen(fet->values[i]);
    }
    auto* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) {
        report_no_memory("ERROR : fet2string : malloc : str");
        return -2;
    }
    // An entry without value is written as its name and the space, so that reading the text
    // back gives the same entry and does not join the name with the next line.
    char* out = text;
    for (int i = 0; i < fet->num; i++) {
        const char* value = fet->values[i] != nullptr ? fet->values[i] : "";
        const size_t name_len = std::strlen(fet->names[i]);
        const size_t value_len = std::strlen(value);
        std::memcpy(out, fet->names[i], name_len);
        out += name_len;
        *out++ = ' ';
        std::memcpy(out, value, value_len);
        out += value_len;
        *out++ = '\n';
    }
    // An empty list yields "" in its one byte.
    if (out != text) out--; // no line feed after the last entry
    *out = '\0';
    *ostr = text;
    return 0;
}

int string2fet(feature_list** ofet, const char* istr) {
    feature_list* fet = nullptr;
    // Starts with room for 100 entries; updatefet_ret grows it as needed. An empty string gives an
    // empty list.
    if (int ret = allocfet_ret(&fet, 100)) return ret;
    const char* pos = istr;
    while (*pos != '\0') {
        if (int ret = parse_entry(&pos, fet)) {
            freefet(fet);
            return ret;
        }
    }
    *ofet = fet;
    return 0;
}

// ---- Composing the block --------------------------------------------------------------------------

int combine_nistcom(feature_list** onistcom, int w, int h, int d, int ppi, int lossyflag) {
    // Works on the caller's list when given one, or builds a new one.
    feature_list* nistcom = *onistcom;
    const bool started_here = nistcom == nullptr;
    int ret = 0;
    if (started_here) {
        // A new list gets NIST_COM, the four picture entries and LOSSY, six in all, matching the
        // "6" set here; the count is rewritten at the end anyway.
        if ((ret = allocfet_ret(&nistcom, 6))) return ret;
        ret = updatefet_ret(kNistcomTag, "6", nistcom);
    }
    if (ret == 0) ret = update_int("PIX_WIDTH", w, nistcom);
    if (ret == 0) ret = update_int("PIX_HEIGHT", h, nistcom);
    if (ret == 0) ret = update_int("PIX_DEPTH", d, nistcom);
    if (ret == 0) ret = update_int("PPI", ppi, nistcom);

    char* lossy = nullptr;
    int found = 0;
    // lookupfet's negative results are failures; 0 and 1 say whether LOSSY was present.
    if (ret == 0 && (found = lookupfet(&lossy, "LOSSY", nistcom)) < 0) ret = found;
    if (ret == 0) {
        // A picture that once went through lossy compression stays lossy.
        if (found == 1 && lossy != nullptr && std::strcmp(lossy, "0") != 0 && lossyflag == 0)
            report("WARNING : combine_nistcom : request to unset lossy flag ignored");
        else
            ret = update_int("LOSSY", lossyflag, nistcom);
    }
    std::free(lossy);
    if (ret == 0) ret = update_entry_count(nistcom);

    if (ret != 0) {
        // Only a list made here is freed; a caller's list keeps the updates already made.
        if (started_here) {
            freefet(nistcom);
            *onistcom = nullptr;
        }
        return ret;
    }
    *onistcom = nistcom;
    return 0;
}

int combine_wsq_nistcom(feature_list** onistcom, int w, int h, int d, int ppi, int lossyflag,
                        float r_bitrate) {
    // Taken before combine_nistcom, which sets *onistcom, so the error path below can tell a new
    // list from the caller's.
    const bool started_here = *onistcom == nullptr;
    int ret = combine_nistcom(onistcom, w, h, d, ppi, lossyflag);
    if (ret != 0) return ret;
    feature_list* nistcom = *onistcom;
    ret = updatefet_ret("COLORSPACE", "GRAY", nistcom);
    if (ret == 0) ret = updatefet_ret("COMPRESSION", "WSQ", nistcom);
    if (ret == 0) {
        // "%f" with a full stop whatever the locale (the largest float needs 46 characters)
        char rate[64];
        const std::to_chars_result end = std::to_chars(
            rate, rate + sizeof rate - 1, static_cast<double>(r_bitrate), std::chars_format::fixed, 6);
        *end.ptr = '\0';
        ret = updatefet_ret("WSQ_BITRATE", rate, nistcom);
    }
    // For a new list this brings the count to nine.
    if (ret == 0) ret = update_entry_count(nistcom);
    if (ret != 0 && started_here) {
        freefet(nistcom);
        *onistcom = nullptr;
    }
    return ret;
}

int putc_nistcom_wsq(const char* comment_text, int w, int h, int d, int ppi, int lossyflag, float r_bitrate,
                     unsigned char* odata, int oalloc, int* olen) {
    feature_list* nistcom = nullptr;
    // A caller text starting with NIST_COM is parsed and merged into the block instead of being
    // written as it stands.
    const bool caller_nistcom =
        comment_text != nullptr && std::strncmp(comment_text, kNistcomTag, kNistcomTagLength) == 0;
    if (caller_nistcom)
        if (int ret = string2fet(&nistcom, comment_text)) return ret;

    int ret = combine_wsq_nistcom(&nistcom, w, h, d, ppi, lossyflag, r_bitrate);
    char* text = nullptr;
    if (ret == 0) ret = fet2string(&text, nistcom);
    // Freed before ret is checked; freefet accepts the null list left by a failed combine.
    freefet(nistcom);
    if (ret != 0) return ret;
    // The NISTCOM block always comes first, so a plain comment follows it.
    ret = put_text_comment(text, odata, oalloc, olen);
    std::free(text);
    if (ret != 0) return ret;

    // A plain comment travels in a segment of its own, byte for byte, even when it is empty.
    if (comment_text != nullptr && !caller_nistcom)
        return put_text_comment(comment_text, odata, oalloc, olen);
    return 0;
}

int getc_nistcom_wsq(feature_list** onistcom, const unsigned char* idata, int ilen) {
    const unsigned char* cursor = idata;
    // A negative length makes an empty range, so the first marker read fails.
    const unsigned char* end = idata + (ilen > 0 ? ilen : 0);
    unsigned short marker;
    if (int ret = getc_marker_wsq(&marker, SOI_WSQ, &cursor, end)) return ret;
    if (int ret = getc_marker_wsq(&marker, ANY_WSQ, &cursor, end)) return ret;
    // Segments are walked from just after SOI up to the first SOB; the first COM segment carrying
    // the NIST_COM prefix is returned and any others are skipped.
    while (marker != SOB_WSQ) {
        if (marker == COM_WSQ && is_nistcom_segment(cursor, end))
            return read_nistcom_segment(onistcom, &cursor, end);
        if (int ret = getc_skip_marker_segment(marker, &cursor, end)) return ret;
        if (int ret = getc_marker_wsq(&marker, ANY_WSQ, &cursor, end)) return ret;
    }
    *onistcom = nullptr;
    return 0;
}

} // namespace wsq
