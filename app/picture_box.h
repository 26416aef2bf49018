// Shows a fixed picture scaled into the box, keeping its proportions.
#pragma once

#include <QPixmap>
#include <QWidget>

class PictureBox : public QWidget {
  public:
    explicit PictureBox(const QPixmap& picture, QWidget* parent = nullptr);
    const QPixmap& picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};
