#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora {

// Where a picture sits in the preview canvas: the scale, the fit scale and
// fit mode, the visible part of the scaled picture (the view V, in
// scaled-picture pixels) and where that part appears in the canvas (the
// destination D, in canvas pixels). V and D always have the same size.
// Pure geometry, so the zoom and placement rules are testable without a
// window.
class CCanvasView {
public:
    static constexpr float kMinScale = 0.125f;
    static constexpr float kMaxScale = 8.0f;

    // Scale that shows the whole picture in the canvas, never above 1; 1
    // for an empty canvas or picture.
    static float FitScale(QSize canvas, QSize image);
    // True for one of 0.125, 0.25, 0.5, 1, 2, ... 8.
    static bool IsZoomStep(float scale);
    // The smallest zoom step above the scale (8 at most).
    static float StepAbove(float scale);
    // Half away from zero, as the placement rules round.
    static int Round(double value);

    QSize Canvas() const { return m_canvas; }
    QSize Image() const { return m_image; }
    float Scale() const { return m_scale; }
    float FitScaleValue() const { return m_fitScale; }
    bool IsFitMode() const { return m_fitMode; }
    bool HasScale() const { return m_scale > 0; }
    QRect View() const { return m_view; }
    QRect Destination() const { return m_destination; }
    // Size of the whole scaled picture (truncated).
    QSize ScaledSize() const;

    // A new picture size: the scale is unset until Show.
    void SetImage(QSize image);
    // Fit mode on, scale = fit scale, centred.
    void ShowFitted();
    // A new canvas size: fit mode refits; otherwise the scale stays, the
    // picture is centred where it is smaller than the canvas and the view
    // kept inside it.
    void Resize(QSize canvas);
    // One wheel notch up (zoom in) or down (zoom out) around the canvas
    // point; false when nothing changed.
    bool WheelUp(QPoint canvasPoint);
    bool WheelDown(QPoint canvasPoint);
    // Moves the view against a mouse movement (the picture follows the
    // mouse); false in fit mode or when the view cannot move.
    bool Pan(QPoint mouseDelta);
    // The picture was turned by 90, 180 or 270 degrees clockwise: the view
    // centre follows the picture, the fit scale is recomputed (and used in
    // fit mode).
    void Turned(int degrees);

    // Places the view so the picture point `anchorImage` appears under the
    // canvas point `anchorCanvas` where the scaled picture exceeds the
    // canvas, centred where it fits. Points outside the picture or canvas
    // stand for their centres.
    void Place(QPoint anchorImage, QPoint anchorCanvas);

    // Canvas point -> scaled-picture point, and -> picture pixel.
    QPoint CanvasToScaled(QPoint canvasPoint) const;
    QPointF CanvasToImage(QPoint canvasPoint) const;
    // Picture point -> canvas point.
    QPointF ImageToCanvas(QPointF imagePoint) const;

private:
    QPoint ImageCentre() const { return {m_image.width() / 2, m_image.height() / 2}; }
    QPoint CanvasCentre() const { return {m_canvas.width() / 2, m_canvas.height() / 2}; }
    // The picture point under the canvas point, or the picture centre when
    // the point is outside the shown part.
    QPoint WheelAnchor(QPoint canvasPoint) const;
    void ApplyScaleChange(QPoint canvasPoint, float newScale);

    QSize m_canvas;
    QSize m_image;
    float m_scale = -1.0f;  // -1: not set since the last picture size change
    float m_fitScale = 1.0f;
    bool m_fitMode = false;
    QRect m_view;
    QRect m_destination;
};

}  // namespace velmora
