/*
 * Lays out the two preview canvases for the chosen view, again on every resize. In a single view
 * one canvas fills the room and the other is hidden; in kBoth the document canvas moves down and
 * the portrait canvas sits over its top right.
 */
#include "app/preview_area.h"

#include "app/object_container.h"

namespace velmora {

namespace {
constexpr int kTwoViewTopShift = 100;
constexpr QSize kPortraitBox{150, 139};
}  // namespace

CPreviewArea::CPreviewArea(QWidget* parent)
    : QWidget(parent),
      m_document(new CObjectContainer(this)),
      m_portrait(new CObjectContainer(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_portrait->hide();
}

void CPreviewArea::SetView(View view) {
    m_view = view;
    Arrange();
}

void CPreviewArea::resizeEvent(QResizeEvent* /*event*/) { Arrange(); }

void CPreviewArea::Arrange() {
    // One pixel clear of the room's edge, as the frame it replaces.
    const QRect room = rect().adjusted(1, 1, -1, -1);
    switch (m_view) {
        case View::kDocument:
            m_document->setGeometry(room);
            m_document->show();
            m_portrait->hide();
            break;
        case View::kPortrait:
            m_portrait->setGeometry(room);
            m_portrait->show();
            m_document->hide();
            break;
        case View::kBoth: {
            m_document->setGeometry(room.adjusted(0, kTwoViewTopShift, 0, 0));
            // Right-aligned in the room: with the room's right edge at 798, x is 798 − 150 + 1 =
            // 649, so the box spans 649–798.
            const QRect box(room.right() - kPortraitBox.width() + 1, room.top(),
                            kPortraitBox.width(), kPortraitBox.height());
            m_portrait->setGeometry(box.adjusted(1, 1, -1, -1));
            m_document->show();
            m_portrait->show();
            // The portrait box is 139 tall but the document area starts only 100 lower, so they
            // overlap and the portrait must be on top.
            m_portrait->raise();
            break;
        }
    }
}

}  // namespace velmora
