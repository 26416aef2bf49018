/*
 * Turns each pointer position during a left-button drag into its offset from where the drag began;
 * for example, a grab at (10,5) and a move to (30,5) gives (20,0).
 */
#include "panel_drag.h"

std::optional<QPointF> PanelDrag::move(bool leftButtonHeld, QPointF pos) {
    if (!leftButtonHeld) {
        dragging = false;
        return std::nullopt;
    }
    if (!dragging) {
        dragging = true;
        origin = pos;
    }
    return pos - origin;
}
