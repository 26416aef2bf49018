// Pillow as an independent reader of the files we write.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace sulcara::testing {

// Reads path with Pillow into an ARGB32 picture.  False with the reason when Pillow is missing
// or cannot read the file.
bool readWithPillow(const QString& path, QImage* picture, QString* error);

// Runs a Python script that uses Pillow (to make test files); false with its error output when
// the interpreter, Pillow or the script fails.
bool runPillowScript(const char* script, const QStringList& arguments, QString* error);

} // namespace sulcara::testing
