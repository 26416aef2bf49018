// Dragging a floating panel by its background: the grab point, in the panel's own coordinates,
// stays under the mouse pointer while the left button is held.
#pragma once

#include <QPointF>

#include <optional>

struct PanelDrag {
    bool dragging = false; // the window's PanelDragging
    QPointF origin;        // the window's PanelDragOrigin: the grab point

    // One mouse move at pos (panel coordinates).  Returns how far the panel has to move, or
    // nothing when the left button is not held (which also ends a drag).
    std::optional<QPointF> move(bool leftButtonHeld, QPointF pos);
};
