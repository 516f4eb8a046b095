#include "app/dialog_placement.h"

#include <algorithm>
#include <vector>

#include <QScreen>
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

QPoint PlaceBesideArea(const QSize& frame, const QRect& window, const QRect& area,
                       const QRect& screen, const QList<QRect>& taken) {
    // Each candidate slides along its edge in steps until it is clear of
    // the dialogs already open.
    struct Edge {
        QPoint start;
        QPoint step;
    };
    const int stepY = std::max(24, frame.height() / 4);
    const int stepX = std::max(24, frame.width() / 4);
    const std::vector<Edge> edges = {
        {{window.right() + 1, window.top()}, {0, stepY}},                 // right of the window
        {{window.left() - frame.width(), window.top()}, {0, stepY}},      // left of it
        {{window.left(), window.bottom() + 1}, {stepX, 0}},               // below it
        {{window.left(), window.top() - frame.height()}, {stepX, 0}},     // above it
        {{area.left(), area.bottom() + 1}, {stepX, 0}},                   // under the picture
        {{area.left(), area.bottom() + 1 - frame.height()}, {stepX, 0}},  // its corner
    };
    const auto clear = [&](const QRect& place) {
        if (!screen.contains(place)) return false;
        return std::none_of(taken.begin(), taken.end(),
                            [&place](const QRect& other) { return other.intersects(place); });
    };
    for (size_t i = 0; i < edges.size(); ++i) {
        QRect place(edges[i].start, frame);
        // Beside the window the dialog must not cover it; on the window it
        // must stay off the picture, except for the last resort.
        const bool onWindow = i >= 4;
        for (int n = 0; n < 64; ++n, place.translate(edges[i].step)) {
            if (!onWindow && place.intersects(window)) break;
            if (i == 4 && (place.intersects(area) || place.right() > area.right() ||
                           place.bottom() > window.bottom())) {
                break;
            }
            if (clear(place)) return place.topLeft();
            if (!screen.intersects(place)) break;
        }
    }
    // Nothing is clear of the other dialogs: the picture's corner, on screen.
    QRect place(QPoint(area.left(), area.bottom() + 1 - frame.height()), frame);
    place.moveLeft(std::clamp(place.left(), screen.left(),
                              std::max(screen.left(), screen.right() + 1 - frame.width())));
    place.moveTop(std::clamp(place.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    return place.topLeft();
}

void PlaceBesidePreview(QWidget& dialog, const QWidget& window, const QRect& globalArea,
                        const QList<QRect>& taken) {
    if (!dialog.isVisible()) dialog.adjustSize();
    const QScreen* screen = window.screen();
    const QRect available = screen ? screen->availableGeometry() : window.frameGeometry();
    dialog.move(PlaceBesideArea(dialog.frameGeometry().size(), window.frameGeometry(), globalArea,
                                available, taken));
}

}  // namespace velmora
