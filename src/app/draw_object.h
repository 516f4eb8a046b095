#pragma once

#include <vector>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <Qt>

#include "output/system_settings.h"

class QPainter;

namespace velmora {

// What a drawable object needs from the canvas it lives on.
class IDrawObjectHost {
public:
    virtual ~IDrawObjectHost() = default;
    // The object decides the mouse cursor over the canvas.
    virtual void SetObjectCursor(Qt::CursorShape shape) = 0;
    // Repaint the part of the canvas showing this rectangle of the scaled
    // picture.
    virtual void RepaintScaledRect(const QRect& scaledRect) = 0;
};

// An object drawn over the picture in the preview canvas and edited with the
// mouse. Its points are kept in picture pixels; the mouse reaches it in
// pixels of the scaled picture (`scale` is the canvas's current scale), so
// the object stays put on the picture however the view zooms and pans.
class CDrawObject {
public:
    explicit CDrawObject(IDrawObjectHost& host) : m_host(host) {}
    virtual ~CDrawObject() = default;
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    // Left button down; true when the press landed on the object.
    virtual bool MouseDown(QPoint scaledPoint, float scale) = 0;
    virtual void MouseMove(QPoint scaledPoint, float scale) = 0;
    virtual void MouseUp(QPoint scaledPoint, float scale) = 0;
    // Draws over the view, the visible part of the scaled picture; the
    // painter's coordinates are scaled-picture pixels.
    virtual void Draw(QPainter& painter, const QRect& view, float scale) = 0;
    // True when the object has set the cursor for this point itself.
    virtual bool CursorTest(QPoint scaledPoint, float scale);
    virtual void ScaleChanged(float scale);
    // Returns the previous flag.
    bool SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }

    // The picture the points lie on was turned clockwise; `image` is its
    // size before the turn.
    virtual void Turn90(QSize image);
    virtual void Turn270(QSize image);
    virtual void Turn180(QSize image);

    // Bounding rectangle in picture pixels.
    virtual IntRect GetRectangle() const = 0;
    virtual void SetRectangle(int left, int top, int right, int bottom) = 0;

    const std::vector<QPointF>& Points() const { return m_points; }

protected:
    IDrawObjectHost& m_host;
    bool m_selected = false;
    int m_lineWidth = 1;
    QColor m_lineColor = Qt::blue;
    int m_fillTransparency = 0;  // percent of the picture kept where the object washes it
    std::vector<QPointF> m_points;
};

}  // namespace velmora
