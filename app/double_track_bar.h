// A horizontal track bar over a range of real numbers moving in fixed steps (the zoom factor's
// 1 to 2 in steps of 0.05), on top of QSlider's whole-number positions.
#pragma once

#include <QSlider>

class DoubleTrackBar : public QSlider {
    Q_OBJECT
  public:
    explicit DoubleTrackBar(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum, double step);
    double minimumValue() const { return minimum_; }
    double maximumValue() const { return minimum_ + maximum() * step_; }
    double step() const { return step_; }

    double doubleValue() const;
    // Snaps to the nearest step inside the range.
    void setDoubleValue(double value);

  signals:
    void doubleValueChanged(double value);

  private:
    double minimum_ = 0;
    double step_ = 1;
};
