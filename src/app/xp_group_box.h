#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

namespace velmora {

// A group box drawing its own frame and caption: the classic style (a thin
// frame whose top line the caption interrupts) or a caption bar above a
// framed body. Its contents margins keep a layout set on it inside the body.
class CXPGroupBox : public QWidget {
    Q_OBJECT

public:
    enum Style { kClassic = 0, kCaptionBar = 1 };
    enum ColorRole { kFrame, kCaptionBackground, kBodyBackground, kText };

    explicit CXPGroupBox(QWidget* parent, const QString& caption = {});

    // Stored and drawn with one blank on each side.
    void SetCaption(const QString& caption);
    QString Caption() const { return m_caption; }
    void SetStyle(Style style);
    Style BoxStyle() const { return m_style; }
    // An invalid colour goes back to the palette's.
    void SetColor(ColorRole role, const QColor& color);
    QColor Color(ColorRole role) const;
    void SetCaptionAlignment(Qt::Alignment alignment);

    // Where the caption is drawn.
    QRect CaptionRect() const;
    // The caption bar of the bar style (empty in the classic style).
    QRect CaptionBarRect() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateMargins();

    QString m_caption;  // with its blanks
    Style m_style = kClassic;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<QColor> m_colors[4];
};

}  // namespace velmora
