#pragma once

#include <optional>

#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QUrl>

namespace velmora {

// A text label with its own colours and font, an optional frame, flashing
// text or background, and an optional link. Colours not set follow the
// desktop's palette.
class CLabel : public QLabel {
    Q_OBJECT

public:
    enum FlashMode { kNoFlash, kFlashText, kFlashBackground };
    enum LinkKind { kNoLink, kOpenLink, kMailLink };
    static constexpr int kFlashIntervalMs = 500;

    explicit CLabel(QWidget* parent, const QString& text = {});

    // An invalid colour goes back to the palette's.
    void SetTextColor(const QColor& color);
    void SetBackgroundColor(const QColor& color);
    // A transparent label shows its parent through; otherwise it fills its
    // background.
    void SetTransparent(bool transparent);
    void SetFontName(const QString& family);
    void SetFontSize(int points);
    void SetFontBold(bool bold);
    void SetFontItalic(bool italic);
    void SetFontUnderline(bool underline);
    void SetBorder(bool border);
    void SetSunken(bool sunken);
    void SetFlash(FlashMode mode);
    FlashMode Flash() const { return m_flash; }
    // False during the "off" half of a flash.
    bool FlashPhaseOn() const { return m_phaseOn; }
    // A click opens the target (or, without one, the text) as a web
    // address, or writes mail to the address in the text.
    void SetLink(LinkKind kind, const QString& target = {});
    LinkKind Link() const { return m_link; }
    // What a click opens now; empty when nothing would open.
    QUrl LinkUrl() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ToggleFlash();
    void ApplyLook();
    void ApplyFrame();

    std::optional<QColor> m_textColor;
    std::optional<QColor> m_backgroundColor;
    bool m_transparent = true;
    bool m_border = false;
    bool m_sunken = false;
    FlashMode m_flash = kNoFlash;
    bool m_phaseOn = true;
    QTimer m_flashTimer;
    LinkKind m_link = kNoLink;
    QString m_linkTarget;
    bool m_linkPressed = false;
    bool m_applying = false;  // ApplyLook changes the palette itself
};

}  // namespace velmora
