#include "file_open_form.h"

#include "drawn_pictures.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    return button;
}
} // namespace

TFileOpenForm::TFileOpenForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("FileOpenForm"));
    setWindowTitle(QStringLiteral("File Open Dialog"));
    resize(400, 520);
    buildToolBars();
    buildNameDialog();
    selected_file_or_directory_string =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QDir::separator();
    PathEdit->setText(selected_file_or_directory_string);
}

void TFileOpenForm::buildToolBars() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    BackSpeedButton = toolButton(this, "BackSpeedButton", QStringLiteral("Back"), QStringLiteral("Back"));
    CutSpeedButton = toolButton(this, "CutSpeedButton", QStringLiteral("Cut"), QStringLiteral("Cut"));
    CopySpeedButton = toolButton(this, "CopySpeedButton", QStringLiteral("Copy"), QStringLiteral("Copy"));
    PasteSpeedButton = toolButton(this, "PasteSpeedButton", QStringLiteral("Paste"), QStringLiteral("Paste"));
    for (QToolButton* button : {CutSpeedButton, CopySpeedButton, PasteSpeedButton})
        button->setEnabled(false);
    for (QToolButton* button : {BackSpeedButton, CutSpeedButton, CopySpeedButton, PasteSpeedButton}) {
        top->addWidget(button);
    }
    top->addStretch();
    layout->addLayout(top);

    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setReadOnly(true);
    layout->addWidget(PathEdit);

    ListOfFilesAndDirectoriesListBox = new QListWidget(this);
    ListOfFilesAndDirectoriesListBox->setObjectName(QStringLiteral("ListOfFilesAndDirectoriesListBox"));
    layout->addWidget(ListOfFilesAndDirectoriesListBox, 1);

    auto* bottom = new QHBoxLayout;
    DeleteSpeedButton = toolButton(this, "DeleteSpeedButton", QStringLiteral("Delete"),
                                   QStringLiteral("Delete selected files"));
    DeleteSpeedButton->setEnabled(false);
    CancelSelectSpeedButton =
        toolButton(this, "CancelSelectSpeedButton", QStringLiteral("Cancel"), QString());
    OkSelectSpeedButton = toolButton(this, "OkSelectSpeedButton", QStringLiteral("Open"), QString());
    NewFileSpeedButton =
        toolButton(this, "NewFileSpeedButton", QStringLiteral("New file"), QStringLiteral("Create new file"));
    NewFolderSpeedButton = toolButton(this, "NewFolderSpeedButton", QStringLiteral("New folder"),
                                      QStringLiteral("Create new folder"));
    NewFolderSpeedButton->setIcon(drawn::folderIcon());
    NewFolderSpeedButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QToolButton* button : {DeleteSpeedButton, NewFileSpeedButton, NewFolderSpeedButton,
                                CancelSelectSpeedButton, OkSelectSpeedButton}) {
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);

    connect(CancelSelectSpeedButton, &QToolButton::clicked, this, [this] { finish(QString()); });
    connect(OkSelectSpeedButton, &QToolButton::clicked, this,
            [this] { finish(selected_file_or_directory_string); });
}

void TFileOpenForm::buildNameDialog() {
    DialogFon = new QFrame(this);
    DialogFon->setObjectName(QStringLiteral("DialogFon"));
    DialogFon->hide();
    Dialog = new QFrame(this);
    Dialog->setObjectName(QStringLiteral("Dialog"));
    Dialog->hide();
    auto* layout = new QVBoxLayout(Dialog);
    DialogTitle = new QLabel(Dialog);
    DialogTitle->setObjectName(QStringLiteral("DialogTitle"));
    DialogEdit = new QLineEdit(Dialog);
    DialogEdit->setObjectName(QStringLiteral("DialogEdit"));
    DialogError = new QLabel(Dialog);
    DialogError->setObjectName(QStringLiteral("DialogError"));
    DialogError->setStyleSheet(QStringLiteral("color: red; font-size: 14px;"));
    DialogError->setAlignment(Qt::AlignCenter);
    CancelSpeedButton = toolButton(Dialog, "CancelSpeedButton", QStringLiteral("Cancel"), QString());
    CreateSpeedButton = toolButton(Dialog, "CreateSpeedButton", QStringLiteral("Create"), QString());
    for (QWidget* widget : std::initializer_list<QWidget*>{DialogTitle, DialogEdit, DialogError,
                                                           CancelSpeedButton, CreateSpeedButton}) {
        layout->addWidget(widget);
    }
}

void TFileOpenForm::finish(const QString& chosenPath) {
    open_dialog_file_name_string = chosenPath;
    open_dialog_has_finished = 1;
}
