// sulcara-convert: converts picture files between the formats the program knows and describes WSQ
// files.  The conversions between WSQ and grey maps, --info and --help need QtCore alone and are
// done here, so that the commonest runs start without loading the GUI and image libraries;
// everything else is handed, with the arguments unchanged, to the converter with the picture
// formats (convert_main.cpp), which is installed in the program's private folder.
#include "convert_steps.h"
#include "file_io.h"

#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The converter with the picture formats lies at a fixed place relative to this program's own
// file, as the kernel names it (links resolved): never found through PATH, the working folder or
// the environment.  Empty when this program's file cannot be named.
std::string pictureConverterPath() {
    std::vector<char> self(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < self.size()) {
            const std::string program(self.data(), static_cast<size_t>(length));
            return program.substr(0, program.rfind('/') + 1) + SULCARA_PICTURE_CONVERTER;
        }
        self.resize(self.size() * 2);
    }
}

// Replaces this process by the picture converter with the same arguments; returns only when that
// cannot be started.
int runPictureConverter(char** argv) {
    const std::string path = pictureConverterPath();
    if (path.empty()) {
        std::fprintf(stderr, "sulcara-convert: cannot find the converter for picture formats: %s\n",
                     qPrintable(sulcara::systemReason(errno)));
        return 1;
    }
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "sulcara-convert: cannot start %s: %s\n", path.c_str(),
                 qPrintable(sulcara::systemReason(errno)));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Arguments are read as QCoreApplication reads them in the picture converter.
    sulcara::convert::useUserLocaleForMessages();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return sulcara::convert::runConverter(
        args, [&](const sulcara::convert::Options&) { return runPictureConverter(argv); });
}
