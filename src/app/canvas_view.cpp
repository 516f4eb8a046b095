/*
 * Works out where a picture sits in a canvas: one scale, a view rectangle in scaled-picture pixels
 * and a destination rectangle in canvas pixels of the same size. SetImage unsets the scale and
 * ShowFitted sets it; until then Resize, the wheel methods and Pan do nothing past recording
 * state. Each axis is solved on its own as a Span: a scaled length that fits the canvas is
 * centred, a longer one fills the canvas with a clamped view start. Fit mode ties the scale to the
 * fit scale, which Resize and Turned recompute.
 */
#include "app/canvas_view.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Powers of two below 1, whole numbers from 1 to 8: the wheel doubles or halves below 1 and adds
// or subtracts 1 from 1 upwards.
constexpr std::array<float, 11> kZoomSteps{0.125f, 0.25f, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8};

// One axis of the view: start and length in the scaled picture, start of
// the destination in the canvas.
struct Span {
    int viewStart = 0;
    int length = 0;
    int destinationStart = 0;
};

// The view never leaves the scaled picture.
void ClampSpan(Span& span, int scaled) {
    if (span.viewStart < 0) span.viewStart = 0;
    // E.g. scaled 1000, length 400, view start 700 becomes 600; when the length exceeds the scaled
    // size the start becomes 0.
    if (span.viewStart + span.length > scaled) span.viewStart = std::max(0, scaled - span.length);
}

Span PlaceSpan(int scaled, int canvas, int anchorImage, int anchorCanvas, float scale) {
    Span span;
    if (scaled <= canvas) {
        // A fitting axis shows the whole scaled length with the leftover split: scaled 300 in a
        // canvas of 500 starts the destination at 100.
        span = {0, scaled, (canvas - scaled) / 2};
    } else {
        // The view start puts the anchor's scaled position under the canvas anchor: picture x 200
        // at scale 2 is 400, canvas anchor 150 gives start 250 before clamping.
        span = {CCanvasView::Round(anchorImage * static_cast<double>(scale)) - anchorCanvas, canvas,
                0};
    }
    ClampSpan(span, scaled);
    return span;
}

}  // namespace

float CCanvasView::FitScale(QSize canvas, QSize image) {
    if (canvas.width() <= 0 || canvas.height() <= 0 || image.width() <= 0 || image.height() <= 0) {
        return 1.0f;
    }
    const float fit =
        std::min(static_cast<float>(canvas.height()) / static_cast<float>(image.height()),
                 static_cast<float>(canvas.width()) / static_cast<float>(image.width()));
    // Capped at 1 so small pictures are never enlarged: canvas 800×600, picture 1600×900 gives
    // min(0.667, 0.5) = 0.5.
    return std::min(fit, 1.0f);
}

bool CCanvasView::IsZoomStep(float scale) {
    // Exact float comparison: the steps, and values reached from them by doubling, halving or
    // adding or subtracting 1, are exact in float.
    return std::find(kZoomSteps.begin(), kZoomSteps.end(), scale) != kZoomSteps.end();
}

float CCanvasView::StepAbove(float scale) {
    for (float step : kZoomSteps) {
        if (step > scale) return step;
    }
    // Reached only for scales of 8 or more.
    return kMaxScale;
}

int CCanvasView::Round(double value) {
    // E.g. 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
}

QSize CCanvasView::ScaledSize() const {
    if (!HasScale()) return {};
    // Truncates: width 333 at scale 0.5 gives 166.
    return {static_cast<int>(static_cast<float>(m_image.width()) * m_scale),
            static_cast<int>(static_cast<float>(m_image.height()) * m_scale)};
}

void CCanvasView::SetImage(QSize image) {
    m_image = image;
    // -1 makes HasScale false until ShowFitted.
    m_scale = -1.0f;
    m_view = {};
    m_destination = {};
}

void CCanvasView::ShowFitted() {
    m_fitScale = FitScale(m_canvas, m_image);
    m_fitMode = true;
    m_scale = m_fitScale;
    Place(ImageCentre(), CanvasCentre());
}

void CCanvasView::Resize(QSize canvas) {
    m_canvas = canvas;
    // Without a scale only the canvas size is recorded.
    if (!HasScale()) return;
    m_fitScale = FitScale(m_canvas, m_image);
    if (m_fitMode) {
        m_scale = m_fitScale;
        Place(ImageCentre(), CanvasCentre());
        return;
    }
    const QSize scaled = ScaledSize();
    // Same rule as PlaceSpan, but an overflowing axis keeps its current view start instead of
    // following an anchor.
    auto keep = [](int scaledLength, int canvasLength, int viewStart) {
        Span span = scaledLength <= canvasLength
                        ? Span{0, scaledLength, (canvasLength - scaledLength) / 2}
                        : Span{viewStart, canvasLength, 0};
        ClampSpan(span, scaledLength);
        return span;
    };
    const Span x = keep(scaled.width(), m_canvas.width(), m_view.x());
    const Span y = keep(scaled.height(), m_canvas.height(), m_view.y());
    m_view = QRect(x.viewStart, y.viewStart, x.length, y.length);
    m_destination = QRect(x.destinationStart, y.destinationStart, x.length, y.length);
}

void CCanvasView::Place(QPoint anchorImage, QPoint anchorCanvas) {
    if (anchorImage.x() < 0 || anchorImage.y() < 0 || anchorImage.x() >= m_image.width() ||
        anchorImage.y() >= m_image.height()) {
        anchorImage = ImageCentre();
    }
    if (anchorCanvas.x() < 0 || anchorCanvas.y() < 0 || anchorCanvas.x() >= m_canvas.width() ||
        anchorCanvas.y() >= m_canvas.height()) {
        anchorCanvas = CanvasCentre();
    }
    const QSize scaled = ScaledSize();
    const Span x =
        PlaceSpan(scaled.width(), m_canvas.width(), anchorImage.x(), anchorCanvas.x(), m_scale);
    const Span y =
        PlaceSpan(scaled.height(), m_canvas.height(), anchorImage.y(), anchorCanvas.y(), m_scale);
    m_view = QRect(x.viewStart, y.viewStart, x.length, y.length);
    m_destination = QRect(x.destinationStart, y.destinationStart, x.length, y.length);
}

QPoint CCanvasView::WheelAnchor(QPoint canvasPoint) const {
    if (!m_destination.contains(canvasPoint)) return ImageCentre();
    const QPoint scaled = CanvasToScaled(canvasPoint);
    return {Round(scaled.x() / static_cast<double>(m_scale)),
            Round(scaled.y() / static_cast<double>(m_scale))};
}

void CCanvasView::ApplyScaleChange(QPoint canvasPoint, float newScale) {
    // The anchor is taken at the old scale, so the picture point under the
    // mouse stays under it.
    const bool inside = m_destination.contains(canvasPoint);
    // Taken before m_scale changes, because WheelAnchor divides by the old scale and tests the old
    // destination.
    const QPoint anchorImage = WheelAnchor(canvasPoint);
    const QPoint anchorCanvas = inside ? canvasPoint : CanvasCentre();
    m_scale = newScale;
    // Zooming below the fit scale snaps to fit mode: fit 0.3, a step to 0.25 gives 0.3 with fit
    // mode on.
    if (m_fitScale > m_scale) {
        m_fitMode = true;
        m_scale = m_fitScale;
    } else {
        m_fitMode = false;
    }
    Place(anchorImage, anchorCanvas);
}

bool CCanvasView::WheelUp(QPoint canvasPoint) {
    if (!HasScale() || m_scale >= kMaxScale) return false;
    float next = m_scale;
    if (IsZoomStep(m_scale)) {
        // From a step: 0.125, 0.25, 0.5, 1, 2 … 8; an off-step scale such as 0.3 first rounds up
        // to 0.5.
        next = m_scale >= 1.0f ? m_scale + 1.0f : m_scale * 2.0f;
    } else {
        next = StepAbove(m_scale);
    }
    ApplyScaleChange(canvasPoint, next);
    return true;
}

bool CCanvasView::WheelDown(QPoint canvasPoint) {
    if (!HasScale() || m_fitMode) return false;
    if (m_scale <= kMinScale && m_scale >= m_fitScale) return false;
    // An off-step scale snaps up, then steps down: 0.3 → 0.5 → 0.25, 3 → 2, 1 → 0.5; the result
    // never falls below kMinScale.
    float next = IsZoomStep(m_scale) ? m_scale : StepAbove(m_scale);
    next = next >= 2.0f ? next - 1.0f : next * 0.5f;
    ApplyScaleChange(canvasPoint, std::max(next, kMinScale));
    return true;
}

bool CCanvasView::Pan(QPoint mouseDelta) {
    if (!HasScale() || m_fitMode) return false;
    const QSize scaled = ScaledSize();
    // The view moves against the mouse: a drag 10 pixels right lowers the view start by 10.
    Span x{m_view.x() - mouseDelta.x(), m_view.width(), m_destination.x()};
    Span y{m_view.y() - mouseDelta.y(), m_view.height(), m_destination.y()};
    ClampSpan(x, scaled.width());
    ClampSpan(y, scaled.height());
    const QRect moved(x.viewStart, y.viewStart, x.length, y.length);
    // Clamping can cancel the move, at an edge or on an axis that fits.
    if (moved == m_view) return false;
    m_view = moved;
    return true;
}

void CCanvasView::Turned(int degrees) {
    // Normalises any angle: -90 gives 270, 450 gives 90.
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees % 90 != 0 || degrees == 0) return;
    const int width = m_image.width();
    const int height = m_image.height();
    // The view centre in picture pixels before the turn.
    double cx = width / 2.0;
    double cy = height / 2.0;
    if (HasScale()) {
        cx = (m_view.x() + m_view.width() / 2.0) / m_scale;
        cy = (m_view.y() + m_view.height() / 2.0) / m_scale;
    }
    QPointF centre;
    switch (degrees) {
        case 90:
            // A clockwise quarter turn maps (x, y) to (height - y - 1, x): in a 400×300 picture,
            // centre (100, 50) becomes (249, 100).
            centre = {height - cy - 1, cx};
            break;
        case 270:
            centre = {cy, width - cx - 1};
            break;
        default:
            centre = {width - cx - 1, height - cy - 1};
            break;
    }
    // Quarter turns swap width and height.
    if (degrees != 180) m_image.transpose();
    if (!HasScale()) return;
    m_fitScale = FitScale(m_canvas, m_image);
    // Outside fit mode the scale stays and only the fit scale changes.
    if (m_fitMode) m_scale = m_fitScale;
    Place({Round(centre.x()), Round(centre.y())}, CanvasCentre());
}

QPoint CCanvasView::CanvasToScaled(QPoint canvasPoint) const {
    // Shifts from canvas into scaled-picture pixels: add the view origin, remove the destination
    // origin.
    return canvasPoint + m_view.topLeft() - m_destination.topLeft();
}

QPointF CCanvasView::CanvasToImage(QPoint canvasPoint) const {
    if (!HasScale()) return {};
    return QPointF(CanvasToScaled(canvasPoint)) / m_scale;
}

QPointF CCanvasView::ImageToCanvas(QPointF imagePoint) const {
    // The inverse of CanvasToImage, unrounded and with no HasScale check.
    return imagePoint * m_scale - QPointF(m_view.topLeft()) + QPointF(m_destination.topLeft());
}

}  // namespace velmora
