/*
 * Paints a QAbstractButton through the style itself. Captions, skin icons and colour overrides are
 * kept in arrays indexed by the Look and ColorRole values. Each setter stores its value and asks
 * for a repaint, plus a new size when the text or kind changes. enterEvent and leaveEvent track
 * hover. paintEvent picks the current look and builds a QStyleOptionButton with a palette patched
 * by LookPalette. sizeHint measures the widest caption, so the size stays the same whatever look
 * is shown.
 */
#include "app/fx_button.h"

#include <algorithm>

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace velmora {

CFxButton::CFxButton(QWidget* parent, Kind kind) : QAbstractButton(parent) {
    // Makes Qt repaint on hover enter and leave, which the hovered caption and the style's hover
    // state rely on.
    setAttribute(Qt::WA_Hover);
    SetKind(kind);
}

void CFxButton::SetKind(Kind kind) {
    m_kind = kind;
    // Check boxes and radio buttons are checkable, so clicks reach nextCheckState; a push button
    // is not.
    setCheckable(kind != kPush);
    // Radio buttons of one parent exclude each other, as the platform's do.
    setAutoExclusive(kind == kRadio);
    updateGeometry();
    update();
}

void CFxButton::SetCaptions(const QString& normal, const QString& hovered, const QString& pressed,
                            const QString& disabled, bool sameForAll) {
    // Indexed by Look. Without sameForAll an empty caption stays empty, and that look then shows
    // no text.
    m_captions = {normal, sameForAll ? normal : hovered, sameForAll ? normal : pressed,
                  sameForAll ? normal : disabled};
    // The accessible name and the mnemonic follow the normal caption.
    setText(normal);
    updateGeometry();
    update();
}

void CFxButton::SetColor(ColorRole role, const QColor& color) {
    // An invalid colour stores nullopt, so LookPalette leaves that role to the widget's palette.
    m_colors[role] = color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    update();
}

void CFxButton::SetLookIcon(Look look, const QIcon& icon) {
    m_lookIcons[look] = icon;
    update();
}

CFxButton::Look CFxButton::CurrentLook() const {
    // Order sets priority: disabled beats pressed, and pressed beats hovered.
    if (!isEnabled()) return kDisabled;
    if (isDown()) return kPressed;
    if (m_hovered) return kHovered;
    return kNormal;
}

void CFxButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CFxButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CFxButton::nextCheckState() {
    // A check box toggles; a radio button only ever becomes checked.
    if (m_kind == kCheckBox) setChecked(!isChecked());
    if (m_kind == kRadio) setChecked(true);
}

QPalette CFxButton::LookPalette() const {
    QPalette colors = palette();
    if (m_colors[kFace]) {
        // This setColor overload sets every colour group, disabled included.
        colors.setColor(QPalette::Button, *m_colors[kFace]);
        colors.setColor(QPalette::Base, *m_colors[kFace]);
    }
    if (m_colors[kText]) {
        // Only active and inactive get the text colour, so disabled text keeps the palette's
        // unless kDisabledText is set.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            colors.setColor(group, QPalette::ButtonText, *m_colors[kText]);
            colors.setColor(group, QPalette::WindowText, *m_colors[kText]);
        }
    }
    if (m_colors[kDisabledText]) {
        colors.setColor(QPalette::Disabled, QPalette::ButtonText, *m_colors[kDisabledText]);
        colors.setColor(QPalette::Disabled, QPalette::WindowText, *m_colors[kDisabledText]);
    }
    return colors;
}

QSize CFxButton::sizeHint() const {
    QStyleOptionButton option;
    option.initFrom(this);
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const QString& caption : m_captions) {
        width =
            std::max(width, metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))));
    }
    QSize content(width, metrics.height());
    if (m_kind == kPush) {
        // The style adds its bevel and margins around the text size.
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
    }
    const bool check = m_kind == kCheckBox;
    const int indicator = style()->pixelMetric(
        check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, &option, this);
    const int spacing = style()->pixelMetric(
        check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, &option,
        this);
    // Room for the indicator and its gap; the height is at least the indicator's.
    content.rwidth() += indicator + spacing;
    content.setHeight(std::max(content.height(), indicator));
    return style()->sizeFromContents(check ? QStyle::CT_CheckBox : QStyle::CT_RadioButton, &option,
                                     content, this);
}

void CFxButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Look look = CurrentLook();
    QStyleOptionButton option;
    option.initFrom(this);
    option.palette = LookPalette();
    option.text = m_captions[look];
    option.icon = icon();
    option.iconSize = iconSize();
    // Flags set by initFrom are cleared so the state below comes only from this button's own look
    // and check state.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Raised |
                      QStyle::State_On | QStyle::State_Off);
    if (m_hovered && isEnabled()) option.state |= QStyle::State_MouseOver;
    // Only the pressed look is sunken; the disabled look is always drawn raised.
    option.state |= look == kPressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (m_kind != kPush) option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    // Covers a push button later made checkable through setCheckable.
    if (m_kind == kPush && isChecked()) option.state |= QStyle::State_On;

    // Skins apply only to push buttons; check boxes and radios always use the style's drawing.
    if (!m_lookIcons[look].isNull() && m_kind == kPush) {
        // A skin picture replaces the style's bevel; the caption goes on top.
        const QIcon::Mode mode = look == kDisabled ? QIcon::Disabled : QIcon::Normal;
        m_lookIcons[look].paint(&painter, rect(), Qt::AlignCenter, mode);
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    } else {
        const QStyle::ControlElement element = m_kind == kPush       ? QStyle::CE_PushButton
                                               : m_kind == kCheckBox ? QStyle::CE_CheckBox
                                                                     : QStyle::CE_RadioButton;
        style()->drawControl(element, &option, &painter, this);
    }
    if (m_colors[kBorder] && m_kind == kPush) {
        painter.setPen(QPen(*m_colors[kBorder], 1));
        painter.setBrush(Qt::NoBrush);
        // Drawn last, on top; the -1 adjustment keeps the right and bottom lines inside the
        // widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace velmora
