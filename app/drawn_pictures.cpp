/*
 * Draws the program's small icons and pictures in code rather than loading image files. Each icon
 * goes through drawIcon, which hands a callback a 16-by-16 drawing space on a transparent 64-by-64
 * pixmap, with a dark, round-capped pen already set. The pixmap's device pixel ratio of 4 makes it
 * show at 16 logical pixels. The logo and eye pictures are painted directly at their own fixed
 * pixel sizes.
 */
#include "drawn_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace drawn {

namespace {

constexpr int kIconSize = 16;
constexpr int kIconScale = 4; // drawn at 64 x 64 so the icon stays crisp on scaled screens

QIcon drawIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kIconSize * kIconScale, kIconSize * kIconScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scale 4 here and a device pixel ratio of 4 below belong together: a point drawn at (10, 10)
    // lands on pixel (40, 40), and the 64-pixel pixmap then shows as 16 logical pixels.
    painter.scale(kIconScale, kIconScale);
    painter.setPen(QPen(QColor(40, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(painter);
    // The painter is ended before the pixmap's pixel ratio is changed and the pixmap is returned.
    painter.end();
    pixmap.setDevicePixelRatio(kIconScale);
    return QIcon(pixmap);
}

void drawMagnifier(QPainter& painter) {
    // The lens is centred at (6.5, 6.5) with radius 5. The handle starts about 5.2 from the
    // centre, just outside the rim, and runs to the lower right.
    painter.drawEllipse(QPointF(6.5, 6.5), 5, 5);
    painter.drawLine(QPointF(10.2, 10.2), QPointF(14.5, 14.5));
}

} // namespace

QIcon zoomInIcon() {
    return drawIcon([](QPainter& painter) {
        drawMagnifier(painter);
        // A horizontal and a vertical bar crossing at the lens centre make the plus; zoomOutIcon
        // keeps only the horizontal one.
        painter.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
        painter.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
    });
}

QIcon zoomOutIcon() {
    return drawIcon([](QPainter& painter) {
        drawMagnifier(painter);
        painter.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
    });
}

QIcon fitViewIcon() {
    return drawIcon([](QPainter& painter) {
        painter.drawRect(QRectF(1.5, 3.5, 13, 9));
        painter.drawLine(QPointF(4, 8), QPointF(12, 8));
        // The two arrowheads point outwards at both ends of the middle line, with their tips at x
        // 4 and x 12.
        painter.drawPolyline(QPolygonF({{5.5, 6.5}, {4, 8}, {5.5, 9.5}}));
        painter.drawPolyline(QPolygonF({{10.5, 6.5}, {12, 8}, {10.5, 9.5}}));
    });
}

QIcon originalSizeIcon() {
    return drawIcon([](QPainter& painter) {
        QFont font = painter.font();
        // 8-pixel bold text keeps "1:1" inside the 14-by-11 frame.
        font.setPixelSize(8);
        font.setBold(true);
        painter.setFont(font);
        painter.drawRect(QRectF(1, 2.5, 14, 11));
        painter.drawText(QRectF(1, 2.5, 14, 11), Qt::AlignCenter, QStringLiteral("1:1"));
    });
}

QIcon folderIcon() {
    return drawIcon([](QPainter& painter) {
        // The brush fills the closed folder outline. The tab is the raised edge from x 1.5 to 6,
        // before the step down at 7.5.
        painter.setBrush(QColor(240, 200, 90));
        QPainterPath path;
        path.moveTo(1.5, 4);
        path.lineTo(6, 4);
        path.lineTo(7.5, 5.5);
        path.lineTo(14.5, 5.5);
        path.lineTo(14.5, 13);
        path.lineTo(1.5, 13);
        path.closeSubpath();
        painter.drawPath(path);
    });
}

QPixmap companyLogo() {
    // A fixed 200-by-69 pixmap; the rounded panel leaves a 2-pixel transparent margin on every
    // side.
    QPixmap pixmap(200, 69);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 70, 130));
    painter.drawRoundedRect(QRectF(2, 2, 196, 65), 10, 10);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(2, 2, 196, 65), Qt::AlignCenter, QStringLiteral("Veltrano"));
    return pixmap;
}

QPixmap eyePicture() {
    QPixmap pixmap(180, 120);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath lids;
    lids.moveTo(10, 60);
    // Two quadratic curves between (10, 60) and (170, 60) form the upper and lower lids; their
    // control points at y −10 and 130 set how wide open the eye is.
    lids.quadTo(90, -10, 170, 60);
    lids.quadTo(90, 130, 10, 60);
    painter.setPen(QPen(QColor(30, 30, 30), 5));
    painter.setBrush(Qt::white);
    painter.drawPath(lids);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 110, 170));
    painter.drawEllipse(QPointF(90, 60), 30, 30);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(90, 60), 13, 13);
    painter.setBrush(Qt::white);
    // A small white spot up and to the right of the pupil's centre serves as a highlight.
    painter.drawEllipse(QPointF(98, 52), 5, 5);
    return pixmap;
}

} // namespace drawn
