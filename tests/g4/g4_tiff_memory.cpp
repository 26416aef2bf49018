/*
 * Lets the tests run libtiff over byte buffers instead of files. MemoryFile is the handle given to
 * TIFFClientOpen: the read, write, seek and size callbacks move its position over either the
 * caller's read-only bytes or a growing vector, and mapping is declined. The writers store one
 * strip holding every row with bilevel Group 4 tags, and the readers take strip 0. Each function
 * declares its MemoryFile before the TiffPtr, so the file outlives the handle, and the directory
 * lands in the vector when the handle closes.
 */
#include "g4_tiff_memory.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The file a client-opened TIFF reads from (a view of the caller's bytes) or writes to (a vector).
struct MemoryFile {
    // When reading, data and size view the caller's bytes, which must stay alive while the TIFF is
    // open.
    const unsigned char* data = nullptr;
    size_t size = 0;
    // Set only when writing; bytes() and length() then follow the vector as it grows.
    std::vector<unsigned char>* written = nullptr;
    size_t position = 0;

    static MemoryFile reading(const unsigned char* bytes, size_t count) { return {bytes, count, nullptr, 0}; }
    static MemoryFile writing(std::vector<unsigned char>& bytes) {
        // Clearing means the result holds only what libtiff writes, even if the vector held an
        // earlier file.
        bytes.clear();
        return {nullptr, 0, &bytes, 0};
    }
    const unsigned char* bytes() const { return written != nullptr ? written->data() : data; }
    size_t length() const { return written != nullptr ? written->size() : size; }
};

MemoryFile& file_of(thandle_t handle) {
    // handle is the &file passed to TIFFClientOpen.
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = file_of(handle);
    // After a seek past the end nothing is available, so the read returns 0.
    const size_t available = file.position < file.length() ? file.length() - file.position : 0;
    const size_t count = std::min(available, static_cast<size_t>(size));
    if (count > 0) std::memcpy(buffer, file.bytes() + file.position, count);
    file.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = file_of(handle);
    // A file opened for reading refuses writes with -1.
    if (file.written == nullptr) return -1;
    const size_t count = static_cast<size_t>(size);
    // Writing past the end grows the vector, filling any gap left by a seek beyond the end with
    // zeros.
    if (file.position + count > file.written->size()) file.written->resize(file.position + count);
    std::memcpy(file.written->data() + file.position, buffer, count);
    file.position += count;
    return size;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = file_of(handle);
    // Any whence other than SEEK_CUR and SEEK_END counts from 0; SEEK_END with offset 0 on 100
    // bytes gives position 100.
    const size_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.length() : 0;
    file.position = base + static_cast<size_t>(offset);
    return file.position;
}

// Nothing to release: the bytes belong to the MemoryFile and its owner.
int close_proc(thandle_t) {
    return 0;
}
toff_t size_proc(thandle_t handle) {
    return file_of(handle).length();
}
// Returning 0 declines mapping, so libtiff reads through read_proc.
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// Closing through the deleter lets TIFFClose flush a written file whenever a TiffPtr goes out of
// scope.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr open_memory(MemoryFile& file, const char* mode) {
    // The name is only what libtiff shows in its messages.
    return TiffPtr(TIFFClientOpen("memory", mode, &file, read_proc, write_proc, seek_proc, close_proc,
                                  size_proc, map_proc, unmap_proc));
}

// One strip of all rows at 1 bit per pixel; min-is-white makes a 1 bit black and MSB-first fill
// puts pixel 0 in the top bit, as in TestRaster.
void set_bilevel_g4_fields(TIFF* tiff, int width, int height) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

} // namespace

std::vector<unsigned char> tiff_wrap_g4_stream(const std::vector<unsigned char>& stream, int width,
                                               int height) {
    std::vector<unsigned char> bytes;
    MemoryFile file = MemoryFile::writing(bytes);
    {
        TiffPtr tiff = open_memory(file, "w");
        if (!tiff) return {};
        set_bilevel_g4_fields(tiff.get(), width, height);
        std::vector<unsigned char> strip = stream; // libtiff takes a non-const buffer
        // The raw strip stores the Group 4 stream as it is, without coding it again.
        if (TIFFWriteRawStrip(tiff.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())) < 0)
            return {};
    }
    return bytes;
}

std::optional<std::vector<unsigned char>> tiff_decode_g4_file(const std::vector<unsigned char>& bytes) {
    MemoryFile file = MemoryFile::reading(bytes.data(), bytes.size());
    TiffPtr tiff = open_memory(file, "r");
    if (!tiff) return std::nullopt;
    // TIFFStripSize gives the decoded size of strip 0 from the tags, which for these one-strip
    // files covers every row.
    std::vector<unsigned char> raster(static_cast<size_t>(TIFFStripSize(tiff.get())));
    if (TIFFReadEncodedStrip(tiff.get(), 0, raster.data(), static_cast<tmsize_t>(raster.size())) < 0)
        return std::nullopt;
    return raster;
}

std::vector<unsigned char> tiff_encode_g4_file(const std::vector<unsigned char>& raster, int width,
                                               int height) {
    std::vector<unsigned char> bytes;
    if (!tiff_encode_g4_file_into(raster.data(), raster.size(), width, height, bytes)) return {};
    return bytes;
}

std::optional<std::vector<unsigned char>> tiff_raw_strip(const std::vector<unsigned char>& bytes) {
    MemoryFile file = MemoryFile::reading(bytes.data(), bytes.size());
    TiffPtr tiff = open_memory(file, "r");
    if (!tiff) return std::nullopt;
    uint64_t* counts = nullptr;
    // counts[0] is the stored, still coded size of strip 0.
    if (TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr)
        return std::nullopt;
    std::vector<unsigned char> stream(static_cast<size_t>(counts[0]));
    // Reads strip 0 as stored, undoing tiff_wrap_g4_stream.
    if (TIFFReadRawStrip(tiff.get(), 0, stream.data(), static_cast<tmsize_t>(stream.size())) < 0)
        return std::nullopt;
    return stream;
}

// raster must hold raster_bytes bytes; false when opening or decoding fails.
bool tiff_decode_g4_file_into(const unsigned char* bytes, size_t file_bytes, unsigned char* raster,
                              size_t raster_bytes) {
    MemoryFile file = MemoryFile::reading(bytes, file_bytes);
    TiffPtr tiff = open_memory(file, "r");
    return tiff && TIFFReadEncodedStrip(tiff.get(), 0, raster, static_cast<tmsize_t>(raster_bytes)) >= 0;
}

// The written file replaces the vector's contents; false when opening or encoding fails.
bool tiff_encode_g4_file_into(const unsigned char* raster, size_t raster_bytes, int width, int height,
                              std::vector<unsigned char>& bytes) {
    MemoryFile file = MemoryFile::writing(bytes);
    TiffPtr tiff = open_memory(file, "w");
    if (!tiff) return false;
    set_bilevel_g4_fields(tiff.get(), width, height);
    // libtiff's interface takes a non-const strip; its Group 4 coder with most-significant-bit-first
    // fill order only reads it.
    auto* strip = const_cast<unsigned char*>(raster);
    if (TIFFWriteEncodedStrip(tiff.get(), 0, strip, static_cast<tmsize_t>(raster_bytes)) < 0) return false;
    tiff.reset(); // writes the directory
    return true;
}
