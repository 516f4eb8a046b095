// The skinned controls: the looks and check behaviour of CFxButton under
// real mouse events, CLabel's flashing and links, CXPGroupBox's frame drawn
// crisply at both pixel densities, and the prefix combo box's choices.
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/fx_button.h"
#include "app/label.h"
#include "app/my_combo_box.h"
#include "app/xp_group_box.h"

using velmora::CFxButton;
using velmora::CLabel;
using velmora::CMyComboBox;
using velmora::CXPGroupBox;

// Receives the addresses the desktop would have been asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Every URL handed to Open, in the order the clicks produced them.
    QList<QUrl> opened;

public slots:
    // A public slot because QDesktopServices::setUrlHandler calls it by the name "Open".
    void Open(const QUrl& url) { opened.append(url); }
};

// A parent that counts the clicks its children pass on.
class ClickCounter : public QWidget {
public:
    // Counts only presses a child did not take and let travel up to this widget.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Each test builds its own window on the stack; controls made with new are its children and go
// with it at the end of the test.
class SkinnedControlsTest : public QObject {
    Q_OBJECT

private slots:
    // The list gives isChecked after each click in turn, so its length is also the number of
    // clicks made.
    void ButtonKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("checkedAfterClicks");
        QTest::newRow("push") << int(CFxButton::kPush) << QList<bool>{false, false};
        QTest::newRow("check box toggles")
            << int(CFxButton::kCheckBox) << QList<bool>{true, false, true};
        QTest::newRow("radio stays checked") << int(CFxButton::kRadio) << QList<bool>{true, true};
    }
    void ButtonKinds() {
        QFETCH(int, kind);
        QFETCH(QList<bool>, checkedAfterClicks);
        QWidget window;
        // The kind travels through the data table as an int and is cast back here.
        auto* button = new CFxButton(&window, static_cast<CFxButton::Kind>(kind));
        button->SetCaption(QStringLiteral("Button"));
        button->resize(120, 30);
        window.show();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        for (int i = 0; i < checkedAfterClicks.size(); ++i) {
            // (60, 15) is the middle of the 120 x 30 button; the clicked count must grow by one
            // each time, whatever the kind.
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(60, 15));
            QCOMPARE(button->isChecked(), checkedAfterClicks[i]);
            QCOMPARE(clicks.count(), i + 1);  // delivered to the owner as any click
        }
    }

    // Two radio buttons under one parent: checking the second unchecks the first.
    void RadioButtonsOfOneParentExcludeEachOther() {
        QWidget window;
        auto* first = new CFxButton(&window, CFxButton::kRadio);
        auto* second = new CFxButton(&window, CFxButton::kRadio);
        first->setGeometry(0, 0, 80, 30);
        second->setGeometry(0, 40, 80, 30);
        window.show();
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
        QVERIFY(!first->isChecked());
        QVERIFY(second->isChecked());
    }

    // Each look shows its own caption: hovered on entering, pressed only
    // while held with the cursor over the button, disabled when disabled.
    void LooksFollowTheMouse() {
        QWidget window;
        window.resize(300, 100);
        auto* button = new CFxButton(&window, CFxButton::kCheckBox);
        button->setGeometry(10, 10, 120, 30);
        button->SetCaptions(QStringLiteral("normal"), QStringLiteral("hover"),
                            QStringLiteral("down"), QStringLiteral("off"));
        window.show();
        // Hover looks depend on enter events, which a window that is not yet exposed does not
        // receive.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->CurrentLook(), CFxButton::kNormal);
        QTest::mouseMove(button, QPoint(60, 15));
        // QTRY because the enter event reaches the button only after the move is processed.
        QTRY_COMPARE(button->CurrentLook(), CFxButton::kHovered);
        QCOMPARE(button->Caption(button->CurrentLook()), QStringLiteral("hover"));
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(60, 15));
        QCOMPARE(button->CurrentLook(), CFxButton::kPressed);
        // Dragged off while held: no pressed look, and no toggle on release.
        QMouseEvent away(QEvent::MouseMove, QPointF(200, 80), button->mapToGlobal(QPointF(200, 80)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &away);
        QVERIFY(button->CurrentLook() != CFxButton::kPressed);
        // Released outside the button: even a check box stays unchecked.
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(200, 80));
        QVERIFY(!button->isChecked());
        // Moving over the window far from the button makes it leave, and the look returns to
        // normal.
        QTest::mouseMove(&window, QPoint(250, 90));
        QTRY_COMPARE(button->CurrentLook(), CFxButton::kNormal);
        button->setEnabled(false);
        QCOMPARE(button->CurrentLook(), CFxButton::kDisabled);
        QCOMPARE(button->Caption(CFxButton::kDisabled), QStringLiteral("off"));
        // After this call the disabled look shows "one", although its own caption was given empty.
        button->SetCaptions(QStringLiteral("one"), {}, {}, {}, true);
        QCOMPARE(button->Caption(CFxButton::kDisabled), QStringLiteral("one"));
    }

    // A flashing label hides its text every other 500 ms.
    void LabelFlashesText() {
        QWidget window;
        window.resize(200, 60);
        auto* label = new CLabel(&window, QStringLiteral("WWWW"));
        label->setGeometry(0, 0, 200, 60);
        QFont font = label->font();
        font.setPixelSize(40);
        // 40-pixel red text on white, so the lit text covers far more than 100 strongly red
        // pixels.
        label->setFont(font);
        label->SetTextColor(Qt::red);
        label->SetBackgroundColor(Qt::white);
        window.show();
        // Counts pixels of a fresh grab with red above 200 and green below 80, which only the text
        // colour gives.
        auto redPixels = [&] {
            const QImage shot = label->grab().toImage();
            int red = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 200 && c.green() < 80;
                }
            }
            return red;
        };
        QVERIFY(redPixels() > 100);
        label->SetFlash(CLabel::kFlashText);
        // Flashing starts in the on phase, with the text still shown.
        QVERIFY(label->FlashPhaseOn());
        // Waits up to 3 s for the off phase, when no red pixel may remain.
        QTRY_VERIFY_WITH_TIMEOUT(!label->FlashPhaseOn(), 3000);
        QCOMPARE(redPixels(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(label->FlashPhaseOn(), 3000);
        QVERIFY(redPixels() > 100);
        label->SetFlash(CLabel::kNoFlash);
        // Two intervals after flashing stops, the phase is still on: stopping leaves the text
        // shown.
        QTest::qWait(2 * CLabel::kFlashIntervalMs);
        QVERIFY(label->FlashPhaseOn());
    }

    void LabelFlashesBackground() {
        QWidget window;
        auto* label = new CLabel(&window, QStringLiteral("x"));
        label->resize(50, 20);
        label->SetBackgroundColor(QColor(0, 200, 0));
        window.show();
        label->SetFlash(CLabel::kFlashBackground);
        // (1, 1) lies inside the label, away from any glyph of the single "x".
        auto corner = [&] { return label->grab().toImage().pixelColor(1, 1); };
        QCOMPARE(corner(), QColor(0, 200, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!label->FlashPhaseOn(), 3000);
        // In the off phase the label shows the window's palette colour instead of its green.
        QCOMPARE(corner(), window.palette().color(QPalette::Window));
    }

    // What a click on a link label opens: web addresses only, and mail to
    // the address alone.
    void LabelLinks_data() {
        // An empty expected URL means the click must open nothing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("target") << int(CLabel::kOpenLink) << "主页"
                                << "https://example.com/velmora"
                                << QUrl("https://example.com/velmora");
        QTest::newRow("text as address") << int(CLabel::kOpenLink) << "www.example.com"
                                         << "" << QUrl("http://www.example.com");
        // A file URL as target gives no link URL at all.
        QTest::newRow("local program refused") << int(CLabel::kOpenLink) << "x"
                                               << "file:///usr/bin/xterm" << QUrl();
        QTest::newRow("mail") << int(CLabel::kMailLink) << "info@example.com"
                              << "" << QUrl("mailto:info@example.com");
        // The question mark is percent-encoded into the path, so the mail address carries no
        // query.
        QTest::newRow("mail with a query stays an address")
            << int(CLabel::kMailLink) << "a@example.com?attach=/etc/passwd"
            << "" << QUrl("mailto:a@example.com%3Fattach=/etc/passwd");
        QTest::newRow("no link") << int(CLabel::kNoLink) << "https://example.com"
                                 << "" << QUrl();
    }
    void LabelLinks() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QUrl, expected);
        // A ClickCounter parent shows whether the label passed the click on.
        ClickCounter parent;
        parent.resize(200, 50);
        auto* label = new CLabel(&parent, text);
        label->setGeometry(0, 0, 200, 30);
        label->SetLink(static_cast<CLabel::LinkKind>(kind), target);
        parent.show();
        QCOMPARE(label->LinkUrl(), expected);
        // Whatever the kind or input, the link URL never has a query part.
        QVERIFY(label->LinkUrl().query().isEmpty());
        UrlCatcher catcher;
        // The handlers send opens for these schemes to the catcher instead of the desktop; they
        // are unset before any comparison, so a failing row cannot leave them set.
        for (const char* scheme : {"http", "https", "mailto"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");
        }
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        for (const char* scheme : {"http", "https", "mailto"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
        // Exactly one open of the expected URL, or none when no URL is expected.
        QCOMPARE(catcher.opened, expected.isEmpty() ? QList<QUrl>{} : QList<QUrl>{expected});
        // Without a link the click goes on to the parent.
        QCOMPARE(parent.presses, kind == CLabel::kNoLink ? 1 : 0);
    }

    // The frame is one logical pixel of the frame colour, drawn without
    // blending at density 1 and 2; the caption interrupts it; the body
    // margins keep children below the caption.
    void GroupBoxDrawsCrisply_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("classic, density 1") << int(CXPGroupBox::kClassic) << 1.0;
        QTest::newRow("classic, density 2") << int(CXPGroupBox::kClassic) << 2.0;
        QTest::newRow("caption bar, density 1") << int(CXPGroupBox::kCaptionBar) << 1.0;
        QTest::newRow("caption bar, density 2") << int(CXPGroupBox::kCaptionBar) << 2.0;
    }
    void GroupBoxDrawsCrisply() {
        QFETCH(int, style);
        QFETCH(qreal, ratio);
        QWidget window;
        auto* box = new CXPGroupBox(&window, QStringLiteral("曝光"));
        box->SetStyle(static_cast<CXPGroupBox::Style>(style));
        box->SetColor(CXPGroupBox::kFrame, QColor(255, 0, 0));
        box->SetColor(CXPGroupBox::kCaptionBackground, QColor(0, 0, 255));
        box->resize(200, 120);
        // The caption is padded with one space on each side.
        QCOMPARE(box->Caption(), QStringLiteral(" 曝光 "));
        const QMargins margins = box->contentsMargins();
        const QRect caption = box->CaptionRect();
        // The top margin lies below both the caption and its bar, so children never overlap them.
        QVERIFY(margins.top() > caption.bottom());
        QVERIFY(margins.top() > box->CaptionBarRect().bottom());

        // Sized in device pixels; with the ratio set, render paints in logical coordinates, and
        // the black fill shows wherever nothing is painted.
        QImage shot(QSize(200, 120) * ratio, QImage::Format_ARGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::black);
        box->render(&shot);
        // device is the number of device pixels per logical pixel, 1 or 2; logical row 100 lies
        // below the caption.
        const int device = static_cast<int>(ratio);
        const int y = 100 * device;
        // The left edge: frame colour on exactly `ratio` device columns.
        for (int x = 0; x < device; ++x) QCOMPARE(shot.pixelColor(x, y), QColor(255, 0, 0));
        // The next column is not frame red, so the line spills no blended colour past one logical
        // pixel.
        QVERIFY(shot.pixelColor(device, y) != QColor(255, 0, 0));
        // The last device column of logical column 199, for example 199 * 2 + 1 = 399 at density
        // 2.
        QCOMPARE(shot.pixelColor(199 * device + device - 1, y), QColor(255, 0, 0));
        if (style == CXPGroupBox::kClassic) {
            // The top line runs beside the caption, not through it.
            const int top = caption.center().y() * device;
            QCOMPARE(shot.pixelColor(2 * device, top), QColor(255, 0, 0));
            QVERIFY(shot.pixelColor((caption.left() + 2) * device, top) != QColor(255, 0, 0));
        } else {
            // In the caption bar style, the point (100, 2) lies in the bar and shows the caption
            // background blue.
            QCOMPARE(shot.pixelColor(100 * device, 2 * device), QColor(0, 0, 255));
        }
    }

    // Prefixes are separated by "|"; an empty selected value means no prefix is selected.
    void PrefixComboFilling_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("selected");
        QTest::newRow("default list") << "IMG|TXT|JPG"
                                      << "TXT" << QStringList{"IMG", "TXT", "JPG"} << "TXT";
        QTest::newRow("prefix not listed") << "IMG|TXT"
                                           << "ABC" << QStringList{"IMG", "TXT"} << "";
        // "A||B" yields only "A": filling stops at the empty piece, so "B" can be neither listed
        // nor selected.
        QTest::newRow("filling stops at an empty piece") << "A||B"
                                                         << "B" << QStringList{"A"} << "";
        QTest::newRow("empty list") << ""
                                    << "IMG" << QStringList{} << "";
    }
    void PrefixComboFilling() {
        QFETCH(QString, list);
        QFETCH(QString, prefix);
        QFETCH(QStringList, items);
        QFETCH(QString, selected);
        QWidget window;
        auto* combo = new CMyComboBox(&window);
        combo->SetPrefixList(list, prefix);
        QCOMPARE(combo->Prefixes(), items);
        // The editor entry is always the last item, even when the list is empty.
        QCOMPARE(combo->itemText(combo->count() - 1), QStringLiteral("编辑..."));
        QCOMPARE(combo->Prefix(), selected);
    }

    // Choosing another prefix restarts the numbering; the editor entry asks
    // for the editor and keeps the selection.
    void PrefixComboChoices() {
        QWidget window;
        auto* combo = new CMyComboBox(&window);
        combo->SetPrefixList(QStringLiteral("IMG|TXT|JPG"), QStringLiteral("TXT"));
        window.show();
        QSignalSpy chosen(combo, &CMyComboBox::prefixChosen);
        QSignalSpy edit(combo, &CMyComboBox::editRequested);
        // Each Down moves the selection one item; choosing a new prefix emits prefixChosen with
        // its text.
        QTest::keyClick(combo, Qt::Key_Down);  // TXT -> JPG
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("JPG"));
        // Landing on the editor entry emits editRequested instead of prefixChosen, and the
        // selection goes back to "JPG".
        QTest::keyClick(combo, Qt::Key_Down);  // JPG -> the editor entry
        QCOMPARE(edit.count(), 1);
        QCOMPARE(combo->Prefix(), QStringLiteral("JPG"));
        QCOMPARE(chosen.count(), 0);
        // Index 2 is "JPG", the prefix already shown.
        emit combo->activated(2);  // the shown prefix again: no restart
        QCOMPARE(chosen.count(), 0);
        // The editor closed with OK: the selection stays where it still
        // names a prefix, else the first one.
        combo->ReplacePrefixes(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        // The selection was at index 2, which in the new list names "C".
        QCOMPARE(combo->Prefix(), QStringLiteral("C"));
        combo->ReplacePrefixes({QStringLiteral("X"), QStringLiteral("Y")});
        // Index 2 no longer names a prefix in a two-item list, so the first one, "X", is selected.
        QCOMPARE(combo->Prefix(), QStringLiteral("X"));
        // Two prefixes plus the editor entry.
        QCOMPARE(combo->count(), 3);
    }
};

QTEST_MAIN(SkinnedControlsTest)
#include "skinned_controls_test.moc"
