// The viewer and its zoom panel: scale arithmetic, fitting, keys, the short and expanded panel,
// showing and hiding it, dragging it, pinch zoom, scrolling and panning.
#include "window_fixture.h"

#include "double_track_bar.h"
#include "image_view.h"
#include "zoom_math.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// A mouse move over a widget, with the buttons held, as the window system would send it.
void moveMouse(QWidget* widget, QPoint position, Qt::MouseButtons held) {
    // A move changes no button, so the button argument is NoButton and only the held buttons are
    // given.
    QMouseEvent event(QEvent::MouseMove, QPointF(position), widget->mapToGlobal(QPointF(position)),
                      Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class ViewerTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A 1200 x 900 picture is larger than the viewport at scale 1, which the scrolling test
        // relies on.
        openTestPicture(1200, 900);
    }
    double scale() const { return window->OutputImageViewer->bitmapScale(); }
};

TEST_F(ViewerTest, OpenShowsThePictureFittedAndCentred) {
    const ImageView* view = window->OutputImageViewer;
    EXPECT_TRUE(view->isFitted());
    const QSizeF shown = view->shownSize();
    const QSize available = view->viewport()->size();
    // The shown size must fit within the viewport, with half a pixel allowed for rounding, and be
    // within a pixel of it on at least one side. Zero scroll range confirms nothing is cut off.
    EXPECT_LE(shown.width(), available.width() + 0.5);
    EXPECT_LE(shown.height(), available.height() + 0.5);
    EXPECT_TRUE(std::abs(shown.width() - available.width()) < 1 ||
                std::abs(shown.height() - available.height()) < 1);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
}

TEST_F(ViewerTest, ZoomButtonsMultiplyAndDivideByTheFactor) {
    window->OriginalSizeSpeedButton->click();
    EXPECT_DOUBLE_EQ(scale(), 1.0);
    // The factor is 1.3: in gives 1.3, in again 1.69, then out twice returns to 1.0, only near
    // because division is not exact.
    window->ZoomInSpeedButton->click();
    EXPECT_DOUBLE_EQ(scale(), 1.3);
    window->ZoomInSpeedButton->click();
    window->ZoomOutSpeedButton->click();
    window->ZoomOutSpeedButton->click();
    EXPECT_NEAR(scale(), 1.0, 1e-12);
    window->FitViewSpeedButton->click();
    EXPECT_TRUE(window->OutputImageViewer->isFitted());
}

TEST_F(ViewerTest, TrackBarSetsTheFactorRoundedToTwoDecimals) {
    // Expanding the panel shows the track bar that sets the factor.
    window->MoreLessCornerButton->click();
    const struct {
        double value;
        const char* shown;
    } positions[] = {{2.0, "2"}, {1.35, "1.35"}, {1.05, "1.05"}, {1.0, "1"}, {1.3, "1.3"}};
    for (const auto& position : positions) {
        window->ZoomTrackBar->setDoubleValue(position.value);
        EXPECT_DOUBLE_EQ(window->ZoomFactor, position.value);
        EXPECT_EQ(window->ZoomEdit->text(), QLatin1String(position.shown));
    }
    // Factor 2 set on the track bar is then used by the zoom buttons: one step in from scale 1
    // gives 2.
    window->ZoomTrackBar->setDoubleValue(2.0);
    window->OriginalSizeSpeedButton->click();
    window->ZoomInSpeedButton->click();
    EXPECT_DOUBLE_EQ(scale(), 2.0);
}

TEST_F(ViewerTest, KeysZoomFitAndShowOriginalSize) {
    // The image tab is brought forward so the view can receive the key clicks.
    window->SulcaraTabControl->setCurrentWidget(window->TabItemImage);
    QWidget* view = window->OutputImageViewer;
    // Key 1 gives original size, + and - zoom by the factor, and 0 fits the picture to the view.
    QTest::keyClick(view, Qt::Key_1);
    EXPECT_DOUBLE_EQ(scale(), 1.0);
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(scale(), 1.3);
    QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_NEAR(scale(), 1.0, 1e-12);
    QTest::keyClick(view, Qt::Key_0);
    EXPECT_TRUE(window->OutputImageViewer->isFitted());
}

TEST_F(ViewerTest, MoreAndLessExpandAndShortenThePanel) {
    window->MoreLessCornerButton->click();
    EXPECT_EQ(window->ZoomPanelExpanded, 1);
    // The expanded panel is 220 high and the short one 130. In both, the corner button sits
    // exactly at the panel's bottom-right corner.
    EXPECT_EQ(window->ZoomPanel->height(), 220);
    EXPECT_EQ(window->MoreLessCornerButton->text(), QStringLiteral("Less"));
    for (const QWidget* control :
         {static_cast<QWidget*>(window->ZoomLabel), static_cast<QWidget*>(window->ZoomTrackBar),
          static_cast<QWidget*>(window->ZoomEdit)}) {
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_EQ(window->MoreLessCornerButton->geometry().bottomRight(),
              window->ZoomPanel->rect().bottomRight());

    window->MoreLessCornerButton->click();
    EXPECT_EQ(window->ZoomPanelExpanded, 0);
    EXPECT_EQ(window->ZoomPanel->height(), 130);
    EXPECT_EQ(window->MoreLessCornerButton->text(), QStringLiteral("More"));
    EXPECT_TRUE(window->ZoomTrackBar->isHidden());
    EXPECT_EQ(window->MoreLessCornerButton->geometry().bottomRight(),
              window->ZoomPanel->rect().bottomRight());
}

TEST_F(ViewerTest, CheckBoxAndMenuItemShowAndHideThePanelIndependently) {
    window->ZoomToolBarCheckBox->setChecked(false);
    EXPECT_TRUE(window->ZoomPanel->isHidden());
    EXPECT_FALSE(window->ZoomPanelShown);
    // Hiding the panel from the check box leaves the menu item checked; the menu item toggles its
    // own check state and the panel's visibility.
    EXPECT_TRUE(window->MenuZoomToolbar->isChecked());
    window->MenuZoomToolbar->trigger();
    EXPECT_FALSE(window->MenuZoomToolbar->isChecked());
    EXPECT_TRUE(window->ZoomPanel->isHidden());
    window->MenuZoomToolbar->trigger();
    EXPECT_FALSE(window->ZoomPanel->isHidden());
    EXPECT_TRUE(window->ZoomPanelShown);
}

TEST_F(ViewerTest, PanelFollowsTheMouseWhileTheLeftButtonIsHeld) {
    QFrame* panel = window->ZoomPanel;
    panel->move(100, 100);
    // The first held move only records where the panel was grabbed. The next move, 20 right and 15
    // down, moves the panel from (100, 100) to (120, 115).
    moveMouse(panel, QPoint(150, 20), Qt::LeftButton); // grabs the panel at (150, 20)
    EXPECT_EQ(panel->pos(), QPoint(100, 100));
    moveMouse(panel, QPoint(170, 35), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(120, 115));
    moveMouse(panel, QPoint(150, 20), Qt::NoButton); // released: moving no longer drags
    EXPECT_FALSE(window->panelDrag.dragging);
    moveMouse(panel, QPoint(100, 60), Qt::NoButton);
    EXPECT_EQ(panel->pos(), QPoint(120, 115));
}

TEST_F(ViewerTest, PanelCannotBeDraggedOutOfTheTab) {
    QFrame* panel = window->ZoomPanel;
    moveMouse(panel, QPoint(10, 10), Qt::LeftButton);
    // The drag is clamped to the tab: far up-left stops at (0, 0), and far down-right stops with
    // the panel's last pixel on the tab's last pixel.
    moveMouse(panel, QPoint(-5000, -5000), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    moveMouse(panel, QPoint(10, 10), Qt::NoButton);
    moveMouse(panel, QPoint(10, 10), Qt::LeftButton);
    moveMouse(panel, QPoint(5000, 5000), Qt::LeftButton);
    const QWidget* tab = window->TabItemImage;
    EXPECT_EQ(panel->geometry().bottomRight(), QPoint(tab->width() - 1, tab->height() - 1));
}

TEST_F(ViewerTest, PinchOverTheViewScalesByTheSpreadOfTheFingers) {
    window->OriginalSizeSpeedButton->click();
    ImageView* view = window->OutputImageViewer;
    const QPoint overView = view->mapToGlobal(view->rect().center());
    const double width = view->viewWidthInPixels();
    // The first two flags mark an event as the gesture's first or last; those events only record
    // the finger distance. A change of distance from 100 to 110 widens the view by 10 pixels, so
    // the scale becomes (width + 10) / width.
    window->OutputImageViewerGesture({true, false, overView, 100});
    EXPECT_DOUBLE_EQ(scale(), 1.0); // the first event only records the distance
    EXPECT_EQ(window->GestureLastDistance, 100);
    window->OutputImageViewerGesture({false, false, overView, 110});
    EXPECT_DOUBLE_EQ(scale(), (width + 10) / width);
    // The status shows the new zoom in the locale's format with up to 15 significant digits.
    EXPECT_EQ(window->StatusLabel->text(), QStringLiteral("Zoom = ") + QLocale().toString(scale(), 'g', 15));
    window->OutputImageViewerGesture({false, true, overView, 150});
    EXPECT_DOUBLE_EQ(scale(), (width + 10) / width); // nor does the last
    EXPECT_EQ(window->GestureLastDistance, 150);

    const QPoint overPanel = window->ZoomPanel->mapToGlobal(QPoint(5, 45));
    // Over the panel the scale stays unchanged, but the distance is still recorded, so a later
    // pinch over the view starts from 300.
    window->OutputImageViewerGesture({false, false, overPanel, 300});
    EXPECT_DOUBLE_EQ(scale(), (width + 10) / width);
    EXPECT_EQ(window->GestureLastDistance, 300);
}

TEST_F(ViewerTest, LargePicturesScrollAndPanWithTheMouse) {
    window->SulcaraTabControl->setCurrentWidget(window->TabItemImage);
    window->OriginalSizeSpeedButton->click();
    ImageView* view = window->OutputImageViewer;
    QScrollBar* horizontal = view->horizontalScrollBar();
    QScrollBar* vertical = view->verticalScrollBar();
    ASSERT_GT(horizontal->maximum(), 0);
    ASSERT_GT(vertical->maximum(), 0);
    // Zooming keeps the middle of the picture in the middle of the view.
    EXPECT_NEAR(horizontal->value(), horizontal->maximum() / 2.0, 2);
    const int startX = horizontal->value();
    const int startY = vertical->value();
    QWidget* surface = view->viewport();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    // Dragging 30 left and 40 up moves the scroll positions 30 and 40 forward, so the picture
    // follows the mouse.
    moveMouse(surface, QPoint(170, 160), Qt::LeftButton);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(170, 160));
    EXPECT_EQ(horizontal->value(), startX + 30);
    EXPECT_EQ(vertical->value(), startY + 40);
}

TEST(ZoomMath, PinchRuleAndBestFit) {
    // The rule is scale * (width + change in distance) / width: 1.0 * 510 / 500 = 1.02, and
    // shrinking by 10 gives 2.0 * 490 / 500.
    EXPECT_NEAR(zoom::pinchScale(1.0, 500, 100, 110), 1.02, 1e-12);
    EXPECT_NEAR(zoom::pinchScale(2.0, 500, 110, 100), 2.0 * 490 / 500, 1e-12);
    // The fit is the smaller ratio of available to picture size: min(400/800, 500/750) = 0.5, and
    // min(400/100, 300/100) = 3.
    EXPECT_DOUBLE_EQ(zoom::bestFitScale(QSizeF(800, 750), QSizeF(400, 500)), 0.5);
    EXPECT_DOUBLE_EQ(zoom::bestFitScale(QSizeF(100, 100), QSizeF(400, 300)), 3.0);
    // 1.0 + 7 * 0.05 is not exactly 1.35 in floating point, and rounding to two decimals must
    // still give 1.35.
    EXPECT_DOUBLE_EQ(zoom::roundedZoomFactor(1.0 + 7 * 0.05), 1.35);
    EXPECT_DOUBLE_EQ(zoom::roundedZoomFactor(1.125), 1.12); // halves go to the even neighbour
    // Out-of-range scales, very large or zero, are clamped to the limits.
    EXPECT_DOUBLE_EQ(zoom::clampedScale(1e9), zoom::kMaxScale);
    EXPECT_DOUBLE_EQ(zoom::clampedScale(0), zoom::kMinScale);
}

// The same drag through the window system's event path: press on the panel's background, move,
// release.  The first move, not the press, picks the grab point.
TEST_F(ViewerTest, PanelDragsThroughRealMouseEvents) {
    window->SulcaraTabControl->setCurrentWidget(window->TabItemImage);
    QFrame* panel = window->ZoomPanel;
    panel->move(100, 100);
    const QPoint press(150, 48); // between the button rows
    // The press has to land on empty background, so the panel itself gets it and not one of its
    // buttons.
    ASSERT_EQ(panel->childAt(press), nullptr);
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, press);
    // The first move, at press + (10, 5), only sets the grab point. The move to press + (35, 17)
    // is 25 and 12 further, which puts the panel at (125, 112).
    QTest::mouseMove(panel, press + QPoint(10, 5));
    EXPECT_EQ(panel->pos(), QPoint(100, 100));
    QTest::mouseMove(panel, press + QPoint(35, 17));
    EXPECT_EQ(panel->pos(), QPoint(125, 112));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, press + QPoint(10, 5));
    // After the release, moving with no button held leaves the panel where it is.
    QTest::mouseMove(panel, press);
    EXPECT_EQ(panel->pos(), QPoint(125, 112));
}
