// The "Image" tab's zoom commands, the floating zoom panel and its dragging, and pinch zoom.
#include "sulcara_main_form.h"

#include "double_track_bar.h"
#include "image_view.h"
#include "number_text.h"
#include "zoom_math.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kShortPanelHeight = 130;
constexpr int kExpandedPanelHeight = 220;
} // namespace

// The panel buttons and the view's own key and mouse requests reach the same handlers, so zooming
// behaves the same whichever way it is asked for.
void TSulcaraMainForm::connectViewerCommands() {
    connect(ZoomInSpeedButton, &QToolButton::clicked, this, &TSulcaraMainForm::ZoomInSpeedButtonClick);
    connect(ZoomOutSpeedButton, &QToolButton::clicked, this, &TSulcaraMainForm::ZoomOutSpeedButtonClick);
    connect(FitViewSpeedButton, &QToolButton::clicked, this, &TSulcaraMainForm::FitViewSpeedButtonClick);
    connect(OriginalSizeSpeedButton, &QToolButton::clicked, this,
            &TSulcaraMainForm::OriginalSizeSpeedButtonClick);
    connect(ZoomTrackBar, &DoubleTrackBar::doubleValueChanged, this, &TSulcaraMainForm::ZoomTrackBarChange);
    connect(ZoomEdit, &QLineEdit::returnPressed, this, &TSulcaraMainForm::ZoomEditKeyDown);
    connect(MoreLessCornerButton, &QToolButton::clicked, this, &TSulcaraMainForm::MoreLessCornerButtonClick);
    connect(ZoomToolBarCheckBox, &QCheckBox::toggled, this, &TSulcaraMainForm::ZoomToolBarCheckBoxChange);
    connect(PreviousImageSpeedButton, &QToolButton::clicked, this,
            &TSulcaraMainForm::PreviousImageSpeedButtonClick);
    connect(NextImageSpeedButton, &QToolButton::clicked, this, &TSulcaraMainForm::NextImageSpeedButtonClick);

    connect(OutputImageViewer, &ImageView::zoomInRequested, this, &TSulcaraMainForm::ZoomInSpeedButtonClick);
    connect(OutputImageViewer, &ImageView::zoomOutRequested, this,
            &TSulcaraMainForm::ZoomOutSpeedButtonClick);
    connect(OutputImageViewer, &ImageView::fitRequested, this, &TSulcaraMainForm::FitViewSpeedButtonClick);
    connect(OutputImageViewer, &ImageView::originalSizeRequested, this,
            &TSulcaraMainForm::OriginalSizeSpeedButtonClick);
    connect(OutputImageViewer, &ImageView::gesture, this, &TSulcaraMainForm::OutputImageViewerGesture);
    // The view takes the keyboard whenever its tab comes up, so + - 0 1 work at once.
    connect(SulcaraTabControl, &QTabWidget::currentChanged, this, [this] {
        if (SulcaraTabControl->currentWidget() == TabItemImage) OutputImageViewer->setFocus();
    });
}

void TSulcaraMainForm::setBitmapScale(double scale) {
    OutputImageViewer->setBitmapScale(scale);
}

void TSulcaraMainForm::ImageFitView() {
    OutputImageViewer->bestFit();
}

void TSulcaraMainForm::ZoomInSpeedButtonClick() {
    // Zooming in multiplies the current scale by the factor and zooming out divides by it, so the
    // two undo each other: with factor 1.25, a scale of 2 becomes 2.5 and then 2 again.
    setBitmapScale(OutputImageViewer->bitmapScale() * ZoomFactor);
}

void TSulcaraMainForm::ZoomOutSpeedButtonClick() {
    setBitmapScale(OutputImageViewer->bitmapScale() / ZoomFactor);
}

void TSulcaraMainForm::FitViewSpeedButtonClick() {
    ImageFitView();
}

void TSulcaraMainForm::OriginalSizeSpeedButtonClick() {
    setBitmapScale(1.0);
}

void TSulcaraMainForm::ZoomTrackBarChange() {
    // The track bar value is rounded to two decimals before it becomes the factor (1.234 gives
    // 1.23), and the edit shows that rounded value.
    ZoomFactor = zoom::roundedZoomFactor(ZoomTrackBar->doubleValue());
    ZoomEdit->setText(floatText(ZoomFactor));
}

// The edit is disabled and only shows the factor; were it enabled, Return would take its value.
void TSulcaraMainForm::ZoomEditKeyDown() {
    bool ok = false;
    // The text is read in the current locale, so the locale's decimal separator is expected. Zero,
    // negative or unreadable text leaves the factor as it was.
    const double typed = QLocale().toDouble(ZoomEdit->text(), &ok);
    if (ok && typed > 0) ZoomFactor = typed;
}

void TSulcaraMainForm::MoreLessCornerButtonClick() {
    // Any nonzero value counts as expanded, and the toggle always stores 0 or 1.
    const bool expand = ZoomPanelExpanded == 0;
    ZoomPanelExpanded = expand ? 1 : 0;
    ZoomPanel->resize(ZoomPanel->width(), expand ? kExpandedPanelHeight : kShortPanelHeight);
    for (QWidget* control : std::initializer_list<QWidget*>{ZoomLabel, ZoomTrackBar, ZoomEdit}) {
        control->setVisible(expand);
    }
    MoreLessCornerButton->setText(expand ? QStringLiteral("Less") : QStringLiteral("More"));
    // Growing the panel can push its bottom edge past the tab, so it is pulled back in.
    keepFloatingPanelInView(ZoomPanel);
}

void TSulcaraMainForm::ZoomToolBarCheckBoxChange() {
    ZoomPanel->setVisible(ZoomToolBarCheckBox->isChecked());
    // isHidden is used rather than isVisible, so the flag follows the request even while the tab
    // holding the panel is not on screen.
    ZoomPanelShown = !ZoomPanel->isHidden();
}

void TSulcaraMainForm::MenuZoomToolbarClick() {
    ZoomPanel->setVisible(MenuZoomToolbar->isChecked());
    ZoomPanelShown = !ZoomPanel->isHidden();
}

// ---- Dragging the floating panels ----

void TSulcaraMainForm::ZoomPanelMouseMove(Qt::MouseButtons buttons, QPointF position) {
    // Both panels share one drag state, which is told whether the left button is held. The panel
    // moves only when it yields an offset.
    if (const auto by = panelDrag.move(buttons.testFlag(Qt::LeftButton), position))
        moveFloatingPanel(ZoomPanel, *by);
}

void TSulcaraMainForm::ChooseFileTypePanelMouseMove(Qt::MouseButtons buttons, QPointF position) {
    if (const auto by = panelDrag.move(buttons.testFlag(Qt::LeftButton), position)) {
        moveFloatingPanel(ChooseFileTypePanel, *by);
    }
}

void TSulcaraMainForm::moveFloatingPanel(QWidget* panel, QPointF by) {
    // toPoint rounds the offset to whole pixels.
    panel->move(panel->pos() + by.toPoint());
    keepFloatingPanelInView(panel);
}

// A panel dragged or left outside the tab could not be reached again: it stays within the tab.
void TSulcaraMainForm::keepFloatingPanelInView(QWidget* panel) {
    const QWidget* area = panel->parentWidget();
    // A missing or hidden parent gives no size to clamp to, so the panel stays where it is.
    if (area == nullptr || !area->isVisible()) return;
    // std::max keeps the upper bound at 0 or more, so a panel larger than the tab is pinned at 0
    // and clamp never gets a high end below its low end. For example, with a tab 500 wide and a
    // panel 200 wide, x 450 becomes 300.
    const int x = std::clamp(panel->x(), 0, std::max(0, area->width() - panel->width()));
    const int y = std::clamp(panel->y(), 0, std::max(0, area->height() - panel->height()));
    if (QPoint(x, y) != panel->pos()) panel->move(x, y);
}

// ---- Pinch zoom ----

void TSulcaraMainForm::OutputImageViewerGesture(const ViewerGesture& event) {
    // The first and last events of a gesture only record the distance. Scaling happens on the
    // events in between, each by the change since the previous event.
    if (!event.begins && !event.ends) {
        // Only a pinch whose point lies over the view or one of its children zooms, so pinching
        // over a floating panel leaves the picture alone.
        const QWidget* under = QApplication::widgetAt(event.globalLocation);
        const bool overViewer =
            under != nullptr && (under == OutputImageViewer || OutputImageViewer->isAncestorOf(under));
        if (overViewer) {
            // For example, with a view 800 pixels wide, a scale of 1, and a distance going from
            // 100 to 140: (800 + 40) / 800 * 1 = 1.05.
            const double scale =
                zoom::pinchScale(OutputImageViewer->bitmapScale(), OutputImageViewer->viewWidthInPixels(),
                                 GestureLastDistance, event.distance);
            setBitmapScale(scale);
            StatusLabel->setText(QStringLiteral("Zoom = ") +
                                 QLocale().toString(OutputImageViewer->bitmapScale(), 'g', 15));
        }
    }
    // The distance is stored on every event, including the start, the end and events away from the
    // view, so the next step always measures from the latest position.
    GestureLastDistance = static_cast<int>(std::lround(event.distance));
}
