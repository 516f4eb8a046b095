#pragma once

#include <array>

#include "app/draw_object.h"

namespace velmora {

// The custom crop rectangle: drawn with the mouse on the preview, moved by
// its inside and resized by eight handles (clockwise from the top-left
// corner: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom,
// 6 bottom-left, 7 left). Outside it the picture is washed halfway towards
// white, so the operator sees what the capture will keep.
class CTrackRectangle : public CDrawObject {
public:
    static constexpr int kHitNothing = -2;
    static constexpr int kHitInside = -1;
    static constexpr int kHandleHitSize = 21;  // the box around a handle that grabs it
    static constexpr int kHandleSize = 9;      // the square drawn

    explicit CTrackRectangle(IDrawObjectHost& host);

    bool MouseDown(QPoint scaledPoint, float scale) override;
    void MouseMove(QPoint scaledPoint, float scale) override;
    void MouseUp(QPoint scaledPoint, float scale) override;
    void Draw(QPainter& painter, const QRect& view, float scale) override;
    bool CursorTest(QPoint scaledPoint, float scale) override;
    // Picture pixels, rounded, left <= right and top <= bottom; all zero
    // while there is no point.
    IntRect GetRectangle() const override;
    void SetRectangle(int left, int top, int right, int bottom) override;

    bool HasRectangle() const { return m_hasRectangle; }
    int HitIndex() const { return m_hitIndex; }

    // The picture pixel under a point of the scaled picture. Below scale 1
    // one screen pixel covers several picture pixels; the point stands for
    // the middle of them.
    static QPointF ImagePoint(QPoint scaledPoint, float scale);
    // The rectangle on the scaled picture, right and bottom exclusive.
    IntRect ScreenRect(float scale) const;
    // The eight handle points of a screen rectangle.
    static std::array<QPoint, 8> HandlePoints(const IntRect& screen);

protected:
    // The dotted outline and the handles of the selected rectangle.
    virtual void DrawSelection(QPainter& painter, const IntRect& screen);
    // Moves the edges the hit index names by a mouse movement.
    virtual void MoveBy(QPoint delta, float scale);

private:
    int HitTest(QPoint scaledPoint, float scale) const;

    bool m_hasRectangle = false;
    bool m_buttonHeld = false;
    QPoint m_last;
    int m_hitIndex = kHitNothing;
};

}  // namespace velmora
