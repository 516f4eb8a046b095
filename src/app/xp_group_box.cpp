/*
 * Paints a group box in one of two looks and keeps its contents margins in step with the caption's
 * font. Setters store the caption, style, colours or alignment and request a repaint. The caption
 * and style setters, and font and style change events, also recompute the margins, so a layout set
 * on the box stays below the caption. CaptionRect and CaptionBarRect give the geometry that
 * paintEvent builds on. Color falls back to palette roles for any role without its own colour.
 */
#include "app/xp_group_box.h"

#include <QEvent>
#include <QPainter>

namespace velmora {

namespace {

// A one-pixel frame as four filled strips: exact at any pixel density,
// where a stroked rectangle may be shifted or blended.
void DrawFrame(QPainter& painter, const QRect& rect, const QColor& color) {
    // QRect's bottom() and right() are the last pixels inside, so all four strips stay within
    // rect.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

constexpr int kCaptionIndent = 8;  // the classic caption's distance from the frame's corner
constexpr int kBarPadding = 4;     // the bar is the caption's height plus this
constexpr int kBodyMargin = 6;

}  // namespace

CXPGroupBox::CXPGroupBox(QWidget* parent, const QString& caption) : QWidget(parent) {
    SetCaption(caption);
}

void CXPGroupBox::SetCaption(const QString& caption) {
    // The blanks widen the gap where the caption interrupts the classic frame; the accessible name
    // gets the bare caption.
    m_caption = QLatin1Char(' ') + caption + QLatin1Char(' ');
    setAccessibleName(caption);
    UpdateMargins();
    update();
}

void CXPGroupBox::SetStyle(Style style) {
    m_style = style;
    UpdateMargins();
    update();
}

void CXPGroupBox::SetColor(ColorRole role, const QColor& color) {
    m_colors[role] = color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    update();
}

QColor CXPGroupBox::Color(ColorRole role) const {
    if (m_colors[role]) return *m_colors[role];
    // Frame uses Dark, both backgrounds use Button, and the text (the default case) uses
    // WindowText.
    switch (role) {
        case kFrame:
            return palette().color(QPalette::Dark);
        case kCaptionBackground:
        case kBodyBackground:
            return palette().color(QPalette::Button);
        default:
            return palette().color(QPalette::WindowText);
    }
}

void CXPGroupBox::SetCaptionAlignment(Qt::Alignment alignment) {
    // Vertical bits are dropped; only the horizontal ones steer CaptionRect.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QRect CXPGroupBox::CaptionRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(m_caption);
    const int height = metrics.height();
    const int indent = m_style == kClassic ? kCaptionIndent : kBarPadding;
    int x = indent;
    // Right overrides centre, which overrides the indent. With width 200, a 60-pixel caption and
    // the classic style, x is 8 for left, 70 for centre and 132 for right.
    if (m_alignment & Qt::AlignHCenter) x = (this->width() - width) / 2;
    if (m_alignment & Qt::AlignRight) x = this->width() - indent - width;
    // The bar style puts half of the bar's extra 4 pixels above the caption.
    const int y = m_style == kClassic ? 0 : kBarPadding / 2;
    return QRect(x, y, width, height);
}

QRect CXPGroupBox::CaptionBarRect() const {
    if (m_style == kClassic) return {};
    // The bar is the font height plus 4, so a 17-pixel font gives a 21-pixel bar.
    return QRect(0, 0, width(), fontMetrics().height() + kBarPadding);
}

void CXPGroupBox::UpdateMargins() {
    // Classic needs only the caption height plus 3, since the frame line starts mid-caption; the
    // bar style needs the bar plus the 6-pixel margin. A 17-pixel font gives 20 or 27.
    const int top = m_style == kClassic ? fontMetrics().height() + kBodyMargin / 2
                                        : fontMetrics().height() + kBarPadding + kBodyMargin;
    setContentsMargins(kBodyMargin, top, kBodyMargin, kBodyMargin);
}

QSize CXPGroupBox::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // Caption width plus an 8-pixel indent on each side, whatever the style or alignment.
    const int captionWidth = fontMetrics().horizontalAdvance(m_caption) + 2 * kCaptionIndent;
    QSize hint = QWidget::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), captionWidth));
    // At least the two margins, so the box never gets shorter than its caption and bottom margin.
    hint.setHeight(std::max(hint.height(), margins.top() + margins.bottom()));
    return hint;
}

void CXPGroupBox::changeEvent(QEvent* event) {
    // A new font or style changes the font height the top margin is built from.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateMargins();
    QWidget::changeEvent(event);
}

void CXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With antialiasing off, the one-pixel strips stay solid instead of blending.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect caption = CaptionRect();
    if (m_style == kClassic) {
        // The frame's top line runs through the middle of the caption, and
        // the caption's own background interrupts it.
        const int top = caption.center().y();
        DrawFrame(painter, QRect(0, top, width(), height() - top), Color(kFrame));
        painter.fillRect(caption, palette().color(QPalette::Window));
    } else {
        const QRect bar = CaptionBarRect();
        painter.fillRect(bar, Color(kCaptionBackground));
        // The body starts on the row after the bar and fills the rest of the height.
        painter.fillRect(QRect(0, bar.bottom() + 1, width(), height() - bar.height()),
                         Color(kBodyBackground));
        DrawFrame(painter, rect(), Color(kFrame));
        // A frame-coloured line over the bar's last row separates it from the body.
        painter.fillRect(QRect(0, bar.bottom(), width(), 1), Color(kFrame));
    }
    // A disabled box uses the palette's disabled text colour, ignoring any colour set for kText.
    painter.setPen(isEnabled() ? Color(kText)
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    // Centring in CaptionRect puts the text, blanks included, exactly in the box that was measured
    // for it.
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

}  // namespace velmora
