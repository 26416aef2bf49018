/*
 * Per-key tests for the save panel's number fields, given the key, its character and, for the bit
 * rate, the field's current text.
 */
#include "key_filters.h"

#include <Qt>

namespace {
// More characters than this and the field takes no further key.
constexpr qsizetype kBitrateFieldLimit = 61;
constexpr char16_t kBackspaceCharacter = 8;
} // namespace

bool ppiKeyAccepted(QChar character) {
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

bool bitrateKeyAccepted(int key, QChar character, const QString& fieldText) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    // With 62 characters already in the field the key is refused; at 61 it still passes, so the
    // text can reach 62 and no more.
    if (fieldText.size() > kBitrateFieldLimit) return false;
    const bool separator = character == QLatin1Char('.') || character == QLatin1Char(',');
    const bool digit = character >= QLatin1Char('0') && character <= QLatin1Char('9');
    // A backspace that arrives as character 8 under another key code passes like the editing keys.
    if (!digit && !separator && character.unicode() != kBackspaceCharacter) return false;
    // Only one separator in all: with "0.7" in the field, neither "." nor "," is taken.
    if (separator && (fieldText.contains(QLatin1Char('.')) || fieldText.contains(QLatin1Char(','))))
        return false;
    return true;
}
