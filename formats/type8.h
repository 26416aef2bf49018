// NIST Type-8 signature data: a headerless bilevel picture, either uncompressed or Group 4 coded,
// with its size and form in a three-line text side file next to it.
//
//  - Uncompressed: rows of P / 8 bytes (P = width rounded up to a multiple of 8), leftmost pixel in
//    the most significant bit, 1 = light (1 = dark with the invert option).  Fill bits are 0.
//  - Facsimile: the Group 4 stream of the picture, 1 = dark (1 = light with the invert option).
//  - Side file: the data file's name with ".txt", lines: compression index, width, height.
//
// A pixel is light when R + G + B > 382 and dark when R + G + B < 382 (alpha is ignored).
//
// Every failure comes back as an error text beginning "Error: ", ready to show; nothing is written
// unless all of it can be.  GUI-free: QtGui's QImage only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace sulcara::type8 {

// The index values are those of the side file and of the window's compression list.
enum class Compression : int { Uncompressed = 0, Facsimile = 1 };

// "Uncompressed" for index 0, "ANSI/EIA-538-1988 facsimile compression" for any other index.
QString compressionName(int index);

bool isLight(QRgb pixel);
bool isDark(QRgb pixel);

// The bilevel raster of a picture with the bit values of the given form, before any coding: rows of
// P / 8 bytes, fill bits 0.  Empty for an empty picture.
QByteArray packPicture(const QImage& picture, Compression compression, bool invert);

struct EncodeResult {
    QByteArray data; // the content of the data file
    QString error;   // empty on success
};
EncodeResult encodePicture(const QImage& picture, Compression compression, bool invert);

struct DecodeResult {
    QImage picture; // Format_ARGB32, opaque black and white; null on failure
    QString error;
};
// Pixels that the data does not reach (a short uncompressed file, a Group 4 stream that ends early)
// are white.
DecodeResult decodePicture(const QByteArray& data, int width, int height, Compression compression,
                           bool invert);

struct SideFile {
    int compression = 0;
    int width = 0;
    int height = 0;
};

// "0\n16\n2\n" for an uncompressed 16 x 2 picture.
QString sideFileText(const SideFile& side);

struct SideFileResult {
    SideFile side;
    QString error;
};
// Three decimal lines (more are ignored); the width and height must be positive and the compression
// 0 or 1.
SideFileResult parseSideFile(const QString& text);

// The chosen name with its extension replaced (or, without one, extended): ".bin" and ".txt".
QString dataFilePath(const QString& chosenPath);
QString sideFilePath(const QString& chosenPath);

// Codes the picture and writes the data file and its side file, each written whole or not at all.
// Returns the error text, empty on success.
QString writeFiles(const QImage& picture, const QString& chosenPath, Compression compression, bool invert);

struct ReadRequest {
    QString dataPath;
    // Values left out come from the side file, which is read when any is missing; given values win.
    std::optional<int> width;
    std::optional<int> height;
    std::optional<Compression> compression;
    bool invert = false;
};

enum class ReadFailure { None, CannotRead, SizeMissing, BadSideFile, BadData };

struct ReadResult {
    QImage picture;
    SideFile used; // the size and form the data was read with
    ReadFailure failure = ReadFailure::None;
    QString error;
};
ReadResult readFile(const ReadRequest& request);

} // namespace sulcara::type8
