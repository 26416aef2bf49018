// On a screen scaled by two, original size shows one picture pixel per device pixel: the picture
// takes half as many of the view's own (logical) pixels.
#include "window_fixture.h"

#include "image_view.h"

#include <QToolButton>

using HiDpiTest = WindowTest;

TEST_F(HiDpiTest, OriginalSizeIsOnePicturePixelPerDevicePixel) {
    openTestPicture(400, 300);
    const ImageView* view = window->OutputImageViewer;
    ASSERT_DOUBLE_EQ(view->viewport()->devicePixelRatioF(), 2.0);
    window->OriginalSizeSpeedButton->click();
    EXPECT_DOUBLE_EQ(view->bitmapScale(), 1.0);
    EXPECT_EQ(view->shownSize(), QSizeF(200, 150));
    EXPECT_DOUBLE_EQ(view->viewWidthInPixels(), 2.0 * view->viewport()->width());
}

TEST_F(HiDpiTest, FitUsesTheWholeViewInDevicePixels) {
    openTestPicture(4000, 100);
    const ImageView* view = window->OutputImageViewer;
    EXPECT_NEAR(view->shownSize().width(), view->maximumViewportSize().width(), 0.5);
    EXPECT_NEAR(view->bitmapScale(), 2.0 * view->maximumViewportSize().width() / 4000.0, 1e-9);
}
