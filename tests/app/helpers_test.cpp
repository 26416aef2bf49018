// The small rules behind the window's fields and dialogs, without a window.
#include "dialog_filter.h"
#include "key_filters.h"
#include "number_text.h"
#include "panel_drag.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

TEST(NumberText, BitRateAndResolutionFallBackToTheirDefaults) {
    // Entries that don't parse in the C format, such as "0,5" or "1,000", or are empty or just
    // ".", fall back to 0.75, while surrounding spaces are trimmed, so " 0.3 " gives 0.3.
    ensureApplication(); // C number format: the full stop is the decimal separator
    const struct {
        const char* text;
        double bitrate;
    } rates[] = {{"", 0.75}, {"1.5", 1.5},    {"0,5", 0.75}, {".", 0.75},
                 {"2", 2.0}, {"1,000", 0.75}, {" 0.3 ", 0.3}};
    for (const auto& rate : rates)
        EXPECT_DOUBLE_EQ(bitrateFromText(QLatin1String(rate.text)), rate.bitrate) << rate.text;
    const struct {
        const char* text;
        int ppi;
    } resolutions[] = {{"", 500}, {"300", 300}, {"0", 0}, {"99999999999", 500}, {"1000", 1000}};
    for (const auto& resolution : resolutions)
        EXPECT_EQ(ppiFromText(QLatin1String(resolution.text)), resolution.ppi);
    EXPECT_EQ(floatText(1.3), QStringLiteral("1.3"));
    // Whole values lose their fraction, so 2.0 is written as "2".
    EXPECT_EQ(floatText(2.0), QStringLiteral("2"));
}

TEST(KeyFilters, BitRateFieldRules) {
    const QString full(62, QLatin1Char('1'));
    const struct {
        int key;
        char16_t character;
        const char* field;
        bool accepted;
    } keys[] = {
        {Qt::Key_5, u'5', "0.7", true},      {Qt::Key_Period, u'.', "07", true},
        {Qt::Key_Comma, u',', "07", true},   {Qt::Key_Period, u'.', "0,7", false},
        {Qt::Key_Comma, u',', "0.7", false}, {Qt::Key_A, u'a', "0", false},
        {Qt::Key_Backspace, 8, "0.7", true}, {Qt::Key_Delete, 0, "0.7", true},
        {Qt::Key_Left, 0, "0.7", true},      {Qt::Key_Home, 0, "0.7", true},
        {Qt::Key_Up, 0, "0.7", false},       {Qt::Key_Minus, u'-', "", false},
    };
    for (const auto& key : keys) {
        EXPECT_EQ(bitrateKeyAccepted(key.key, QChar(key.character), QLatin1String(key.field)), key.accepted)
            << key.field << " + " << key.key;
    }
    // The field is capped in length: a digit is accepted at 61 characters and refused at 62, yet
    // Backspace still works on a full field.
    EXPECT_TRUE(bitrateKeyAccepted(Qt::Key_1, u'1', full.left(61)));
    EXPECT_FALSE(bitrateKeyAccepted(Qt::Key_1, u'1', full));
    EXPECT_TRUE(bitrateKeyAccepted(Qt::Key_Backspace, QChar(8), full));
    EXPECT_TRUE(ppiKeyAccepted(u'7'));
    // Only digits pass into the resolution field; the backspace character and the null character
    // are refused.
    EXPECT_FALSE(ppiKeyAccepted(QChar(8)));
    EXPECT_FALSE(ppiKeyAccepted(QChar()));
}

TEST(DialogFilter, BarSeparatedPairsBecomeQtFilters) {
    // Each "name|pattern" pair becomes "name (patterns)" joined by ";;", with "*.*" turned into
    // "*" and ";" between patterns turned into spaces.
    EXPECT_EQ(qtFileDialogFilter(QStringLiteral("Binary image file (*.bin)|*.bin|All Files|*.*")),
              QStringLiteral("Binary image file (*.bin);;All Files (*)")); // files without extension too
    EXPECT_EQ(qtFileDialogFilter(QStringLiteral("Pictures|*.png;*.bmp")),
              QStringLiteral("Pictures (*.png *.bmp)"));
    EXPECT_EQ(qtFileDialogFilter(QString()), QString());
}

TEST(PanelDrag, GrabPointStaysUnderThePointer) {
    PanelDrag drag;
    // The first move with the button down records the grab point and returns a zero offset; later
    // moves return the offset from it, e.g. (25,5) minus (10,10) is (15,-5).
    EXPECT_EQ(drag.move(true, {10, 10}), QPointF(0, 0));
    EXPECT_EQ(drag.move(true, {25, 5}), QPointF(15, -5));
    // Moving without the button gives nullopt and ends the drag, so the next press records a new
    // grab point.
    EXPECT_EQ(drag.move(false, {40, 40}), std::nullopt);
    EXPECT_FALSE(drag.dragging);
    EXPECT_EQ(drag.move(true, {3, 4}), QPointF(0, 0)); // a new grab point
}
