// The picker's controls: a tool bar with Back over the path, the list filling the window, a
// bottom bar with the commands, and the name dialog over a half-transparent cover.
#include "drawn_pictures.h"
#include "file_open_form.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Every button in the picker is made here: flat until the pointer is over it, at least 32 pixels
// high, and given an object name.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setMinimumHeight(32);
    return button;
}

QWidget* toolBar(QWidget* parent, const char* name) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The style sheet selects by object name, so the grey reaches only the bar and not its
    // children. WA_StyledBackground lets a plain QWidget paint that background.
    bar->setStyleSheet(QStringLiteral("#%1 { background: #e8e8e8; }").arg(QLatin1String(name)));
    return bar;
}

// The gap between the window's edge and the name dialog on the left, the top and the right.
constexpr int kDialogMargin = 16;
} // namespace

void TFileOpenForm::buildToolBars() {
    // Builds the window as one column from top to bottom. Only the list has stretch 1, so it takes
    // all the height left by the bars and the path field.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = toolBar(this, "ToolBar1");
    auto* top = new QHBoxLayout(ToolBar1);
    top->setContentsMargins(4, 2, 4, 2);
    BackSpeedButton = toolButton(ToolBar1, "BackSpeedButton", QStringLiteral("Back"), QStringLiteral("Back"));
    BackSpeedButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    BackSpeedButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    CutSpeedButton = toolButton(ToolBar1, "CutSpeedButton", QStringLiteral("Cut"), QStringLiteral("Cut"));
    CopySpeedButton = toolButton(ToolBar1, "CopySpeedButton", QStringLiteral("Copy"), QStringLiteral("Copy"));
    PasteSpeedButton =
        toolButton(ToolBar1, "PasteSpeedButton", QStringLiteral("Paste"), QStringLiteral("Paste"));
    top->addWidget(BackSpeedButton);
    // The stretch pushes Cut, Copy and Paste to the right edge, leaving Back on the left.
    top->addStretch();
    for (QToolButton* button : {CutSpeedButton, CopySpeedButton, PasteSpeedButton}) {
        // These start disabled. OnOffButton can later enable and show or hide them.
        button->setEnabled(false);
        top->addWidget(button);
    }
    layout->addWidget(ToolBar1);

    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    // The path field is read-only, so its text changes only when a folder is listed.
    PathEdit->setReadOnly(true);
    layout->addWidget(PathEdit);

    ListOfFilesAndDirectoriesListBox = new QListWidget(this);
    ListOfFilesAndDirectoriesListBox->setObjectName(QStringLiteral("ListOfFilesAndDirectoriesListBox"));
    ListOfFilesAndDirectoriesListBox->setIconSize(QSize(24, 24));
    ListOfFilesAndDirectoriesListBox->setFrameShape(QFrame::NoFrame);
    layout->addWidget(ListOfFilesAndDirectoriesListBox, 1);

    ToolBar3 = toolBar(this, "ToolBar3");
    auto* bottom = new QHBoxLayout(ToolBar3);
    bottom->setContentsMargins(4, 2, 4, 2);
    DeleteSpeedButton = toolButton(ToolBar3, "DeleteSpeedButton", QStringLiteral("Delete"),
                                   QStringLiteral("Delete selected files"));
    // Delete starts disabled, and no handler is connected to it.
    DeleteSpeedButton->setEnabled(false);
    CancelSelectSpeedButton =
        toolButton(ToolBar3, "CancelSelectSpeedButton", QStringLiteral("Cancel"), QString());
    OkSelectSpeedButton = toolButton(ToolBar3, "OkSelectSpeedButton", QStringLiteral("Open"), QString());
    NewFileSpeedButton = toolButton(ToolBar3, "NewFileSpeedButton", QStringLiteral("New file"),
                                    QStringLiteral("Create new file"));
    NewFileSpeedButton->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    NewFileSpeedButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    NewFolderSpeedButton = toolButton(ToolBar3, "NewFolderSpeedButton", QStringLiteral("New folder"),
                                      QStringLiteral("Create new folder"));
    NewFolderSpeedButton->setIcon(drawn::folderIcon());
    NewFolderSpeedButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Creating folders is not offered: the button is shown but lets clicks pass through.
    NewFolderSpeedButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    bottom->addWidget(DeleteSpeedButton);
    // Stretches on both sides keep Cancel and OK centred between Delete and the two new-item
    // buttons.
    bottom->addStretch();
    bottom->addWidget(CancelSelectSpeedButton);
    bottom->addWidget(OkSelectSpeedButton);
    bottom->addStretch();
    bottom->addWidget(NewFileSpeedButton);
    bottom->addWidget(NewFolderSpeedButton);
    layout->addWidget(ToolBar3);
}

void TFileOpenForm::buildNameDialog() {
    // The cover and the dialog are children of the picker outside its layout. They stay hidden
    // until New file, and placeNameDialog sets their geometry.
    DialogFon = new QFrame(this);
    DialogFon->setObjectName(QStringLiteral("DialogFon"));
    // An alpha of 128 out of 255 dims whatever lies behind the cover to about half.
    DialogFon->setStyleSheet(QStringLiteral("#DialogFon { background: rgba(0, 0, 0, 128); }"));
    DialogFon->hide();

    Dialog = new QFrame(this);
    Dialog->setObjectName(QStringLiteral("Dialog"));
    Dialog->setStyleSheet(QStringLiteral("#Dialog { background: white; }"));
    auto* shadow = new QGraphicsDropShadowEffect(Dialog);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    // Once set as the effect, the shadow belongs to Dialog.
    Dialog->setGraphicsEffect(shadow);
    Dialog->hide();

    auto* layout = new QVBoxLayout(Dialog);
    // Only the bottom has a margin, so the grey title bar runs to the dialog's edges.
    layout->setContentsMargins(0, 0, 0, 8);
    auto* titleBar = toolBar(Dialog, "DialogToolBar");
    auto* titleLayout = new QHBoxLayout(titleBar);
    DialogTitle = new QLabel(titleBar);
    DialogTitle->setObjectName(QStringLiteral("DialogTitle"));
    DialogTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = DialogTitle->font();
    titleFont.setBold(true);
    DialogTitle->setFont(titleFont);
    titleLayout->addWidget(DialogTitle);
    layout->addWidget(titleBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    DialogEdit = new QLineEdit(Dialog);
    DialogEdit->setObjectName(QStringLiteral("DialogEdit"));
    DialogError = new QLabel(Dialog);
    DialogError->setObjectName(QStringLiteral("DialogError"));
    DialogError->setStyleSheet(QStringLiteral("color: red; font-size: 14px;"));
    DialogError->setAlignment(Qt::AlignCenter);
    // The message wraps, so a long warning adds lines instead of widening the dialog.
    DialogError->setWordWrap(true);
    body->addWidget(DialogEdit);
    body->addWidget(DialogError);
    layout->addLayout(body);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    CancelSpeedButton = toolButton(Dialog, "CancelSpeedButton", QStringLiteral("Cancel"), QString());
    CreateSpeedButton = toolButton(Dialog, "CreateSpeedButton", QStringLiteral("Create"), QString());
    buttons->addWidget(CancelSpeedButton);
    buttons->addStretch();
    buttons->addWidget(CreateSpeedButton);
    layout->addLayout(buttons);
}

void TFileOpenForm::placeNameDialog() {
    DialogFon->setGeometry(rect());
    // The dialog spans the width less 16 pixels on each side, but never narrower than its minimum
    // hint. A 420-wide window gives 388.
    const int dialogWidth = qMax(width() - 2 * kDialogMargin, Dialog->minimumSizeHint().width());
    // The height comes from the size hint at the time of placing, that is when the dialog opens or
    // the window is resized.
    Dialog->setGeometry(kDialogMargin, kDialogMargin, dialogWidth, Dialog->sizeHint().height());
    // Raising both puts them above the list and the bars, with the dialog over the cover.
    DialogFon->raise();
    Dialog->raise();
}
