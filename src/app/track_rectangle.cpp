/*
 * Lets the operator draw and then edit one axis-aligned rectangle over a scaled picture. Its
 * corners are kept in image coordinates and turned into screen rectangles with the current scale.
 * The first press, drag and release (MouseDown, MouseMove, MouseUp) draws it; after that a press
 * takes a handle or the inside via HitTest, and drags feed MoveBy, which resizes or shifts the
 * rectangle and keeps its corners ordered. Draw washes the picture outside the rectangle, bands
 * its edge in the line colour and adds handles while it is selected.
 */
#include "app/track_rectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QPainter>
#include <QRegion>

#include "app/canvas_view.h"

namespace velmora {

namespace {

// Right and bottom are exclusive here, so a point on the right or bottom edge counts as outside.
bool Inside(const IntRect& rect, QPoint point) {
    return point.x() >= rect.left && point.x() < rect.right && point.y() >= rect.top &&
           point.y() < rect.bottom;
}

QRect ToQRect(const IntRect& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

IntRect Grown(const IntRect& rect, int by) {
    return {rect.left - by, rect.top - by, rect.right + by, rect.bottom + by};
}

// Handle indices run clockwise from the top-left: 0, 2, 4 and 6 are corners, 1, 3, 5 and 7 edge
// midpoints. Opposite handles share a cursor, and any other index gets the move cursor.
Qt::CursorShape CursorFor(int hitIndex) {
    switch (hitIndex) {
        case 0:
        case 4:
            return Qt::SizeFDiagCursor;
        case 1:
        case 5:
            return Qt::SizeVerCursor;
        case 2:
        case 6:
            return Qt::SizeBDiagCursor;
        case 3:
        case 7:
            return Qt::SizeHorCursor;
        default:
            return Qt::SizeAllCursor;
    }
}

// The handle on the other side once a dragged edge crossed its opposite.
int MirrorHorizontally(int hit) {
    // Example: dragging the right-edge handle 3 past the left edge turns it into 7, the left-edge
    // handle; 1, 5 and the inside keep their index.
    switch (hit) {
        case 0:
            return 2;
        case 2:
            return 0;
        case 3:
            return 7;
        case 7:
            return 3;
        case 4:
            return 6;
        case 6:
            return 4;
        default:
            return hit;
    }
}

int MirrorVertically(int hit) {
    // Swaps top and bottom: 0 with 6, 1 with 5, 2 with 4; 3, 7 and the inside keep their index.
    switch (hit) {
        case 0:
            return 6;
        case 6:
            return 0;
        case 1:
            return 5;
        case 5:
            return 1;
        case 2:
            return 4;
        case 4:
            return 2;
        default:
            return hit;
    }
}

}  // namespace

CTrackRectangle::CTrackRectangle(IDrawObjectHost& host) : CDrawObject(host) {
    // These base-object fields get this object's defaults: a 3-pixel blue line and 50 percent of
    // the picture kept under the wash.
    m_lineWidth = 3;
    m_lineColor = QColor(0, 0, 255);
    m_fillTransparency = 50;
}

QPointF CTrackRectangle::ImagePoint(QPoint scaledPoint, float scale) {
    // One screen pixel spans 1/scale image pixels. Below scale 1 the point moves by k, half that
    // span rounded down: at scale 0.25, k is 2 and screen (100, 40) becomes image (402, 162).
    const double x = scaledPoint.x() / static_cast<double>(scale);
    const double y = scaledPoint.y() / static_cast<double>(scale);
    if (scale >= 1.0f) return {x, y};
    const int k = static_cast<int>(0.5 / static_cast<double>(scale));
    return {x + k, y + k};
}

IntRect CTrackRectangle::ScreenRect(float scale) const {
    if (m_points.empty()) return {};
    // Starting from the extreme ints lets the first point set all four sides; each point is
    // scaled, rounded and merged in.
    IntRect rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const QPointF& point : m_points) {
        const int x = CCanvasView::Round(point.x() * scale);
        const int y = CCanvasView::Round(point.y() * scale);
        rect = {std::min(rect.left, x), std::min(rect.top, y), std::max(rect.right, x),
                std::max(rect.bottom, y)};
    }
    return rect;
}

std::array<QPoint, 8> CTrackRectangle::HandlePoints(const IntRect& r) {
    // right - 1 and bottom - 1 put the right and bottom handles on the last pixels inside,
    // matching Inside's exclusive edges.
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    return {QPoint(r.left, r.top),
            QPoint(cx, r.top),
            QPoint(r.right - 1, r.top),
            QPoint(r.right - 1, cy),
            QPoint(r.right - 1, r.bottom - 1),
            QPoint(cx, r.bottom - 1),
            QPoint(r.left, r.bottom - 1),
            QPoint(r.left, cy)};
}

int CTrackRectangle::HitTest(QPoint point, float scale) const {
    const IntRect screen = ScreenRect(scale);
    // The inside is the default hit; a handle whose square of kReach on each side holds the point
    // replaces it.
    int hit = Inside(screen, point) ? kHitInside : kHitNothing;
    const std::array<QPoint, 8> handles = HandlePoints(screen);
    constexpr int kReach = kHandleHitSize / 2;
    for (int i = 0; i < 8; ++i) {
        // Later handles win where boxes overlap (a very small rectangle).
        if (std::abs(point.x() - handles[i].x()) <= kReach &&
            std::abs(point.y() - handles[i].y()) <= kReach) {
            hit = i;
        }
    }
    return hit;
}

bool CTrackRectangle::MouseDown(QPoint point, float scale) {
    // The held button and the last position drive the drag deltas in MouseMove.
    m_buttonHeld = true;
    m_last = point;
    if (!m_hasRectangle) {
        // With no rectangle yet, the press only anchors a new one at the image point, and nothing
        // is selected.
        m_points = {ImagePoint(point, scale)};
        return false;
    }
    // The hit is taken here as well as on hover, so a press without a
    // preceding hover (a touch screen, a pen) grabs what is under it.
    m_hitIndex = HitTest(point, scale);
    m_selected = m_hitIndex != kHitNothing;
    return m_selected;
}

void CTrackRectangle::MouseMove(QPoint point, float scale) {
    // Hovering over a selected rectangle refreshes the hit, so the cursor shows what a press would
    // grab; off every handle and the inside the cursor is left to the host.
    if (m_selected && !m_buttonHeld) {
        m_hitIndex = HitTest(point, scale);
        if (m_hitIndex != kHitNothing) m_host.SetObjectCursor(CursorFor(m_hitIndex));
    }
    if (!m_hasRectangle) m_host.SetObjectCursor(Qt::CrossCursor);
    if (m_buttonHeld) {
        const QPoint delta = point - m_last;
        if (!m_hasRectangle) {
            // While drawing, the second point follows the mouse and the first stays the anchor.
            if (!m_points.empty()) m_points = {m_points.front(), ImagePoint(point, scale)};
        } else if (m_selected) {
            MoveBy(delta, scale);
        }
        if (m_points.size() >= 2) {
            // The repaint covers the moved distance plus the band. Example: delta (3, -7), line
            // width 3 at scale 2 gives max(6, 4) = 6, so the rectangle grows by 7 + 6 + 1 = 14
            // pixels on each side.
            const int grow =
                std::max(std::abs(delta.x()), std::abs(delta.y())) +
                std::max(CCanvasView::Round(m_lineWidth * static_cast<double>(scale)), 4) + 1;
            m_host.RepaintScaledRect(ToQRect(Grown(ScreenRect(scale), grow)));
        }
    }
    m_last = point;
}

void CTrackRectangle::MouseUp(QPoint point, float scale) {
    // The release fixes the second point, makes the rectangle exist and selects it, so its handles
    // show at once.
    if (m_buttonHeld && !m_hasRectangle && !m_points.empty()) {
        m_points = {m_points.front(), ImagePoint(point, scale)};
        m_hasRectangle = true;
        m_selected = true;
    }
    m_buttonHeld = false;
}

void CTrackRectangle::MoveBy(QPoint delta, float scale) {
    if (m_points.empty()) return;
    // Deltas are screen pixels; dividing by scale moves the image coordinates, e.g. 10 pixels at
    // scale 0.5 are 20 image pixels.
    const double dx = delta.x() / static_cast<double>(scale);
    const double dy = delta.y() / static_cast<double>(scale);
    // The bounding box of the points gives the edges each handle moves.
    double minX = m_points.front().x(), maxX = minX;
    double minY = m_points.front().y(), maxY = minY;
    for (const QPointF& point : m_points) {
        minX = std::min(minX, point.x());
        maxX = std::max(maxX, point.x());
        minY = std::min(minY, point.y());
        maxY = std::max(maxY, point.y());
    }
    switch (m_hitIndex) {
        case 0:
            minX += dx;
            minY += dy;
            break;
        case 1:
            minY += dy;
            break;
        case 2:
            maxX += dx;
            minY += dy;
            break;
        case 3:
            maxX += dx;
            break;
        case 4:
            maxX += dx;
            maxY += dy;
            break;
        case 5:
            maxY += dy;
            break;
        case 6:
            minX += dx;
            maxY += dy;
            break;
        case 7:
            minX += dx;
            break;
        case kHitInside:
            minX += dx;
            maxX += dx;
            minY += dy;
            maxY += dy;
            break;
        default:
            // kHitNothing, or any index not listed, leaves the rectangle as it is.
            return;
    }
    // An edge dragged across its opposite: the two swap, and the handle
    // in the hand becomes the mirrored one so the edge keeps following the
    // mouse instead of the other edge starting to move.
    if (minX > maxX) {
        std::swap(minX, maxX);
        m_hitIndex = MirrorHorizontally(m_hitIndex);
    }
    if (minY > maxY) {
        std::swap(minY, maxY);
        m_hitIndex = MirrorVertically(m_hitIndex);
    }
    // The rectangle is stored again as two ordered corners, top-left first.
    m_points = {QPointF(minX, minY), QPointF(maxX, maxY)};
}

bool CTrackRectangle::CursorTest(QPoint point, float scale) {
    // Without a rectangle every point answers true (drawing); an unselected rectangle answers
    // false everywhere; otherwise the inside or the last hover hit decides.
    if (!m_hasRectangle) return true;
    if (!m_selected) return false;
    if (Inside(ScreenRect(scale), point)) return true;
    return m_hitIndex != kHitNothing;
}

IntRect CTrackRectangle::GetRectangle() const {
    if (m_points.empty()) return {};
    // Scale 1 gives the stored corners rounded to whole image pixels.
    IntRect rect = ScreenRect(1.0f);
    return rect;
}

void CTrackRectangle::SetRectangle(int left, int top, int right, int bottom) {
    m_points = {QPointF(left, top), QPointF(right, bottom)};
    // Setting a rectangle directly ends drawing mode but does not select it.
    m_hasRectangle = true;
}

void CTrackRectangle::Draw(QPainter& painter, const QRect& view, float scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int keep = m_fillTransparency;  // percent of the picture kept under the wash
    // Example: keep 50 gives alpha 127 after integer division; keep 0 gives 255, keep 100 gives 0.
    const int alpha = (100 - keep) * 255 / 100;
    const QColor wash(255, 255, 255, alpha);
    if (m_points.empty()) {
        // Rectangle mode with nothing drawn yet: the whole picture washed
        // tells the operator to draw one.
        painter.fillRect(view, wash);
        painter.restore();
        return;
    }
    const IntRect screen = ScreenRect(scale);
    const bool empty = screen.right <= screen.left || screen.bottom <= screen.top;
    // A five-pixel border around the rectangle (just outside it, covering
    // its own edge pixels) in the line colour, the picture washed outside.
    const QRect outer = ToQRect(Grown(screen, empty ? 5 : 4));
    const QRect inner = empty ? QRect() : ToQRect(Grown(screen, -1));
    // The region subtraction yields only the parts outside the band, so no pixel gets both the
    // wash and the band.
    for (const QRect& part : QRegion(view).subtracted(QRegion(outer))) painter.fillRect(part, wash);
    QColor band = m_lineColor;
    band.setAlpha(alpha);
    for (const QRect& part : QRegion(outer).subtracted(QRegion(inner)))
        painter.fillRect(part, band);
    if (m_selected) DrawSelection(painter, screen);
    painter.restore();
}

void CTrackRectangle::DrawSelection(QPainter& painter, const IntRect& screen) {
    QPen dotted(m_lineColor, 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    const QRect outline = ToQRect(screen);
    // A zero-size rectangle gets no outline; shrinking by one keeps the 1-pixel pen on the
    // rectangle's own pixels.
    if (outline.width() > 0 && outline.height() > 0) {
        painter.drawRect(outline.adjusted(0, 0, -1, -1));
    }
    painter.setPen(QPen(m_lineColor, 1));
    painter.setBrush(Qt::white);
    constexpr int kHalf = kHandleSize / 2;
    for (const QPoint& handle : HandlePoints(screen)) {
        // With a 1-pixel pen, a drawn rect covers one pixel more than its size, so each handle
        // covers kHandleSize pixels per side.
        painter.drawRect(
            QRect(handle.x() - kHalf, handle.y() - kHalf, kHandleSize - 1, kHandleSize - 1));
    }
}

}  // namespace velmora
