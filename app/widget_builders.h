// Small helpers for building controls under their component names.
#pragma once

#include "drawn_pictures.h"

#include <QRect>
#include <QString>
#include <QToolButton>

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <typename Widget> Widget* placed(Widget* widget, const char* name, QRect geometry) {
    named(widget, name)->setGeometry(geometry);
    return widget;
}

// A button with the folder picture that picks a folder.
inline QToolButton* folderButton(QWidget* parent, const char* name) {
    auto* button = named(new QToolButton(parent), name);
    button->setIcon(drawn::folderIcon());
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QStringLiteral("Choose folder"));
    return button;
}
