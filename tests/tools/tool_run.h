// Running sulcara-convert as a user runs it, and reading what it left behind.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "pgm.h"

namespace sulcara::testing {

struct ToolRun {
    int exit;
    QString out, err;
};

// `beforeStart` runs in the child just before the tool starts (limits, signals).
inline ToolRun convert(const QStringList& args, const std::function<void()>& beforeStart = {},
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                       const QString& program = QStringLiteral(SULCARA_CONVERT_TOOL)) {
    QProcess p;
    if (beforeStart) p.setChildProcessModifier(beforeStart);
    p.setProcessEnvironment(environment);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A test with a folder of its own for the files it hands the tool.
class ToolFolderTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A binary grey map of circular ridges, like a print's.
inline QByteArray ridgePgm(int w, int h) {
    std::vector<unsigned char> g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            g[static_cast<size_t>(y) * w + x] =
                static_cast<unsigned char>(128 + 100 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) / 3.0));
    const auto f = encodePgm(g.data(), w, h);
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
}

} // namespace sulcara::testing
