// The information line under the viewer: one line whatever the text, cut with an ellipsis at the
// window's edge, the whole text in a tooltip when cut.  text() keeps the whole text; the line never
// asks for more width than it has.
#pragma once

#include <QLabel>

class InfoLineLabel : public QLabel {
    Q_OBJECT
  public:
    explicit InfoLineLabel(QWidget* parent = nullptr);

    // Line breaks become separators, so that a multi-line comment reads as one line.
    static QString oneLine(const QString& text);
    // What the line shows at its present width.
    QString shownText() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
