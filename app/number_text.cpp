#include "number_text.h"

#include <QLocale>

namespace {
constexpr double kDefaultBitrate = 0.75;
constexpr int kDefaultPpi = 500;
} // namespace

QString floatText(double value) {
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

double bitrateFromText(const QString& text) {
    QLocale locale;
    // "0,5" must not pass as five with a thousands separator where the separator is the full stop.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    return ok ? value : kDefaultBitrate;
}

int ppiFromText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : kDefaultPpi;
}
