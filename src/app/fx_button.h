#pragma once

#include <array>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

namespace velmora {

// A push button, check box or radio button with its own caption for each
// look (normal, hovered, pressed, disabled). Drawn by the desktop's style
// with the desktop's palette unless the owner sets colours or a picture per
// look, so light and dark themes both work. Keyboard, focus and the
// clicked() signal are those of any Qt button.
class CFxButton : public QAbstractButton {
    Q_OBJECT

public:
    enum Kind { kPush, kCheckBox, kRadio };
    enum Look { kNormal = 0, kHovered = 1, kPressed = 2, kDisabled = 3 };
    enum ColorRole { kFace, kText, kDisabledText, kBorder };

    explicit CFxButton(QWidget* parent, Kind kind = kPush);

    void SetKind(Kind kind);
    Kind ButtonKind() const { return m_kind; }

    // The captions of the four looks; with sameForAll the first one is used
    // for every look.
    void SetCaptions(const QString& normal, const QString& hovered, const QString& pressed,
                     const QString& disabled, bool sameForAll = false);
    void SetCaption(const QString& caption) { SetCaptions(caption, {}, {}, {}, true); }
    QString Caption(Look look) const { return m_captions[look]; }

    // Overrides one of the palette's colours for this button; an invalid
    // colour goes back to the palette.
    void SetColor(ColorRole role, const QColor& color);
    // A picture drawn as the button's face in one look (a skin); a null
    // icon removes it.
    void SetLookIcon(Look look, const QIcon& icon);

    bool IsHovered() const { return m_hovered; }
    // The look painted now: pressed while held with the cursor over the
    // button, else hovered, else normal; disabled when disabled.
    Look CurrentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override;

private:
    QPalette LookPalette() const;

    Kind m_kind = kPush;
    bool m_hovered = false;
    std::array<QString, 4> m_captions;
    std::array<QIcon, 4> m_lookIcons;
    std::array<std::optional<QColor>, 4> m_colors;  // by ColorRole
};

}  // namespace velmora
