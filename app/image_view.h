// The scrollable picture view of the "Image" tab.  It draws its picture at a bitmap scale, where 1
// is one picture pixel per device pixel (also on a scaled screen), centres a picture smaller than
// the view, scrolls and pans a larger one, and reports zoom keys and pinch gestures to its owner.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>

// One event of a two-finger zoom, as the window's gesture handler sees it.
struct ViewerGesture {
    bool begins = false;   // the gesture's first event
    bool ends = false;     // its last event
    QPoint globalLocation; // where the fingers are, in screen coordinates
    double distance = 0;   // the spread of the fingers, in pixels
};

class ImageView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    double bitmapScale() const { return scale_; }
    // Changes the scale, keeping the picture point at the centre of the view where it was.
    void setBitmapScale(double scale);
    // The largest scale at which the whole picture is visible; the view then keeps the picture
    // fitted when it is resized, until the scale is changed by other means.
    void bestFit();
    bool isFitted() const { return fitted_; }

    // The picture's size on screen, in the view's own (logical) pixels.
    QSizeF shownSize() const;
    // The width of the visible area in device pixels: the reference size of the pinch rule.
    double viewWidthInPixels() const;

  signals:
    void zoomInRequested();
    void zoomOutRequested();
    void fitRequested();
    void originalSizeRequested();
    void gesture(const ViewerGesture& event);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    double devicePixelRatioOfView() const;
    QSize contentSize() const;
    QPointF contentOrigin() const; // top-left of the picture in viewport coordinates
    void updateScrollBars();
    void updateCursor();
    void scrollToCentre(QPointF picturePoint);
    QPointF pictureCentre() const; // picture point at the centre of the viewport
    const QImage& scaledPicture() const;
    bool handleGestureEvent(QEvent* event);

    QImage picture_;
    double scale_ = 1.0;
    bool fitted_ = false;
    bool panning_ = false;
    QPoint panLast_;
    double nativeGestureScale_ = 1.0;

    // The picture smoothly reduced for the current scale (only below scale 1).
    mutable QImage reduced_;
    mutable double reducedScale_ = 0;
};
