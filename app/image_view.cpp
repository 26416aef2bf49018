/*
 * Shows one QImage in a scroll area at scale_, the number of device pixels per picture pixel, so
 * its logical size is the picture size times scale_ divided by the device pixel ratio. Scroll bar
 * ranges come from that size against the viewport; a picture smaller than the view is centred
 * instead. Reductions are smoothed once per scale and cached in reduced_, while enlargements draw
 * only the visible part with sharp pixels. Dragging pans through the scroll bars. Keys, Ctrl with
 * the wheel, and pinches only emit signals, which leaves the zoom steps to the receiver. After the
 * picture or scale changes, updateScrollBars runs before updateCursor, which reads the new ranges.
 */
#include "image_view.h"

#include "zoom_math.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {
// Pixels moved by one arrow or wheel step of either scroll bar.
constexpr int kScrollStep = 20;
} // namespace

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    viewport()->grabGesture(Qt::PinchGesture);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->setSingleStep(kScrollStep);
}

void ImageView::setPicture(const QImage& picture) {
    picture_ = picture;
    // Clearing the cache makes scaledPicture rebuild for the new picture, even at an unchanged
    // scale.
    reduced_ = QImage();
    reducedScale_ = 0;
    updateScrollBars();
    updateCursor();
    viewport()->update();
}

double ImageView::devicePixelRatioOfView() const {
    // Never below 1, so a reported ratio under 1 cannot enlarge shown sizes.
    return std::max(1.0, viewport()->devicePixelRatioF());
}

QSizeF ImageView::shownSize() const {
    // Example: a 1000-pixel-wide picture at scale 1 on a ratio-2 screen is 500 logical pixels
    // wide.
    const double logicalPerPicturePixel = scale_ / devicePixelRatioOfView();
    return QSizeF(picture_.width() * logicalPerPicturePixel, picture_.height() * logicalPerPicturePixel);
}

double ImageView::viewWidthInPixels() const {
    return viewport()->width() * devicePixelRatioOfView();
}

QSize ImageView::contentSize() const {
    // The small tolerance keeps a fitted picture from asking for a scroll bar over rounding.
    const QSizeF shown = shownSize();
    // Example: 800.0004 rounds up to 800 rather than 801.
    return QSize(static_cast<int>(std::ceil(shown.width() - 1e-3)),
                 static_cast<int>(std::ceil(shown.height() - 1e-3)));
}

QPointF ImageView::contentOrigin() const {
    const QSize content = contentSize();
    const QSize view = viewport()->size();
    // Example: content 300 wide in a view 500 wide gives x = 100. floor keeps the origin on a
    // whole pixel.
    const double x = content.width() < view.width() ? (view.width() - content.width()) / 2.0
                                                    : -horizontalScrollBar()->value();
    const double y = content.height() < view.height() ? (view.height() - content.height()) / 2.0
                                                      : -verticalScrollBar()->value();
    return QPointF(std::floor(x), std::floor(y));
}

void ImageView::updateScrollBars() {
    const QSize content = contentSize();
    const QSize view = viewport()->size();
    // The range is the overflow, and the page step is the view, so the handle's length follows the
    // visible share.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void ImageView::updateCursor() {
    // The hand cursors appear only when there is something to drag.
    const bool scrollable = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    if (panning_)
        viewport()->setCursor(Qt::ClosedHandCursor);
    else if (scrollable)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

QPointF ImageView::pictureCentre() const {
    const double logicalPerPicturePixel = scale_ / devicePixelRatioOfView();
    const QPointF centre = QPointF(viewport()->width(), viewport()->height()) / 2.0;
    // The picture point now at the view's centre. setBitmapScale takes it before the scale changes
    // and scrollToCentre brings it back, so zooming keeps the middle in place.
    return (centre - contentOrigin()) / logicalPerPicturePixel;
}

void ImageView::scrollToCentre(QPointF picturePoint) {
    const double logicalPerPicturePixel = scale_ / devicePixelRatioOfView();
    const QPointF onContent = picturePoint * logicalPerPicturePixel;
    // QScrollBar::setValue clamps to its range, so near the picture's edges the point stays
    // off-centre.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(onContent.x() - viewport()->width() / 2.0)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(onContent.y() - viewport()->height() / 2.0)));
}

void ImageView::setBitmapScale(double scale) {
    const QPointF centre = pictureCentre();
    // Clearing fitted_ stops resizeEvent from refitting over a chosen scale.
    scale_ = zoom::clampedScale(scale);
    fitted_ = false;
    updateScrollBars();
    scrollToCentre(centre);
    updateCursor();
    viewport()->update();
}

void ImageView::bestFit() {
    const double ratio = devicePixelRatioOfView();
    // maximumViewportSize is the room without scroll bars, turned into device pixels because
    // scale_ counts those.
    const QSizeF available = QSizeF(maximumViewportSize()) * ratio;
    scale_ = zoom::clampedScale(zoom::bestFitScale(QSizeF(picture_.size()), available));
    fitted_ = true;
    updateScrollBars();
    updateCursor();
    viewport()->update();
}

const QImage& ImageView::scaledPicture() const {
    // At 1 or above the full picture is used and nothing is cached.
    if (scale_ >= 1.0) return picture_;
    // Rebuilt only when the scale changes or the cache was cleared. Example: 4000×3000 at 0.25
    // gives 1000×750; max(1, …) keeps tiny scales from a zero size.
    if (reducedScale_ != scale_ || reduced_.isNull()) {
        const QSize size(std::max(1, static_cast<int>(std::lround(picture_.width() * scale_))),
                         std::max(1, static_cast<int>(std::lround(picture_.height() * scale_))));
        reduced_ = picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        reducedScale_ = scale_;
    }
    return reduced_;
}

void ImageView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(viewport());
    const QRectF target(contentOrigin(), shownSize());
    if (scale_ < 1.0) {
        // Reduced once per scale with smoothing, then drawn pixel for pixel.
        QImage reduced = scaledPicture();
        // With this ratio the reduced image is drawn at shownSize in logical units, one image
        // pixel to each device pixel.
        reduced.setDevicePixelRatio(devicePixelRatioOfView());
        painter.drawImage(target.topLeft(), reduced);
        return;
    }
    // Enlarged pictures keep their pixels sharp; only the visible part is drawn.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty()) return;
    const double logicalPerPicturePixel = scale_ / devicePixelRatioOfView();
    // The source rectangle is in picture pixels. Example: at scale 4 on ratio 1, a visible area
    // starting 100 logical pixels into the target starts at picture x 25.
    const QRectF source((visible.topLeft() - target.topLeft()) / logicalPerPicturePixel,
                        visible.size() / logicalPerPicturePixel);
    painter.drawImage(visible, picture_, source);
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A fitted picture is refitted, so it stays fitted as the window changes size.
    if (fitted_)
        bestFit();
    else
        updateScrollBars();
    updateCursor();
}

void ImageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    // Key_Equal lets the unshifted "=" key zoom in as well.
    case Qt::Key_Equal:
        emit zoomInRequested();
        return;
    case Qt::Key_Minus:
        emit zoomOutRequested();
        return;
    case Qt::Key_0:
        emit fitRequested();
        return;
    case Qt::Key_1:
        emit originalSizeRequested();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        panning_ = true;
        panLast_ = event->position().toPoint();
        updateCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!panning_) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint position = event->position().toPoint();
    const QPoint moved = position - panLast_;
    panLast_ = position;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && panning_) {
        panning_ = false;
        updateCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ImageView::wheelEvent(QWheelEvent* event) {
    // Ctrl with the wheel zooms like the zoom buttons; the plain wheel scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
        // Only the sign counts: each wheel event gives one zoom step, whatever its size.
        const int steps = event->angleDelta().y();
        if (steps > 0)
            emit zoomInRequested();
        else if (steps < 0)
            emit zoomOutRequested();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool ImageView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Gesture || event->type() == QEvent::NativeGesture) {
        // Gestures that are not handled go on to the base class.
        if (handleGestureEvent(event)) return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Qt reports a pinch as the ratio of the fingers' spread to their spread at the start.  The spread
// at the start is taken as one view width, so the distance handed on is that width times the ratio.
bool ImageView::handleGestureEvent(QEvent* event) {
    const double width = viewWidthInPixels();
    if (event->type() == QEvent::NativeGesture) {
        auto* native = static_cast<QNativeGestureEvent*>(event);
        ViewerGesture info;
        info.globalLocation = native->globalPosition().toPoint();
        switch (native->gestureType()) {
        case Qt::BeginNativeGesture:
            // Native zoom values are increments, multiplied together since the gesture began; for
            // example, two values of 0.1 give 1.21, and so a distance of 1.21 view widths.
            nativeGestureScale_ = 1.0;
            info.begins = true;
            break;
        case Qt::EndNativeGesture:
            info.ends = true;
            break;
        case Qt::ZoomNativeGesture:
            nativeGestureScale_ *= 1.0 + native->value();
            break;
        default:
            // Other native gesture types are not taken and go to the base class.
            return false;
        }
        info.distance = width * nativeGestureScale_;
        emit gesture(info);
        return true;
    }
    auto* gestureEvent = static_cast<QGestureEvent*>(event);
    auto* pinch = static_cast<QPinchGesture*>(gestureEvent->gesture(Qt::PinchGesture));
    if (pinch == nullptr) return false;
    ViewerGesture info;
    info.begins = pinch->state() == Qt::GestureStarted;
    // A cancelled pinch is reported as ended, so the receiver closes it the same way.
    info.ends = pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled;
    info.globalLocation = pinch->centerPoint().toPoint();
    info.distance = width * pinch->totalScaleFactor();
    gestureEvent->accept(pinch);
    emit gesture(info);
    return true;
}
