/*
 * Default behaviour for drawable objects: no cursor handling, no reaction to scale, and point
 * rotation for quarter and half turns.
 */
#include "app/draw_object.h"

namespace velmora {

bool CDrawObject::CursorTest(QPoint, float) { return false; }

void CDrawObject::ScaleChanged(float) {}

bool CDrawObject::SetSelected(bool selected) {
    const bool previous = m_selected;
    m_selected = selected;
    return previous;
}

void CDrawObject::Turn90(QSize image) {
    // Example: a 100×50 picture, point (10,5) becomes (50-1-5, 10) = (44,10) on the turned 50×100
    // picture.
    for (QPointF& point : m_points) point = {image.height() - 1 - point.y(), point.x()};
}

void CDrawObject::Turn270(QSize image) {
    for (QPointF& point : m_points) point = {point.y(), image.width() - 1 - point.x()};
}

void CDrawObject::Turn180(QSize image) {
    for (QPointF& point : m_points)
        point = {image.width() - 1 - point.x(), image.height() - 1 - point.y()};
}

}  // namespace velmora
