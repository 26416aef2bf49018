/*
 * Paints its pixmap as large as fits the widget with its proportions kept, smoothed and centred
 * with even margins. A null pixmap paints nothing.
 */
#include "picture_box.h"

#include <QPainter>

PictureBox::PictureBox(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    // For example, a 200×100 picture in a 300×300 box is drawn 300×150 at (0,75).
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.drawPixmap(target, picture_);
}
