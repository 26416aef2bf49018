#include "dialog_filter.h"

#include <QRegularExpression>
#include <QStringList>

QString qtFileDialogFilter(const QString& barSeparatedPairs) {
    const QStringList parts = barSeparatedPairs.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QStringList maskList = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file where names always have an extension; here a file need not have
        // one, and such files belong under "All Files" too.
        maskList.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        const QString masks = maskList.join(QLatin1Char(' '));
        // Names such as "WSQ image file (*.wsq)" already show their masks; Qt reads the masks from
        // the last parenthesised group, so repeating them would only print them twice.
        const QString shownMasks = QLatin1Char('(') + masks + QLatin1Char(')');
        entries << (name.endsWith(shownMasks) ? name : name + QLatin1Char(' ') + shownMasks);
    }
    return entries.join(QStringLiteral(";;"));
}
