// The few pictures of the window, drawn in code so the program carries no image files.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace drawn {

QIcon zoomInIcon();
QIcon zoomOutIcon();
QIcon fitViewIcon();
QIcon originalSizeIcon();
QIcon folderIcon();

QPixmap companyLogo(); // 200 x 69
QPixmap eyePicture();  // 180 x 120

} // namespace drawn
