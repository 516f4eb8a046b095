#include "app/dialog_placement.h"

#include <QWidget>

namespace velmora {

void PlaceOverAreaBottom(QWidget& dialog, const QRect& globalArea) {
    // A dialog not shown yet has no size of its own: take its layout's.
    if (!dialog.isVisible()) dialog.adjustSize();
    // The frame, not the client area, is what has to sit on the edge.
    const QSize size = dialog.frameGeometry().size();
    const int x = globalArea.left() + (globalArea.width() - size.width()) / 2;
    const int y = globalArea.bottom() + 1 - size.height();
    dialog.move(x, y);
}

}  // namespace velmora
