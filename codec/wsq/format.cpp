// Byte and marker-segment layer of the WSQ file format: big-endian fields, markers, and the
// transform, quantization, frame-header, block-header and comment segments.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "wsq_internal.h"

namespace wsq {

// ---- Byte layer ------------------------------------------------------------------------------

int getc_byte(unsigned char* ochar, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    // The cursor must point before ebufptr for one byte to remain; on failure it is left where it
    // was and -39 is returned.
    if (*cbufptr >= ebufptr) {
        report("ERROR : getc_byte : premature End Of Buffer");
        return -39;
    }
    *ochar = **cbufptr;
    (*cbufptr)++;
    return 0;
}

int getc_bytes(unsigned char** ochar_ptr, int ilen, const unsigned char** cbufptr,
               const unsigned char* ebufptr) {
    // The length is compared with the bytes remaining rather than by forming *cbufptr + ilen, so a
    // huge ilen cannot push a pointer past the buffer. A negative length is rejected the same way,
    // and the cursor is not moved on failure.
    if (ilen < 0 || ilen > ebufptr - *cbufptr) {
        report("ERROR : getc_bytes : premature End Of Buffer");
        return -40;
    }
    // A zero length copies nothing and leaves the destination untouched, yet still succeeds.
    if (ilen > 0) std::memcpy(*ochar_ptr, *cbufptr, static_cast<size_t>(ilen));
    *cbufptr += ilen;
    return 0;
}

int getc_ushort(unsigned short* oshrt, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned char bytes[2];
    unsigned char* dst = bytes;
    // Fields are big-endian: the bytes FF A0 give 0xFFA0.
    if (int ret = getc_bytes(&dst, 2, cbufptr, ebufptr)) return ret;
    *oshrt = static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
    return 0;
}

int getc_uint(unsigned int* oint, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned char bytes[4];
    unsigned char* dst = bytes;
    // The first byte is the most significant: 00 01 00 02 gives 65538.
    if (int ret = getc_bytes(&dst, 4, cbufptr, ebufptr)) return ret;
    *oint = (static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16) |
            (static_cast<unsigned int>(bytes[2]) << 8) | bytes[3];
    return 0;
}

int putc_byte(unsigned char ichar, unsigned char* odata, int oalloc, int* olen) {
    // *olen counts the bytes already written. A full buffer yields -32 and leaves *olen unchanged,
    // so the caller can report the offset reached.
    if (*olen >= oalloc) {
        report("ERROR : putc_byte : buffer overlow : alloc = %d, request = %d", oalloc, *olen);
        return -32;
    }
    odata[*olen] = ichar;
    (*olen)++;
    return 0;
}

int putc_bytes(const unsigned char* idata, int ilen, unsigned char* odata, int oalloc, int* olen) {
    // The sum is formed in long long so that *olen near INT_MAX cannot wrap and slip past the
    // check.
    if (ilen < 0 || static_cast<long long>(*olen) + ilen > oalloc) {
        report("ERROR : putc_bytes : buffer overlow : alloc = %d, request = %d", oalloc, *olen + ilen);
        return -33;
    }
    if (ilen > 0) std::memcpy(odata + *olen, idata, static_cast<size_t>(ilen));
    *olen += ilen;
    return 0;
}

int putc_ushort(unsigned short ishort, unsigned char* odata, int oalloc, int* olen) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(ishort >> 8),
                                    static_cast<unsigned char>(ishort)};
    // The high byte goes first, matching getc_ushort, so 0xFFA4 is written as FF A4.
    return putc_bytes(bytes, 2, odata, oalloc, olen);
}

int putc_uint(unsigned int iint, unsigned char* odata, int oalloc, int* olen) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(iint >> 24),
                                    static_cast<unsigned char>(iint >> 16),
                                    static_cast<unsigned char>(iint >> 8), static_cast<unsigned char>(iint)};
    return putc_bytes(bytes, 4, odata, oalloc, olen);
}

// ---- Scaled values ---------------------------------------------------------------------------

float scaled_value(unsigned int mantissa, unsigned char scale) {
    // The value is the mantissa divided by ten, scale times. Each step is computed in long double
    // and rounded back to float: mantissa 12345 with scale 3 gives about 12.345.
    float v = static_cast<float>(mantissa);
    for (int i = 0; i < scale; i++)
        v = static_cast<float>(static_cast<long double>(v) * 0.1L);
    return v;
}

namespace {

// Scale and 16-bit mantissa of a positive value below 65535: the value is multiplied by ten
// (in single precision) until it reaches 65535, then brought back one step and rounded.
void encode_scaled_ushort(float value, unsigned char* scale, unsigned short* mantissa) {
    // Worked example for 12.5: it becomes 125, 1250, 12500 and then 125000, the first value at or
    // above 65535, so s reaches 4 and steps back to 3. The mantissa is 0.1 * 125000 + 0.5
    // truncated, which is 12500, and 12500 with scale 3 reads back as 12.5.
    int s = 0;
    while (value < 65535.0f) {
        s++;
        value = static_cast<float>(value * 10.0f);
    }
    s--;
    *scale = static_cast<unsigned char>(s);
    *mantissa = static_cast<unsigned short>(static_cast<unsigned int>(0.1 * value + 0.5));
}

int put_scaled_ushort(float value, unsigned char* odata, int oalloc, int* olen) {
    unsigned char scale = 0;
    unsigned short mantissa = 0;
    // Zero, negative and NaN values skip the encoder and are written as scale 0, mantissa 0, which
    // reads back as 0.
    if (value > 0.0f) encode_scaled_ushort(value, &scale, &mantissa);
    if (int ret = putc_byte(scale, odata, oalloc, olen)) return ret;
    return putc_ushort(mantissa, odata, oalloc, olen);
}

int get_scaled_ushort(float* value, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned char scale;
    unsigned short mantissa;
    if (int ret = getc_byte(&scale, cbufptr, ebufptr)) return ret;
    // The three bytes are the scale byte followed by the 16-bit mantissa, the order
    // put_scaled_ushort writes.
    if (int ret = getc_ushort(&mantissa, cbufptr, ebufptr)) return ret;
    *value = scaled_value(mantissa, scale);
    return 0;
}

} // namespace

// ---- Markers ---------------------------------------------------------------------------------

int getc_marker_wsq(unsigned short* omarker, int type, const unsigned char** cbufptr,
                    const unsigned char* ebufptr) {
    unsigned short marker;
    // The two marker bytes are consumed before validation, so on a mismatch the cursor already
    // sits past them.
    if (int ret = getc_ushort(&marker, cbufptr, ebufptr)) return ret;

    // type names the set of markers acceptable at this point in the stream; the marker actually
    // read is tested against that set.
    switch (type) {
    case SOI_WSQ:
        if (marker != SOI_WSQ) {
            report("ERROR : getc_marker_wsq : No SOI marker. {%04X}", marker);
            return kWsqNoStartMarker;
        }
        break;
    case TBLS_N_SOF:
        if (marker != DTT_WSQ && marker != DQT_WSQ && marker != DHT_WSQ && marker != SOF_WSQ &&
            marker != COM_WSQ) {
            report("ERROR : getc_marker_wsq : No SOF, Table, or comment markers.");
            return -89;
        }
        break;
    case TBLS_N_SOB:
        if (marker != DTT_WSQ && marker != DQT_WSQ && marker != DHT_WSQ && marker != SOB_WSQ &&
            marker != COM_WSQ) {
            report("ERROR : getc_marker_wsq : No SOB, Table, or comment markers.{%04X}", marker);
            return -90;
        }
        break;
    case ANY_WSQ:
        // A marker must have 0xFF as its high byte and lie between SOI_WSQ and COM_WSQ inclusive.
        if ((marker & 0xff00) != 0xff00) {
            report("ERROR : getc_marker_wsq : no marker found {%04X}", marker);
            return -91;
        }
        if (marker < SOI_WSQ || marker > COM_WSQ) {
            report("ERROR : getc_marker_wsq : {%04X} not a valid marker", marker);
            return -92;
        }
        break;
    // An unknown type is refused with -93 and *omarker is not written, as in every failing case.
    default:
        report("ERROR : getc_marker_wsq : Invalid marker -> {%4X}", marker);
        return -93;
    }
    *omarker = marker;
    return 0;
}

int getc_table_wsq(unsigned short marker, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                   const unsigned char** cbufptr, const unsigned char* ebufptr) {
    switch (marker) {
    case DTT_WSQ:
        return getc_transform_table(dtt, cbufptr, ebufptr);
    case DQT_WSQ:
        return getc_quantization_table(dqt, cbufptr, ebufptr);
    case DHT_WSQ:
        return getc_huffman_table_wsq(dht, cbufptr, ebufptr);
    // A comment met among the tables is read in full and discarded, which advances the cursor past
    // it.
    case COM_WSQ: {
        unsigned char* comment = nullptr;
        int ret = getc_comment(&comment, cbufptr, ebufptr);
        std::free(comment);
        return ret;
    }
    default:
        // This uses the same -93 code that getc_marker_wsq returns for an invalid marker type.
        report("ERROR: getc_table_wsq : Invalid table defined -> {%u}", marker);
        return -93;
    }
}

// ---- Transform table -------------------------------------------------------------------------

namespace {

// Each coefficient takes six bytes: a sign byte (any nonzero value negates), a scale byte and a
// 32-bit mantissa.
int read_filter_coefficient(float* value, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned char sign, scale;
    unsigned int mantissa;
    if (int ret = getc_byte(&sign, cbufptr, ebufptr)) return ret;
    if (int ret = getc_byte(&scale, cbufptr, ebufptr)) return ret;
    if (int ret = getc_uint(&mantissa, cbufptr, ebufptr)) return ret;
    float v = scaled_value(mantissa, scale);
    if (sign != 0) v = -v;
    *value = v;
    return 0;
}

// Rebuilds a whole synthesis filter of n taps from the stored half.  odd_sign_first selects the
// sign pattern of even-length filters: the highpass group starts positive, the lowpass one negative.
int read_filter_group(float* filt, int n, bool lowpass_group, const unsigned char** cbufptr,
                      const unsigned char* ebufptr) {
    // a is the centre tap of an odd filter, or the last tap of the first half of an even one. For
    // n = 7, a = 3 and four values fill taps 3..6, mirrored to 2..0. For n = 8, a = 3 and four
    // values fill 4..7, with taps 3..0 holding their negatives. A size of 0 reads nothing.
    const int a = (n + 1) / 2 - 1;
    for (int c = 0; c <= a; c++) {
        float v;
        if (int ret = read_filter_coefficient(&v, cbufptr, ebufptr)) return ret;
        // Stored values lose their alternating signs: every odd-indexed read value is negated
        // before placement.
        const float alternating = (c % 2 == 0) ? v : -v;
        if (n % 2 == 1) {
            filt[a + c] = alternating;
            if (c > 0) filt[a - c] = filt[a + c];
        } else {
            // Even filters are antisymmetric: filt[a - c] is always the negative of filt[a + c +
            // 1]. The lowpass group flips the sign of the whole half first.
            filt[a + c + 1] = lowpass_group ? -alternating : alternating;
            filt[a - c] = -filt[a + c + 1];
        }
    }
    return 0;
}

} // namespace

int getc_transform_table(transform_table* dtt, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned short hdr_size;
    unsigned char nl, nh;
    // The segment length is read to move past it; the filter sizes below decide how many bytes
    // follow.
    if (int ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) return ret;
    if (int ret = getc_byte(&nl, cbufptr, ebufptr)) return ret;
    if (int ret = getc_byte(&nh, cbufptr, ebufptr)) return ret;

    // The old filters are released first. If reading fails, both pointers stay null with lodef and
    // hidef untouched.
    std::free(dtt->lofilt);
    std::free(dtt->hifilt);
    dtt->lofilt = dtt->hifilt = nullptr;
    // The stream's first size byte and first coefficient group go to hifilt and the second to
    // lofilt. This order is the one read_filter_group is called in below, and putc_transform_table
    // writes its lofilt as that first group.
    dtt->hisize = nl;
    dtt->losize = nh;

    // One extra slot keeps a zero-length filter from being a zero-byte allocation.
    float* lofilt = static_cast<float*>(std::calloc(static_cast<size_t>(dtt->losize) + 1, sizeof(float)));
    if (lofilt == nullptr) {
        report_no_memory("ERROR : getc_transform_table : calloc : lofilt");
        return -94;
    }
    float* hifilt = static_cast<float*>(std::calloc(static_cast<size_t>(dtt->hisize) + 1, sizeof(float)));
    if (hifilt == nullptr) {
        std::free(lofilt);
        report_no_memory("ERROR : getc_transform_table : calloc : hifilt");
        return -95;
    }

    int ret = read_filter_group(hifilt, dtt->hisize, false, cbufptr, ebufptr);
    if (ret == 0) ret = read_filter_group(lofilt, dtt->losize, true, cbufptr, ebufptr);
    if (ret != 0) {
        std::free(lofilt);
        std::free(hifilt);
        return ret;
    }
    // The new filters are published only after both groups are read, so a short buffer never
    // leaves a half-filled table in dtt.
    dtt->lofilt = lofilt;
    dtt->hifilt = hifilt;
    dtt->lodef = 1;
    dtt->hidef = 1;
    return 0;
}

namespace {

int put_filter_coefficient(float value, int index, bool lowpass, unsigned char* odata, int oalloc,
                           int* olen) {
    const float original = value;
    unsigned char sign = 0;
    // NaN also takes this branch and then fails the ordered test below, so it is reported as too
    // high.
    if (!(value >= 0.0f)) { // negative, or unordered with zero
        sign = 1;
        value = -value;
    }
    unsigned char scale = 0;
    unsigned int mantissa = 0;
    if (value != 0.0f) {
        if (!(value < 4294967295.0)) {
            if (lowpass) {
                report("ERROR: putc_transform_table : lofilt[%d] to high at %f", index, original);
                return -82;
            }
            report("ERROR: putc_transform_table : hifilt[%d] to high at %f", index, original);
            return -83;
        }
        int s = 0;
        // Example for 0.5: s goes to 10 when the value first reaches 5e9 and steps back to 9. The
        // mantissa is 0.1 * 5e9 + 0.5, which is 500000000, and that with scale 9 reads back as
        // 0.5. Zero skips all of this and is written as scale 0, mantissa 0.
        while (value < 4294967295.0) {
            s++;
            value = static_cast<float>(value * 10.0f);
        }
        s--;
        scale = static_cast<unsigned char>(s);
        mantissa = static_cast<unsigned int>(0.1L * static_cast<long double>(value) + 0.5L);
    }
    if (int ret = putc_byte(sign, odata, oalloc, olen)) return ret;
    if (int ret = putc_byte(scale, odata, oalloc, olen)) return ret;
    return putc_uint(mantissa, odata, oalloc, olen);
}

} // namespace

int putc_transform_table(const float* lofilt, int losz, const float* hifilt, int hisz, unsigned char* odata,
                         int oalloc, int* olen) {
    if (int ret = putc_ushort(DTT_WSQ, odata, oalloc, olen)) return ret;
    // The fixed length 58 fits 9 and 7 taps: 2 length bytes plus 2 size bytes plus (5 + 4)
    // coefficients of 6 bytes each.
    if (int ret = putc_ushort(58, odata, oalloc, olen)) return ret;
    if (int ret = putc_byte(static_cast<unsigned char>(losz), odata, oalloc, olen)) return ret;
    if (int ret = putc_byte(static_cast<unsigned char>(hisz), odata, oalloc, olen)) return ret;
    // Only the second half from index losz / 2 is written: for 9 taps that is indices 4..8, the (n
    // + 1) / 2 values read_filter_group reads back and mirrors.
    for (int i = losz / 2; i < losz; i++)
        if (int ret = put_filter_coefficient(lofilt[i], i, true, odata, oalloc, olen)) return ret;
    for (int i = hisz / 2; i < hisz; i++)
        if (int ret = put_filter_coefficient(hifilt[i], i, false, odata, oalloc, olen)) return ret;
    return 0;
}

// ---- Quantization table ----------------------------------------------------------------------

int getc_quantization_table(quant_table* dqt, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned short hdr_size;
    if (int ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) return ret;
    // Fields are read into a copy, so a failure partway leaves *dqt as it was.
    quant_table t = *dqt;
    if (int ret = get_scaled_ushort(&t.bin_center, cbufptr, ebufptr)) return ret;
    // Each subband holds a scaled q value then a scaled z value, three bytes apiece.
    for (int k = 0; k < MAX_SUBBANDS; k++) {
        if (int ret = get_scaled_ushort(&t.q_bin[k], cbufptr, ebufptr)) return ret;
        if (int ret = get_scaled_ushort(&t.z_bin[k], cbufptr, ebufptr)) return ret;
    }
    t.dqt_def = 1;
    *dqt = t;
    return 0;
}

int putc_quantization_table(const quant_params* qp, unsigned char* odata, int oalloc, int* olen) {
    if (int ret = putc_ushort(DQT_WSQ, odata, oalloc, olen)) return ret;
    // 389 counts the 2-byte length, the 3-byte bin centre and 6 bytes for each subband.
    if (int ret = putc_ushort(389, odata, oalloc, olen)) return ret;
    // Scale 2 with mantissa 44 encodes a bin centre of 0.44.
    if (int ret = putc_byte(2, odata, oalloc, olen)) return ret;
    if (int ret = putc_ushort(44, odata, oalloc, olen)) return ret;
    for (int k = 0; k < MAX_SUBBANDS; k++) {
        unsigned char qs = 0, zs = 0;
        unsigned short qm = 0, zm = 0;
        // Subbands at or beyond NUM_SUBBANDS, and those whose q value is zero, are written as
        // all-zero fields.
        if (k < NUM_SUBBANDS && qp->qbss[k] != 0.0f) {
            // encode_scaled_ushort cannot represent values of 65535 or more, so both values are
            // checked before either is encoded.
            if (qp->qbss[k] >= 65535.0f) {
                report("ERROR : putc_quantization_table : Q[%d] to high at %f", k, qp->qbss[k]);
                return -86;
            }
            if (qp->qzbs[k] >= 65535.0f) {
                report("ERROR : putc_quantization_table : Z[%d] to high at %f", k, qp->qzbs[k]);
                return -87;
            }
            encode_scaled_ushort(qp->qbss[k], &qs, &qm);
            encode_scaled_ushort(qp->qzbs[k], &zs, &zm);
        }
        if (int ret = putc_byte(qs, odata, oalloc, olen)) return ret;
        if (int ret = putc_ushort(qm, odata, oalloc, olen)) return ret;
        if (int ret = putc_byte(zs, odata, oalloc, olen)) return ret;
        if (int ret = putc_ushort(zm, odata, oalloc, olen)) return ret;
    }
    return 0;
}

// ---- Frame header ----------------------------------------------------------------------------

int getc_frame_header_wsq(frame_header* hdr, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    unsigned short hdr_size;
    // The fields are gathered in a local header and copied to *hdr only when every read succeeded.
    frame_header h;
    if (int ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) return ret;
    if (int ret = getc_byte(&h.black, cbufptr, ebufptr)) return ret;
    if (int ret = getc_byte(&h.white, cbufptr, ebufptr)) return ret;
    if (int ret = getc_ushort(&h.height, cbufptr, ebufptr)) return ret;
    if (int ret = getc_ushort(&h.width, cbufptr, ebufptr)) return ret;
    if (int ret = get_scaled_ushort(&h.m_shift, cbufptr, ebufptr)) return ret;
    if (int ret = get_scaled_ushort(&h.r_scale, cbufptr, ebufptr)) return ret;
    if (int ret = getc_byte(&h.WSQ_encoder, cbufptr, ebufptr)) return ret;
    if (int ret = getc_ushort(&h.Software, cbufptr, ebufptr)) return ret;
    *hdr = h;
    return 0;
}

int putc_frame_header_wsq(int width, int height, float m_shift, float r_scale, unsigned char* odata,
                          int oalloc, int* olen) {
    if (int ret = putc_ushort(SOF_WSQ, odata, oalloc, olen)) return ret;
    // 17 is the byte count of the fields that follow, including the length itself: 2 + 1 + 1 + 2 +
    // 2 + 3 + 3 + 1 + 2.
    if (int ret = putc_ushort(17, odata, oalloc, olen)) return ret;
    if (int ret = putc_byte(0, odata, oalloc, olen)) return ret;
    if (int ret = putc_byte(255, odata, oalloc, olen)) return ret;
    if (int ret = putc_ushort(static_cast<unsigned short>(height), odata, oalloc, olen)) return ret;
    if (int ret = putc_ushort(static_cast<unsigned short>(width), odata, oalloc, olen)) return ret;
    if (int ret = put_scaled_ushort(m_shift, odata, oalloc, olen)) return ret;
    if (int ret = put_scaled_ushort(r_scale, odata, oalloc, olen)) return ret;
    if (int ret = putc_byte(2, odata, oalloc, olen)) return ret;
    return putc_ushort(WSQ_SOFTWARE_NUMBER, odata, oalloc, olen);
}

// ---- Block header, comments, skipping ----------------------------------------------------------

int getc_block_header(unsigned char* huff_table, const unsigned char** cbufptr,
                      const unsigned char* ebufptr) {
    unsigned short hdr_size;
    // The length field is passed over; the segment's only content is the one-byte Huffman table
    // number.
    if (int ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) return ret;
    return getc_byte(huff_table, cbufptr, ebufptr);
}

int putc_block_header(int table, unsigned char* odata, int oalloc, int* olen) {
    if (int ret = putc_ushort(SOB_WSQ, odata, oalloc, olen)) return ret;
    // 3 covers the two length bytes and the table byte.
    if (int ret = putc_ushort(3, odata, oalloc, olen)) return ret;
    return putc_byte(static_cast<unsigned char>(table), odata, oalloc, olen);
}

int getc_comment(unsigned char** ocomment, const unsigned char** cbufptr, const unsigned char* ebufptr) {
    // Every failure restores the cursor to the start of the length field, so a failed read
    // consumes nothing.
    const unsigned char* start = *cbufptr;
    unsigned short hdr_size;
    if (int ret = getc_ushort(&hdr_size, cbufptr, ebufptr)) return ret;
    if (hdr_size < 2) {
        // The length counts its own two bytes; anything smaller cannot be a segment.
        report("ERROR : getc_comment : invalid comment segment length %d", hdr_size);
        *cbufptr = start;
        return -2;
    }
    const int cs = hdr_size - 2;
    // One extra zeroed byte terminates the text. A length of exactly 2 gives an empty string. The
    // caller owns the block and frees it with std::free.
    auto* comment = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(cs) + 1, 1));
    if (comment == nullptr) {
        report_no_memory("ERROR : getc_comment : malloc : comment");
        *cbufptr = start;
        return -2;
    }
    unsigned char* dst = comment;
    if (int ret = getc_bytes(&dst, cs, cbufptr, ebufptr)) {
        std::free(comment);
        *cbufptr = start;
        return ret;
    }
    *ocomment = comment;
    return 0;
}

int putc_comment(unsigned short marker, const unsigned char* comment, int cs, unsigned char* odata,
                 int oalloc, int* olen) {
    // cs + 2 must fit the 16-bit length field, so 65533 bytes is the largest comment.
    if (cs < 0 || cs > 0xFFFF - 2) {
        report("ERROR : putc_comment : comment of %d bytes does not fit one segment", cs);
        return -2;
    }
    if (int ret = putc_ushort(marker, odata, oalloc, olen)) return ret;
    if (int ret = putc_ushort(static_cast<unsigned short>(cs + 2), odata, oalloc, olen)) return ret;
    return putc_bytes(comment, cs, odata, oalloc, olen);
}

int getc_skip_marker_segment(unsigned short marker, const unsigned char** cbufptr,
                             const unsigned char* ebufptr) {
    unsigned short length;
    if (int ret = getc_ushort(&length, cbufptr, ebufptr)) return ret;
    // Lengths of 0 or 1 wrap to 65534 or 65535 here and are then caught by the bounds test.
    length = static_cast<unsigned short>(length - 2);
    // At least one byte must remain after the skipped segment; a segment ending exactly at the
    // buffer end is refused.
    if (length >= ebufptr - *cbufptr) {
        report(
            "ERROR : getc_skip_marker_segment : unexpected end of buffer when parsing marker %d segment of "
            "length %d",
            marker, length);
        return -2;
    }
    *cbufptr += length;
    return 0;
}

} // namespace wsq

// ---- Resolution ------------------------------------------------------------------------------

int getc_ppi_wsq(int* oppi, const unsigned char* idata, int ilen) {
    wsq::feature_list* nistcom = nullptr;
    if (int ret = wsq::getc_nistcom_wsq(&nistcom, idata, ilen)) return ret;
    // A null list means the data holds no comment for getc_nistcom_wsq to return; this yields -1
    // with success.
    if (nistcom == nullptr) {
        *oppi = -1;
        return 0;
    }
    char* value = nullptr;
    // The list is freed before the error return, so it is released on both paths, and the
    // extracted value is owned by this function.
    int ret = wsq::extractfet_ret(&value, "PPI", nistcom);
    wsq::freefet(nistcom);
    if (ret != 0) return ret;
    // An absent PPI entry also gives -1.
    if (value == nullptr) {
        *oppi = -1;
        return 0;
    }
    // Leading decimal integer, 0 when there is none; out-of-range values saturate instead of overflowing.
    long v = std::strtol(value, nullptr, 10);
    std::free(value);
    // The clamp matters where long is wider than int: "99999999999" yields 2147483647.
    if (v > 2147483647L) v = 2147483647L;
    if (v < -2147483647L - 1) v = -2147483647L - 1;
    *oppi = static_cast<int>(v);
    return 0;
}
