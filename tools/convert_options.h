// Command line of sulcara-convert.
#pragma once

#include "file_types.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sulcara::convert {

enum class Mode { Convert, Info, Help, Batch, CertifyDecode, CertifyEncode, Thumbnail };

struct Options {
    Mode mode = Mode::Convert;
    QString input;
    QString output;
    double bitrate = 0.75;  // WSQ output
    std::optional<int> ppi; // WSQ output; nothing: the input's own resolution, else 500
    std::optional<QByteArray> comment;
    // NIST Type-8 signature data (.bin)
    QString type8Form; // "raw" or "g4"; empty: from the side file, or "raw" when writing
    bool invert = false;
    int width = 0; // of headerless .bin input; 0: from the side file
    int height = 0;
    // --batch IN_DIR OUT_DIR (input and output are then folders)
    std::optional<FileType> outputType; // --to
    std::vector<FileType> inputTypes;   // --from; all ten when not given
    bool recursive = false;             // --recursive
    int jobs = 0;                       // --jobs; 0: one per core
    // --thumbnail SIZE IN OUT: a PNG of IN that fits in SIZE x SIZE
    int thumbnailSize = 0;
};

// Parses the arguments after the program name.  On a usage error returns nothing and sets *error.
std::optional<Options> parseArguments(const QStringList& args, QString* error);

QString usageText();

} // namespace sulcara::convert
