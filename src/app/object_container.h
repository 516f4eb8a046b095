#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QWidget>
#include <opencv2/core.hpp>

#include "app/canvas_view.h"
#include "app/draw_object.h"
#include "app/scaled_render.h"
#include "output/system_settings.h"

namespace velmora {

// The live picture of a camera: scaled to the canvas (fit mode) or zoomed
// in steps with the wheel around the mouse, dragged with the left button,
// turned in quarter turns, and in rectangle mode hosting the crop
// rectangle editor. The frame is held by reference, not copied: the camera's
// preview worker never writes a display image someone else still holds.
// Only the visible part is scaled, once per frame or view change.
class CObjectContainer : public QWidget, private IDrawObjectHost {
    Q_OBJECT

public:
    enum Mode { kPlainMode = 0, kRectangleMode = 1 };
    // What the canvas fetches on NewFrameAvailable: the newest display image.
    using FrameSource = std::function<cv::Mat()>;

    explicit CObjectContainer(QWidget* parent);
    ~CObjectContainer() override;

    void SetFrameSource(FrameSource source) { m_frameSource = std::move(source); }
    // Shows a frame (8-bit, 1, 3 or 4 channels). A frame of another size
    // than the last one is fitted and centred afresh.
    void SetFrame(const cv::Mat& frame);
    const cv::Mat& Frame() const { return m_frame; }

    void EnterRectangleMode();
    void LeaveRectangleMode();
    Mode CurrentMode() const { return m_mode; }
    // In rectangle mode, puts the rectangle there (picture pixels).
    void SetCropRectangle(int left, int top, int right, int bottom);
    // The rectangle in picture pixels; all zero outside rectangle mode or
    // before one is drawn.
    IntRect GetCropRectangle() const;

    // Quarter turns clockwise of the shown picture and of the rectangle.
    void Rotate90();
    void Rotate270();
    void Rotate180();
    // Any multiple of 90, as the turn buttons add it up.
    void RotateBy(int degrees);
    int Rotation() const { return m_rotation; }
    // Set by every turn; the owner clears it after taking note.
    bool WasRotated() const { return m_rotated; }
    void ClearRotated() { m_rotated = false; }

    const CCanvasView& View() const { return m_view; }
    CDrawObject* DrawObject() const { return m_object.get(); }

public slots:
    // The camera published a new display image: fetch and show it.
    void NewFrameAvailable();

signals:
    void doubleClicked();
    // The operator finished drawing, moving or sizing the crop rectangle.
    void cropRectangleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetObjectCursor(Qt::CursorShape shape) override;
    void RepaintScaledRect(const QRect& scaledRect) override;
    // Scales the visible part into m_rendered (device pixels).
    void Render();
    void RenderAndRepaint();
    void Turn(int degrees);

    CCanvasView m_view;
    cv::Mat m_frame;
    FrameSource m_frameSource;
    QImage m_rendered;
    QRect m_renderedView;  // the view m_rendered shows
    RenderBuffers m_buffers;

    int m_rotation = 0;
    bool m_rotated = false;
    Mode m_mode = kPlainMode;
    std::unique_ptr<CDrawObject> m_object;
    bool m_dragging = false;
    QPoint m_lastMouse;
    int m_wheelRemainder = 0;  // angle delta below one notch, from fine-grained wheels
};

}  // namespace velmora
