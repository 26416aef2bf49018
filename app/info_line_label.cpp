/*
 * Draws a label's text as a single line, with line breaks replaced by separators and the end cut
 * with an ellipsis at the present width, while text() keeps the whole text. shownText works the
 * cut out again from the font and the contents rectangle on each call, so painting, isElided and
 * the tooltip always agree with the current width. sizeHint asks for the full one-line width, but
 * minimumSizeHint asks for none, so a layout can narrow the line freely.
 */
#include "info_line_label.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>

InfoLineLabel::InfoLineLabel(QWidget* parent) : QLabel(parent) {
    // With an ignored horizontal policy the layout sets the width whatever the hint, so a long
    // text never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The line cannot be selected as it is drawn cut; the whole text can still be copied.
    auto* copy = new QAction(QStringLiteral("Copy"), this);
    // The whole text() goes to the clipboard, not the cut line that is shown.
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(text()); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString InfoLineLabel::oneLine(const QString& text) {
    // Each run of CR or LF, with the whitespace around it, becomes one separator, so "a \r\n\r\n
    // b" gives "a | b". Trimming first keeps a leading or trailing break from turning into a
    // separator.
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = text.trimmed();
    line.replace(lineBreaks, QStringLiteral(" | "));
    return line;
}

QString InfoLineLabel::shownText() const {
    return fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, contentsRect().width());
}

bool InfoLineLabel::isElided() const {
    return shownText() != oneLine(text());
}

QSize InfoLineLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(oneLine(text())) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize InfoLineLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void InfoLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

bool InfoLineLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Only a cut line gets a tooltip. Returning true in both cases keeps the base class from
        // showing a tooltip of its own.
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
