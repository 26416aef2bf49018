// The bytes the converter writes between the grey formats (WSQ, PGM, Type-8), pinned by digest:
// a change in how pictures travel through the tool must never change a written byte, whichever
// of its two programs does the work.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <vector>

#include "pgm.h"
#include "tool_run.h"

namespace {

using sulcara::testing::convert;
using sulcara::testing::readFile;
using sulcara::testing::ToolRun;
using sulcara::testing::writeFile;

// An odd-sized grey picture from integer arithmetic only, so its bytes are the same everywhere.
QByteArray patternPgm(int w, int h) {
    std::vector<unsigned char> g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            g[static_cast<size_t>(y) * w + x] =
                static_cast<unsigned char>(((x * x + 3 * y * y + x * y) / 7 + (x ^ y)) & 0xff);
    const auto f = sulcara::encodePgm(g.data(), w, h);
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
}

struct Step {
    QStringList args;    // input and output names (in the temporary folder) and options
    const char* written; // the file whose bytes are pinned
    const char* sha256;  // null: a step whose bytes another library shapes (a PNG), not pinned
};

TEST(ConvertDigests, GreyConversionsWriteTheSameBytes) {
    QTemporaryDir dir;
    const auto at = [&](const QString& name) { return dir.filePath(name); };
    writeFile(at("src.pgm"), patternPgm(301, 211));
    const std::vector<Step> steps = {
        {{"src.pgm", "a.wsq", "--ppi", "1000", "--comment", "left index"},
         "a.wsq",
         "91ea08f0b3e9dc886e6e0f663a0942c7004eae91002f31f5f841d0b82584f880"},
        {{"a.wsq", "b.pgm"}, "b.pgm", "955dae6122d2f1615ce4e633447e8877b3fc1be75ef074c0f98e5435b0092fae"},
        {{"a.wsq", "c.wsq", "--bitrate", "2.25"},
         "c.wsq",
         "7d69d41df1f95f7feb8802c53872c74bd3df341545331b283c8aba469640365a"},
        {{"src.pgm", "d.wsq"}, "d.wsq", "2d9c0c9fe7461aa253bf61c22c43bbc4ecca1c0aa9e9d2873b72953e59546297"},
        {{"src.pgm", "f.wsq", "--bitrate", "2.25", "--ppi", "600", "--comment", "right thumb"},
         "f.wsq",
         "111c6544344d81ad6b1f58f8081343cd0dc1214cede883e10cd086009c329e1f"},
        // Through the converter with the picture formats: the same print gives the same bytes.
        {{"src.pgm", "p.png"}, "p.png", nullptr},
        {{"p.png", "p.wsq"}, "p.wsq", "2d9c0c9fe7461aa253bf61c22c43bbc4ecca1c0aa9e9d2873b72953e59546297"},
        {{"p.png", "q.wsq", "--bitrate", "2.25", "--ppi", "600", "--comment", "right thumb"},
         "q.wsq",
         "111c6544344d81ad6b1f58f8081343cd0dc1214cede883e10cd086009c329e1f"},
        {{"b.pgm", "e.pgm"}, "e.pgm", "955dae6122d2f1615ce4e633447e8877b3fc1be75ef074c0f98e5435b0092fae"},
        {{"src.pgm", "t.bin", "--type8", "g4"},
         "t.bin",
         "73867e3a26d5bb52b90af0003c3724529efa531a88a62690d12d0039ad2677c3"},
        {{"src.pgm", "t.bin", "--type8", "g4"},
         "t.txt",
         "7be00e610d91738067c864d962931202c705f4e24f83584e7b5a954e0e60f226"},
        {{"t.bin", "t.pgm"}, "t.pgm", "40fff7b7021f45a5fa267b76307d77351ec1b3e19bfef4dd008be4ecf492b856"},
        {{"a.wsq", "r.bin", "--type8", "raw", "--invert"},
         "r.bin",
         "9f074a14f4acda33a696f1f878982bdafca9912afb9cfb4f060c14d1dff3ea53"},
        {{"r.bin", "r.wsq", "--invert"},
         "r.wsq",
         "6922bbb1be823df3f10ef16510aaf388553740700e73e7e4568b60ee75d83565"},
    };
    for (const Step& step : steps) {
        QStringList args = step.args;
        args[0] = at(args[0]);
        args[1] = at(args[1]);
        const ToolRun r = convert(args);
        ASSERT_EQ(r.exit, 0) << step.args.join(' ').toStdString() << ": " << r.err.toStdString();
        const QByteArray bytes = readFile(at(QString::fromLatin1(step.written)));
        ASSERT_FALSE(bytes.isEmpty()) << step.written;
        if (step.sha256 == nullptr) continue;
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(),
                  step.sha256)
            << step.args.join(' ').toStdString() << " -> " << step.written;
    }
}

} // namespace
