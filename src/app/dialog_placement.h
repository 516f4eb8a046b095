#pragma once

#include <QRect>

class QWidget;

namespace velmora {

// Moves a small tool dialog so that it sits horizontally centred over an
// area of the main window (the preview, in global coordinates) with its
// bottom edge on the area's bottom edge; its size is unchanged. The operator
// keeps seeing the page while the dialog runs. Call it once the dialog is
// shown: only then are its frame's margins known.
void PlaceOverAreaBottom(QWidget& dialog, const QRect& globalArea);

}  // namespace velmora
