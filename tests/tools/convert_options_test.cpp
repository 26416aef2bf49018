/*
 * Calls parseArguments directly, without starting the tool, and checks three things. The first is
 * which defaults it fills in. The second is how options land in Options fields wherever they stand
 * around the two file names. The third is that each bad command line gives no Options and an error
 * that begins with a fixed message.
 */
#include <gtest/gtest.h>

#include "convert_options.h"

using namespace sulcara::convert;

namespace {

// Forwards to parseArguments. The tests read an empty result as a refusal and then look at `error`
// for the reason.
std::optional<Options> parse(const QStringList& args, QString* error) {
    return parseArguments(args, error);
}

TEST(ConvertOptions, DefaultsAndValues) {
    QString error;
    auto o = parse({"in.pgm", "out.wsq"}, &error);
    ASSERT_TRUE(o) << error.toStdString();
    EXPECT_EQ(o->mode, Mode::Convert);
    // With no --bitrate the rate is 0.75 bits per pixel; the run tests see it in WSQ files as
    // "WSQ_BITRATE 0.750000".
    EXPECT_EQ(o->bitrate, 0.75);
    EXPECT_FALSE(o->ppi); // the input's own resolution, else 500
    EXPECT_FALSE(o->comment);

    // Options come before, between and after the file names, and the two plain arguments still
    // fill input and output in that order.
    o = parse({"--bitrate", "2.25", "in.pgm", "--ppi", "1000", "out.wsq", "--comment", "left index"}, &error);
    ASSERT_TRUE(o) << error.toStdString();
    EXPECT_EQ(o->input, "in.pgm");
    EXPECT_EQ(o->output, "out.wsq");
    EXPECT_EQ(o->bitrate, 2.25);
    EXPECT_EQ(o->ppi, 1000);
    EXPECT_EQ(*o->comment, QByteArray("left index"));

    o = parse({"sig.png", "sig.bin", "--type8", "g4", "--invert", "--width", "16", "--height", "2"}, &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->type8Form, "g4");
    EXPECT_TRUE(o->invert);
    EXPECT_EQ(o->width, 16);
    EXPECT_EQ(o->height, 2);

    o = parse({"--info", "a.wsq"}, &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->mode, Mode::Info);
    EXPECT_EQ(parse({"x", "--help"}, &error)->mode, Mode::Help);

    // --thumbnail takes its size first, then the input and output, so three plain words follow it
    // here.
    o = parse({"--thumbnail", "256", "print", "/tmp/thumb-XK3Q"}, &error);
    ASSERT_TRUE(o) << error.toStdString();
    EXPECT_EQ(o->mode, Mode::Thumbnail);
    EXPECT_EQ(o->thumbnailSize, 256);
    EXPECT_EQ(o->input, "print");
    EXPECT_EQ(o->output, "/tmp/thumb-XK3Q");
}

TEST(ConvertOptions, UsageErrorsNameTheProblem) {
    // Each message is checked only as a prefix, so some cases pin just the start, such as
    // "--bitrate needs a positive number" for both -1 and inf.
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"in.pgm"}, "expected an input and an output file"},
        {{"a", "b", "c"}, "expected an input and an output file"},
        {{"a", "b", "--bitrate"}, "--bitrate needs a value"},
        {{"a", "b", "--bitrate", "fast"}, "--bitrate needs a positive number of bits per pixel, not 'fast'"},
        {{"a", "b", "--bitrate", "-1"}, "--bitrate needs a positive number"},
        {{"a", "b", "--bitrate", "inf"}, "--bitrate needs a positive number"},
        {{"a", "b", "--ppi", "0"}, "--ppi needs a positive whole number, not '0'"},
        {{"a", "b", "--type8", "jbig"}, "--type8 is raw or g4, not 'jbig'"},
        {{"a", "b", "--quality", "9"}, "unknown option --quality"},
        {{"--info"}, "--info takes one WSQ file"},
        {{"--thumbnail"}, "--thumbnail needs a value"},
        {{"--thumbnail", "0", "a", "b"}, "--thumbnail needs a positive whole number, not '0'"},
        {{"--thumbnail", "a", "b"}, "--thumbnail needs a positive whole number, not 'a'"},
        {{"--thumbnail", "128", "a"}, "--thumbnail takes a size, an input and an output file"},
        {{"--thumbnail", "128", "a", "b", "--bitrate", "2.25"},
         "--thumbnail writes a PNG; --bitrate is not taken"},
        {{"--info", "--thumbnail", "128", "a"}, "--thumbnail cannot be combined with another mode"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(parse(c.args, &error)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
    }
}

} // namespace
