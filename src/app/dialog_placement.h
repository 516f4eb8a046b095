#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora {

// Moves a small tool dialog so that it sits horizontally centred over an
// area of the main window (the preview, in global coordinates) with its
// bottom edge on the area's bottom edge; its size is unchanged. Call it once
// the dialog is shown: only then are its frame's margins known.
void PlaceOverAreaBottom(QWidget& dialog, const QRect& globalArea);

// Where a tool dialog whose frame is `frame` goes so that the operator keeps
// seeing the live picture and the window's buttons: beside the main window
// (right, left, below, above) where the screen has room, otherwise on the
// window below the picture, and only when nothing else fits over the
// picture's bottom-left corner. Never over `taken` (the other tool dialogs
// open) while there is a place that avoids them. All in global coordinates.
QPoint PlaceBesideArea(const QSize& frame, const QRect& window, const QRect& area,
                       const QRect& screen, const QList<QRect>& taken);

// PlaceBesideArea for a shown dialog, on the screen the window is on.
void PlaceBesidePreview(QWidget& dialog, const QWidget& window, const QRect& globalArea,
                        const QList<QRect>& taken);

}  // namespace velmora
