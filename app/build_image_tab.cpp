// The "Image" tab: the picture view, the information line, and the two floating panels.
#include "sulcara_main_form.h"

#include "double_track_bar.h"
#include "drawn_pictures.h"
#include "image_view.h"
#include "info_line_label.h"
#include "widget_builders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Makes a framed, raised panel that fills its own background with the palette's Window colour, so
// the picture view beneath does not show through. The panel is a plain child of its parent and
// sits in no layout, so whoever shows it has to set its position.
QFrame* floatingPanel(QWidget* parent, const char* name) {
    auto* panel = named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);
    // Moves without a button pressed must arrive too: they end a drag.
    panel->setMouseTracking(true);
    return panel;
}

// Puts a tool button at a fixed geometry inside its parent. With auto-raise off, its border is
// drawn at all times and not only while the mouse is over it.
QToolButton* speedButton(QWidget* parent, const char* name, QRect geometry) {
    auto* button = named(new QToolButton(parent), name);
    button->setGeometry(geometry);
    button->setAutoRaise(false);
    return button;
}

// The tooltip is the only text these buttons carry, because their icons replace any label. The
// icons are shown at 16x16 inside 32x32 buttons.
QToolButton* iconButton(QWidget* parent, const char* name, QRect geometry, const QIcon& icon,
                        const QString& hint) {
    QToolButton* button = speedButton(parent, name, geometry);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    return button;
}
} // namespace

// Stacks the picture view above the information bar with no margins or spacing. Stretch 1 gives
// the view all spare height, and the bar keeps its natural height. The two floating panels are
// made afterwards as children of the same tab, outside the layout, so they lie over the view.
void TSulcaraMainForm::buildImageTab() {
    auto* layout = new QVBoxLayout(TabItemImage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    OutputImageViewer = named(new ImageView(TabItemImage), "OutputImageViewer");
    OutputImageViewer->setAcceptDrops(true);
    layout->addWidget(OutputImageViewer, 1);

    BottomStatusBar = named(new QFrame(TabItemImage), "BottomStatusBar");
    BottomStatusBar->setFrameShape(QFrame::NoFrame);
    auto* statusLayout = new QHBoxLayout(BottomStatusBar);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    // A long or multi-line comment, or pasted text, must not widen the window or the bar.
    StatusLabel = named(new InfoLineLabel(BottomStatusBar), "StatusLabel");
    // Stretch 1 lets the label take the whole width of the bar.
    statusLayout->addWidget(StatusLabel, 1);
    layout->addWidget(BottomStatusBar);

    // Qt stacks sibling widgets in the order they are created, so making the panels after the view
    // puts them on top of it.
    buildZoomPanel();
    buildSavePanel();
}

// Everything on this panel is placed at absolute positions within its 170x220 size. For example,
// the four icon buttons are each 32 wide at x 10, 50, 90 and 130, which leaves 8-pixel gaps, and
// the last one ends at x 162.
void TSulcaraMainForm::buildZoomPanel() {
    ZoomPanel = floatingPanel(TabItemImage, "ZoomPanel");
    ZoomPanel->resize(170, 220);
    PreviousImageSpeedButton = speedButton(ZoomPanel, "PreviousImageSpeedButton", QRect(0, 0, 80, 40));
    PreviousImageSpeedButton->setText(QStringLiteral("Previous"));
    NextImageSpeedButton = speedButton(ZoomPanel, "NextImageSpeedButton", QRect(88, 0, 80, 40));
    NextImageSpeedButton->setText(QStringLiteral("Next"));
    ZoomInSpeedButton = iconButton(ZoomPanel, "ZoomInSpeedButton", QRect(10, 56, 32, 32), drawn::zoomInIcon(),
                                   QStringLiteral("Zoom in"));
    ZoomOutSpeedButton = iconButton(ZoomPanel, "ZoomOutSpeedButton", QRect(50, 56, 32, 32),
                                    drawn::zoomOutIcon(), QStringLiteral("Zoom out"));
    FitViewSpeedButton = iconButton(ZoomPanel, "FitViewSpeedButton", QRect(90, 56, 32, 32),
                                    drawn::fitViewIcon(), QStringLiteral("Fit view"));
    OriginalSizeSpeedButton = iconButton(ZoomPanel, "OriginalSizeSpeedButton", QRect(130, 56, 32, 32),
                                         drawn::originalSizeIcon(), QStringLiteral("Original size"));
    ZoomCheckBox = named(new QCheckBox(QStringLiteral("Zoom selected point"), ZoomPanel), "ZoomCheckBox");
    ZoomCheckBox->move(8, 96);
    ZoomLabel = named(new QLabel(QStringLiteral("Zoom scale"), ZoomPanel), "ZoomLabel");
    ZoomLabel->setGeometry(24, 120, 130, 20);
    ZoomTrackBar = named(new DoubleTrackBar(ZoomPanel), "ZoomTrackBar");
    ZoomTrackBar->setGeometry(8, 144, 153, 20);
    ZoomTrackBar->setRange(1.0, 2.0, 0.05);
    ZoomEdit = named(new QLineEdit(ZoomPanel), "ZoomEdit");
    ZoomEdit->setGeometry(8, 176, 73, 32);
    MoreLessCornerButton = named(new QToolButton(ZoomPanel), "MoreLessCornerButton");
    MoreLessCornerButton->setText(QStringLiteral("More"));
    // The border and the pressed background are taken from palette roles, so the corner button
    // follows the current colour theme instead of using fixed colours.
    MoreLessCornerButton->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid palette(mid);"
                       " border-radius: 3px; background: palette(button); }"
                       "QToolButton:pressed { background: palette(midlight); }"));
    // At x 121 with width 49 and y 195 with height 25, the button's far corner lands at (170,
    // 220), the panel's bottom-right corner at its starting size.
    MoreLessCornerButton->setGeometry(121, 195, 49, 25);
    // Keeps the corner button at the panel's bottom-right corner in both forms of the panel.
    ZoomPanel->installEventFilter(this);
}

// Unlike the zoom panel, this panel is laid out by a grid, so its height follows its contents. The
// title and the type choice span both columns. Then come label and field rows for ppi, bitrate and
// comment, and finally the OK and Cancel buttons, pushed to the right by a stretch.
void TSulcaraMainForm::buildSavePanel() {
    ChooseFileTypePanel = floatingPanel(TabItemImage, "ChooseFileTypePanel");
    auto* grid = new QGridLayout(ChooseFileTypePanel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(6);
    ChooseFileTypeLabel =
        named(new QLabel(QStringLiteral("Choose file type for saving"), ChooseFileTypePanel),
              "ChooseFileTypeLabel");
    FileTypeComboBox = named(new QComboBox(ChooseFileTypePanel), "FileTypeComboBox");
    ppiLabel = named(new QLabel(QStringLiteral("Pixels per inch (ppi)"), ChooseFileTypePanel), "ppiLabel");
    // The ppi, bitrate and comment fields start with preset texts, so a save can go ahead without
    // anything being typed in.
    ppiEdit = named(new QLineEdit(QStringLiteral("500"), ChooseFileTypePanel), "ppiEdit");
    BitrateLabel = named(new QLabel(QStringLiteral("Bitrate"), ChooseFileTypePanel), "BitrateLabel");
    BitrateEdit = named(new QLineEdit(QStringLiteral("0.75"), ChooseFileTypePanel), "BitrateEdit");
    comment_textLabel =
        named(new QLabel(QStringLiteral("Comment text"), ChooseFileTypePanel), "comment_textLabel");
    comment_textEdit =
        named(new QLineEdit(QStringLiteral("Veltrano"), ChooseFileTypePanel), "comment_textEdit");
    OKSaveButton = named(new QPushButton(QStringLiteral("OK"), ChooseFileTypePanel), "OKSaveButton");
    OKSaveButton->setDefault(true);
    CancelButton = named(new QPushButton(QStringLiteral("Cancel"), ChooseFileTypePanel), "CancelButton");

    grid->addWidget(ChooseFileTypeLabel, 0, 0, 1, 2);
    grid->addWidget(FileTypeComboBox, 1, 0, 1, 2);
    grid->addWidget(ppiLabel, 2, 0);
    grid->addWidget(ppiEdit, 2, 1);
    grid->addWidget(BitrateLabel, 3, 0);
    grid->addWidget(BitrateEdit, 3, 1);
    grid->addWidget(comment_textLabel, 4, 0);
    grid->addWidget(comment_textEdit, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKSaveButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // Only the width has a floor, of 300 pixels; the grid works out the height from the rows.
    ChooseFileTypePanel->setMinimumWidth(300);
    ChooseFileTypePanel->installEventFilter(this);
}
