#pragma once

#include <QWidget>

namespace velmora {

class CObjectContainer;

// The room of the live pictures: the document canvas and the portrait
// canvas. One camera alone fills the room; in the two-camera view the
// document picture starts 100 pixels lower and the portrait picture sits in
// a 150 x 139 box at the top right.
class CPreviewArea : public QWidget {
    Q_OBJECT

public:
    enum class View { kDocument, kPortrait, kBoth };

    explicit CPreviewArea(QWidget* parent);

    CObjectContainer* DocumentCanvas() const { return m_document; }
    CObjectContainer* PortraitCanvas() const { return m_portrait; }
    void SetView(View view);
    View CurrentView() const { return m_view; }

    QSize sizeHint() const override { return {800, 600}; }
    QSize minimumSizeHint() const override { return {320, 240}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    CObjectContainer* m_document;  // children of this
    CObjectContainer* m_portrait;
    View m_view = View::kDocument;
};

}  // namespace velmora
