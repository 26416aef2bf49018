// Routes the low-level events of a few components to the window's handlers: mouse moves over the
// floating panels, key presses in the number fields, dropped files, and the web link.
#include "sulcara_main_form.h"

#include "image_view.h"
#include "key_filters.h"
#include "type8_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

QChar typedCharacter(const QKeyEvent* event) {
    return event->text().isEmpty() ? QChar() : event->text().front();
}

// Whether the key types a character into the field.  Editing and cursor keys and the editing
// shortcuts (select all, cut, copy, paste, undo) type nothing: the number fields let them by, so
// a typo can always be corrected.
bool typesACharacter(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QChar character = typedCharacter(event);
    return !character.isNull() && character.isPrint();
}

// Keys that move between controls or confirm the save panel are not typing: the filters let them by.
bool isNavigationKey(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

QStringList droppedFileNames(const QMimeData* data) {
    QStringList names;
    if (data == nullptr) return names;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) names << url.toLocalFile();
    }
    return names;
}

} // namespace

void TSulcaraMainForm::installKeyFilters() {
    for (QLineEdit* edit : {ppiEdit, BitrateEdit, Type8->NISTType8WidthEdit, Type8->NISTType8HeightEdit}) {
        edit->installEventFilter(this);
    }
    // The save panel's default and cancel buttons.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* confirm = new QShortcut(key, ChooseFileTypePanel);
        confirm->setContext(Qt::WidgetWithChildrenShortcut);
        connect(confirm, &QShortcut::activated, OKSaveButton, &QPushButton::click);
        panelShortcuts_ << confirm;
    }
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), ChooseFileTypePanel);
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, CancelButton, &QPushButton::click);
    panelShortcuts_ << cancel;
    // While the type list is open, Return and Escape pick from it or close it, as in any list:
    // the panel's keys wait until it is closed again.
    typeListPopup_ = FileTypeComboBox->view()->window();
    typeListPopup_->installEventFilter(this);
}

bool TSulcaraMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched == ZoomPanel || watched == ChooseFileTypePanel) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A release counts as a move without the button: it ends a drag at once.
            if (watched == ZoomPanel)
                ZoomPanelMouseMove(mouse->buttons(), mouse->position());
            else
                ChooseFileTypePanelMouseMove(mouse->buttons(), mouse->position());
            return true;
        }
        if (watched == LabelWebLink && event->type() == QEvent::MouseButtonRelease) {
            LabelWebLinkClick();
            return true;
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == typeListPopup_) {
            // The list closes while its key is still being looked at as a shortcut: the panel's
            // keys come back only after that key has gone by.
            const bool open = event->type() == QEvent::Show;
            QTimer::singleShot(0, this, [this, open] {
                for (QShortcut* shortcut : panelShortcuts_)
                    shortcut->setEnabled(!open && !typeListPopup_->isVisible());
            });
            if (open) {
                for (QShortcut* shortcut : panelShortcuts_)
                    shortcut->setEnabled(false);
            }
        }
        break;
    case QEvent::Resize:
        if (watched == ZoomPanel) {
            MoreLessCornerButton->move(ZoomPanel->width() - MoreLessCornerButton->width(),
                                       ZoomPanel->height() - MoreLessCornerButton->height());
        } else if (watched == TabItemImage) {
            keepFloatingPanelInView(ZoomPanel);
            keepFloatingPanelInView(ChooseFileTypePanel);
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isNavigationKey(key) || !typesACharacter(key)) break;
        if (watched == ppiEdit || watched == Type8->NISTType8WidthEdit ||
            watched == Type8->NISTType8HeightEdit) {
            return !ppiKeyAccepted(typedCharacter(key));
        }
        if (watched == BitrateEdit)
            return !bitrateKeyAccepted(key->key(), typedCharacter(key), BitrateEdit->text());
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == SulcaraTabControl || watched == MenuScrollBox->viewport() ||
            watched == OutputImageViewer->viewport()) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == SulcaraTabControl || watched == MenuScrollBox->viewport() ||
            watched == OutputImageViewer->viewport()) {
            auto* drop = static_cast<QDropEvent*>(event);
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The open may ask questions; the drag and drop exchange with the source ends first.
            QTimer::singleShot(0, this,
                               [this, names = droppedFileNames(drop->mimeData())] { DropFiles(names); });
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
