// The steps of sulcara-convert that need no picture, on QtCore alone: reading and writing the
// files, the conversions between WSQ and PGM, --info and --help.  The small front program runs
// them itself and hands everything else to the converter with the picture formats; that one runs
// them through the same code.
#pragma once

#include "convert_options.h"
#include "pgm.h"
#include "wsq_work_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <new>
#include <vector>

namespace sulcara::convert {

// Keeps the codec's first diagnostic line so a failure can be told in one line.
class CodecDiagnostics {
  public:
    CodecDiagnostics();
    ~CodecDiagnostics();
    CodecDiagnostics(const CodecDiagnostics&) = delete;
    CodecDiagnostics& operator=(const CodecDiagnostics&) = delete;
    QString withDetail(const QString& message) const;

  private:
    static void keep(const char* line, void* self);
    QString first_;
};

// The extension the tool dispatches on: like the window's rule, but case does not matter here.
QString lowerExtension(const QString& path);

// The two grey formats that need no picture.
bool isWsqOrPgm(const QString& lowerExtension);

bool readFile(const QString& path, QByteArray* bytes, QString* error);
bool writeBytes(const Options& o, const QByteArray& bytes, QString* error);

// Every extension the tool reads or writes, for the message about an unknown one.
QString knownExtensions();

bool parsePgmFile(const Options& o, const QByteArray& bytes, GreyRaster* grey, QString* error);

// The grey map file in one buffer, without an intermediate copy of the pixels.
QByteArray pgmBytes(const unsigned char* grey, int width, int height);

// A picture between the grey formats, kept as an 8-bit raster.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // of a PGM or Type-8 source
    CBuffer<unsigned char> decoded;    // of a WSQ source, as the codec handed it out
    int ppi = 0;                       // the resolution the source records (0: none)

    const unsigned char* data() const { return decoded ? decoded.get() : pixels.data(); }
    std::size_t size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    GreyRaster takeRaster();
};

// A PGM or WSQ input as its raster, and a raster written as a PGM or WSQ output.  Both throw
// std::bad_alloc when memory runs out.
bool readWsqOrPgmOrThrow(const Options& o, GreyPicture* grey, QString* error);
bool writeWsqOrPgmOrThrow(const Options& o, GreyPicture grey, QString* error);

// Running out of memory anywhere in a step is that step's failure, told like any other.
template <typename Step>
bool failingOnNoMemory(const QString& action, const QString& path, QString* error, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("%1 %2: not enough memory").arg(action, path);
        return false;
    }
}

// Reads the input as a grey raster and writes it as the output, running out of memory in either
// step being that step's failure.
using ReadGrey = bool (*)(const Options&, GreyPicture*, QString*);
using WriteGrey = bool (*)(const Options&, GreyPicture, QString*);
bool convertGrey(const Options& o, QString* error, ReadGrey read, WriteGrey write);

// The user's locale for the system's texts in messages, but numbers in what is written keep the
// full stop: the codec prints the bit rate into every WSQ file's comment block with printf.
void useUserLocaleForMessages();

// One file converted: the codec may take a second core, and a failure is told in one line with
// the codec's own first diagnostic.  The exit status.
int runSingleConversion(const std::function<bool(QString*)>& convert);

// Parses the arguments after the program name and runs what needs no picture (--help, --info,
// a usage error, a conversion between WSQ and PGM); any other request goes to `otherwise`.  The
// exit status.
int runConverter(const QStringList& args, const std::function<int(const Options&)>& otherwise);

} // namespace sulcara::convert
