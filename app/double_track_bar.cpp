/*
 * Maps real values onto QSlider's integer positions: position p stands for minimum + p·step, so 1
 * to 2 by 0.05 gives positions 0 to 20.
 */
#include "double_track_bar.h"

#include <cmath>

DoubleTrackBar::DoubleTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, [this] { emit doubleValueChanged(doubleValue()); });
}

void DoubleTrackBar::setRange(double minimum, double maximum, double step) {
    minimum_ = minimum;
    step_ = step;
    QSlider::setRange(0, static_cast<int>(std::lround((maximum - minimum) / step)));
    setSingleStep(1);
    setPageStep(2);
}

double DoubleTrackBar::doubleValue() const {
    return minimum_ + value() * step_;
}

void DoubleTrackBar::setDoubleValue(double value) {
    setValue(static_cast<int>(std::lround((value - minimum_) / step_)));
}
