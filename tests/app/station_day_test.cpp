// A clerk's day at the station, on the virtual camera: deleting from the
// strip, a disk that takes no page, the custom rectangle across a restart,
// a window that stays on its screen, and an open document that outlives the
// station.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/continuous_shoot_dialog.h"
#include "app/dialog_placement.h"
#include "app/fx_button.h"
#include "app/main_window.h"
#include "app/merge_dialog.h"
#include "app/object_container.h"
#include "app/pdf_tif_dialog.h"
#include "app/preview_area.h"
#include "app/thumbnail_item.h"
#include "app_test_support.h"
#include "camera/device_discovery.h"
#include "output/ini_file.h"
#include "output/pdf_writer.h"
#include "station_test_support.h"

using velmora::CMainWindow;
using velmora::StartStep;

class StationDayTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
    QStringList m_questions;
    bool m_answer = true;

    QString Path(const QString& name) const { return m_dir->filePath(name); }

    void WriteSettings(const QStringList& extra = {}) {
        QStringList keys{QStringLiteral("FILE/FOLDPATH=") + Path(QStringLiteral("out")),
                         "FILE/TypeofImageName=0",
                         "FILE/PREFIX=BANK",
                         "IMAGE/INDEX=44",
                         "IMAGE/DocCamWidth=640",
                         "IMAGE/DocCamHeight=480",
                         "IMAGE/PorCamWidth=640",
                         "IMAGE/PorCamHeight=480",
                         "IMAGE/DATEFOLDER=FALSE",
                         "IMAGE/CUTPAGETYPE=0",
                         "SOUND/Play=false"};
        keys << extra;
        QVERIFY(velmora::test::WriteSettingsKeys(Path(QStringLiteral("Sys.ini")), keys));
    }

    std::string StoredKey(const char* section, const char* key) const {
        velmora::IniFile ini(Path(QStringLiteral("Sys.ini")).toStdString());
        return ini.ReadString(section, key);
    }

    velmora::StationConfig MakeConfig() {
        velmora::StationConfig config = velmora::test::TestStationConfig(*m_dir, "day", m_messages);
        config.options.virtualSource = "";
        config.confirm = [this](const QString& text) {
            m_questions << text;
            return m_answer;
        };
        return config;
    }

    std::unique_ptr<CMainWindow> StartWindow() {
        auto window = std::make_unique<CMainWindow>(MakeConfig());
        QSignalSpy firstFrame(window.get(), &CMainWindow::firstFrameShown);
        if (!window->Initialize()) return nullptr;
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        if (firstFrame.isEmpty() && !firstFrame.wait(30000)) return nullptr;
        return window;
    }

    static velmora::CFxButton* Button(QWidget& window, const QString& caption) {
        return velmora::test::FindFxButton(window, caption);
    }

    static QStringList Capture(CMainWindow& window) {
        QSignalSpy finished(&window, &CMainWindow::captureFinished);
        QTest::keyClick(&window, Qt::Key_Space);
        if (!finished.wait(60000)) return {QStringLiteral("no capture ended")};
        return finished.takeFirst().at(0).toStringList();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        velmora::test::KeepStationInside(*m_dir);
    }

    // Right-click, "删除文件": the item that was clicked goes away under its
    // own event handler. The operator is asked first, the file goes to the
    // trash, and Ctrl+Z brings it back until the next capture.
    void DeletingFromTheStripAsksAndCanBeUndone() {
        WriteSettings();
        auto window = StartWindow();
        QVERIFY(window);
        const QString first = Capture(*window).value(0);
        const QString second = Capture(*window).value(0);
        QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(second));
        QCOMPARE(window->RecentCaptures(), (QStringList{second, first}));

        const auto rightClickDelete = [&window](const QString& path) {
            velmora::ThumbnailItem* item = nullptr;
            for (auto* candidate : window->findChildren<velmora::ThumbnailItem*>()) {
                if (candidate->File() == path && candidate->isVisible()) item = candidate;
            }
            QVERIFY(item);
            QTimer::singleShot(100, [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                // As the operator picks it: highlighted, then Return.
                for (QAction* action : menu->actions()) {
                    if (action->text() == QStringLiteral("删除文件")) menu->setActiveAction(action);
                }
                QTest::keyClick(menu, Qt::Key_Return);
            });
            QTest::mouseClick(item, Qt::RightButton);
            QTest::qWait(50);
        };

        m_answer = false;
        rightClickDelete(second);
        QCOMPARE(m_questions.size(), 1);
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(window->RecentCaptures().size(), 2);

        m_answer = true;
        rightClickDelete(second);
        QCOMPARE(m_questions.size(), 2);
        QVERIFY(!QFileInfo::exists(second));
        QCOMPARE(window->RecentCaptures(), QStringList{first});
        QVERIFY(window->StatusText().contains(QFileInfo(second).fileName()));

        // A thumbnail dragged out carries its file, for a mail or a form.
        for (auto* item : window->findChildren<velmora::ThumbnailItem*>()) {
            if (item->File() != first || !item->isVisible()) continue;
            std::unique_ptr<QMimeData> data(item->DragData());
            QVERIFY(data);
            QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(first)});
        }

        QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(window->RecentCaptures(), (QStringList{second, first}));
        QVERIFY2(!window->UndoDelete(), "one undo per deletion");

        // After the next capture the deletion stays done.
        QVERIFY(window->DeleteRecent(first));
        Capture(*window);
        QVERIFY(!window->UndoDelete());
        QVERIFY(!QFileInfo::exists(first));
    }

    // The output folder cannot take the page: the operator sees why, and
    // the running number stays where it was.
    void APageNotWrittenIsShownAndKeepsTheNumber() {
        WriteSettings({QStringLiteral("FILE/FOLDPATH=") + Path(QStringLiteral("blocked/out"))});
        QFile blocker(Path(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto window = StartWindow();
        QVERIFY(window);
        const QStringList files = Capture(*window);
        QVERIFY(files.isEmpty());
        QVERIFY2(window->StatusText().startsWith(QStringLiteral("未保存")),
                 qPrintable(window->StatusText()));
        QVERIFY(!m_messages.isEmpty());
        auto* number = window->findChild<QLineEdit*>(QStringLiteral("numberEdit"));
        QCOMPARE(number->text(), QStringLiteral("44"));
        QCOMPARE(StoredKey("IMAGE", "INDEX"), std::string("44"));
        QVERIFY(window->RecentCaptures().isEmpty());
    }

    // Choices reach Sys.ini as they are made; the custom rectangle comes back
    // after a restart and crops the first capture.
    void TheCustomRectangleAndTheChoicesOutliveTheStation() {
        WriteSettings();
        velmora::IntRect drawn;
        {
            auto window = StartWindow();
            QVERIFY(window);
            QTest::mouseClick(Button(*window, QStringLiteral("存储为同一PDF文件")), Qt::LeftButton);
            QTest::mouseClick(Button(*window, QStringLiteral("存储为同一PDF文件")), Qt::LeftButton);
            QTest::mouseClick(Button(*window, QStringLiteral("条形码识别")), Qt::LeftButton);
            QTest::mouseClick(Button(*window, QStringLiteral("自定义")), Qt::LeftButton);
            velmora::CObjectContainer* canvas = window->Preview()->DocumentCanvas();
            const QPoint from(canvas->width() / 4, canvas->height() / 4);
            const QPoint to(canvas->width() / 2, canvas->height() * 3 / 4);
            QTest::mousePress(canvas, Qt::LeftButton, {}, from);
            QTest::mouseMove(canvas, to);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
            drawn = canvas->GetCropRectangle();
            QVERIFY(drawn.right - drawn.left > 50);
            // No close: a power cut now loses nothing once the short write
            // delay has passed.
            QTRY_COMPARE_WITH_TIMEOUT(StoredKey("IMAGE", "CUTPAGETYPE"), std::string("2"), 5000);
            QCOMPARE(StoredKey("OTHER", "RECOGNIZE"), std::string("TRUE"));
            QCOMPARE(StoredKey("IMAGE", "PDFORTIF"), std::string("0"));
            const std::string rect = std::to_string(drawn.left) + "," + std::to_string(drawn.top) +
                                     "," + std::to_string(drawn.right) + "," +
                                     std::to_string(drawn.bottom);
            QCOMPARE(StoredKey("POSITION", "Document"), rect);
        }
        auto window = StartWindow();
        QVERIFY(window);
        velmora::CObjectContainer* canvas = window->Preview()->DocumentCanvas();
        QCOMPARE(canvas->CurrentMode(), velmora::CObjectContainer::kRectangleMode);
        QCOMPARE(canvas->GetCropRectangle(), drawn);
        const QStringList files = Capture(*window);
        QCOMPARE(files.size(), 1);
        const QImage page(files.at(0));
        QVERIFY(std::abs(page.width() - (drawn.right - drawn.left)) <= 2);
        QVERIFY(window->StatusText().contains(files.at(0)));
    }

    // The window opens inside the screen, does not grow as captures come,
    // and has a size below which the controls would crowd each other.
    void TheWindowStaysOnItsScreen() {
        WriteSettings();
        auto window = StartWindow();
        QVERIFY(window);
        const QRect available = window->screen()->availableGeometry();
        const QRect placed = window->frameGeometry();
        QVERIFY2(available.contains(placed),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(window->minimumWidth() > 0 && window->minimumHeight() > 0);
        const QSize before = window->size();
        for (int i = 0; i < 10; ++i) Capture(*window);
        QTest::qWait(100);
        QCOMPARE(window->size(), before);
        QCOMPARE(window->RecentCaptures().size(), 8);
    }

    // A second station on the same Sys.ini would hand out the same numbers.
    void ASecondStationOnTheSameSettingsSaysSoAndStops() {
        WriteSettings();
        auto first = StartWindow();
        QVERIFY(first);
        CMainWindow second(MakeConfig());
        QVERIFY(!second.Initialize());
        QVERIFY(!m_messages.isEmpty());
        QVERIFY(m_messages.last().contains(Path(QStringLiteral("Sys.ini"))));
    }

    // Tool windows go beside the window where the screen has room, else
    // under the picture, and never onto each other.
    void ToolWindowsKeepThePictureAndEachOtherFree() {
        const QSize dialog(300, 200);
        const QRect screen(0, 0, 1920, 1080);
        const QRect window(100, 100, 1100, 760);
        const QRect picture(110, 110, 800, 600);
        const QPoint first = velmora::PlaceBesideArea(dialog, window, picture, screen, {});
        QCOMPARE(first, QPoint(1200, 100));
        const QRect placed(first, dialog);
        const QPoint second = velmora::PlaceBesideArea(dialog, window, picture, screen, {placed});
        QVERIFY(!QRect(second, dialog).intersects(placed));
        QVERIFY(!QRect(second, dialog).intersects(window));
        QVERIFY(screen.contains(QRect(second, dialog)));

        // A window that fills a 1366 x 768 screen: nowhere beside it, and the
        // strip under the picture is too low, so the picture's corner.
        const QRect small(0, 0, 1366, 768);
        const QRect full(0, 0, 1366, 768);
        const QRect view(5, 5, 1000, 620);
        const QPoint corner = velmora::PlaceBesideArea(dialog, full, view, small, {});
        QCOMPARE(corner, QPoint(5, 625 - 200));
        // A low dialog fits under the picture instead.
        const QSize low(300, 100);
        const QPoint under = velmora::PlaceBesideArea(low, full, view, small, {});
        QCOMPARE(under, QPoint(5, 625));
    }

    // Pages gathered into a PDF: kept in a journal while the document is
    // open, written when the station closes, and after an interruption
    // offered again at the next start.
    void AnOpenDocumentIsWrittenAtCloseAndRecoveredAfterAKill() {
        WriteSettings({"IMAGE/PDFORTIF=2"});
        const QString journal = Path(QStringLiteral("Sys.ini.open-document"));
        QString journalText;
        std::string documentPath;
        std::vector<std::string> pages;
        {
            auto window = StartWindow();
            QVERIFY(window);
            Capture(*window);
            Capture(*window);
            QVERIFY(window->CurrentDocument());
            QCOMPARE(window->CurrentDocument()->Pages().size(), size_t{2});
            documentPath = window->CurrentDocument()->DocumentPath();
            pages = window->CurrentDocument()->Pages();
            QFile file(journal);
            QVERIFY(file.open(QIODevice::ReadOnly));
            journalText = QString::fromUtf8(file.readAll());
            window->close();  // as SIGTERM does
        }
        QCOMPARE(velmora::CountPdfPages(documentPath), 2);
        QVERIFY(!QFileInfo::exists(journal));

        // A power cut before the close: the journal and the pages are there.
        QFile::remove(QString::fromStdString(documentPath));
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(journalText.toUtf8());
        file.close();
        auto window = StartWindow();
        QVERIFY(window);
        QVERIFY(window->CurrentDocument());
        QCOMPARE(window->CurrentDocument()->Pages(), pages);
        QVERIFY(window->findChild<velmora::CPdfTifDlg*>());
        QVERIFY(window->StatusText().contains(QString::fromStdString(documentPath)));
    }

    // The camera leaves automatic exposure behind the window's back (its
    // own settings dialog, another program): the Auto box follows it.
    void TheAutoBoxFollowsTheCamera() {
        WriteSettings({"Camera/AutoExposure=true"});
        auto window = StartWindow();
        QVERIFY(window);
        velmora::CFxButton* automatic = Button(*window, QStringLiteral("自动"));
        QVERIFY(automatic);
        QVERIFY(automatic->isChecked());
        velmora::CCaptureDevice* camera = window->DocumentCamera();
        velmora::PropertyRange range;
        QCOMPARE(camera->GetPropertyRange(velmora::CameraProperty::Exposure, range),
                 velmora::ControlStatus::kOk);
        // A value inside the range is a manual setting.
        camera->SetProperty(range.minimum, velmora::CameraProperty::Exposure);
        QTRY_VERIFY_WITH_TIMEOUT(!automatic->isChecked(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(StoredKey("Camera", "AutoExposure"), std::string("false"), 5000);
        // And back: past the range hands exposure to the camera again.
        camera->SetProperty(range.maximum + 1, velmora::CameraProperty::Exposure);
        QTRY_VERIFY_WITH_TIMEOUT(automatic->isChecked(), 5000);
    }

    // "浏览图像" on a desktop with no program for folders: the click is not
    // lost, the operator reads where the images are and has the path to paste.
    void BrowsingWithoutAFileManagerSaysWhereTheImagesAre() {
        WriteSettings();
        // No desktop files anywhere: xdg-mime names no program for folders.
        const QByteArray empty = Path(QStringLiteral("no-desktop")).toUtf8();
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray configDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_DATA_DIRS", empty);
        qputenv("XDG_CONFIG_DIRS", empty);
        auto window = StartWindow();
        QVERIFY(window);
        velmora::CFxButton* browse = Button(*window, QStringLiteral("浏览图像"));
        QVERIFY(browse);
        QTest::mouseClick(browse, Qt::LeftButton);
        qputenv("XDG_DATA_DIRS", dataDirs);
        qputenv("XDG_CONFIG_DIRS", configDirs);
        const QString folder = Path(QStringLiteral("out"));
        QVERIFY2(window->StatusText().contains(folder), qPrintable(window->StatusText()));
        QCOMPARE(QGuiApplication::clipboard()->text(), folder);
    }

    // Every control the operator can reach says what it does.
    void EveryControlHasATooltip() {
        WriteSettings();
        auto window = StartWindow();
        QVERIFY(window);
        QStringList silent;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Scroll bars only move the column and the strip.
            const bool control =
                qobject_cast<QAbstractButton*>(widget) ||
                (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget)) ||
                qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget);
            // The combo box's own line edit speaks through the combo box.
            if (!control || !widget->isVisibleTo(window.get()) ||
                qobject_cast<QComboBox*>(widget->parentWidget()))
                continue;
            if (widget->toolTip().isEmpty()) {
                const auto* button = qobject_cast<QAbstractButton*>(widget);
                silent << (button ? button->text() : QString()) + "/" +
                              widget->metaObject()->className();
            }
        }
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(", ")));
    }

    // A page waiting in the merge for its pair when the station closes is
    // offered again in the merge window at the next start.
    void AMergesWaitingPageOutlivesTheStation() {
        WriteSettings({"OTHER/MERGE=TRUE"});
        QString page;
        {
            auto window = StartWindow();
            QVERIFY(window);
            QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
            QTest::keyClick(window.get(), Qt::Key_Space);
            QVERIFY(finished.wait(60000));
            QVERIFY(window->findChild<velmora::CMergeDialog*>());
            window->close();
        }
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("Sys.ini.open-merge"))));
        auto window = StartWindow();
        QVERIFY(window);
        auto* merge = window->findChild<velmora::CMergeDialog*>();
        QVERIFY(merge);
        QVERIFY(merge->isVisible());
        QVERIFY2(window->StatusText().contains(QStringLiteral("等待合并")),
                 qPrintable(window->StatusText()));
    }

    // On a 1366 x 768 counter screen every control of the column shows
    // without scrolling: 768 lines less a title bar and the window's margins.
    void TheControlColumnFitsALowScreen() {
        WriteSettings();
        auto window = StartWindow();
        QVERIFY(window);
        velmora::CFxButton* exit = Button(*window, QStringLiteral("退出程序"));
        QVERIFY(exit);
        QScrollArea* column = nullptr;
        for (auto* area : window->findChildren<QScrollArea*>()) {
            if (area->widget() && area->widget()->isAncestorOf(exit)) column = area;
        }
        QVERIFY(column);
        const int needed = column->widget()->sizeHint().height();
        QVERIFY2(needed <= 768 - 60, qPrintable(QString::number(needed)));
    }

    // Continuous shooting opens as the operator left it: timed every 2.5 s.
    void ContinuousShootingRemembersItsModeAndInterval() {
        WriteSettings();
        auto window = StartWindow();
        QVERIFY(window);
        Button(*window, QStringLiteral("连续拍摄"))->click();
        QPointer<velmora::CContinuousShootDlg> dialog = window->ContinuousDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Mode(), velmora::ShootMode::kSmart);
        for (auto* radio : dialog->findChildren<QRadioButton*>()) {
            if (radio->text() == QStringLiteral("定时")) radio->setChecked(true);
        }
        auto* interval = dialog->findChild<QLineEdit*>();
        QVERIFY(interval);
        interval->setText(QStringLiteral("2.5"));
        velmora::test::FindButton(*dialog, QStringLiteral("停止连拍"))->click();
        QTRY_VERIFY(dialog.isNull());

        Button(*window, QStringLiteral("连续拍摄"))->click();
        QVERIFY(window->ContinuousDialog());
        QCOMPARE(window->ContinuousDialog()->Mode(), velmora::ShootMode::kTimed);
        QCOMPARE(window->ContinuousDialog()->IntervalSeconds(), 2.5f);
    }

    // "拍摄为PDF" with one PDF per run: the page joins the open document and
    // the status line says so, not the page's temporary file, which goes
    // once the document is written.
    void ACaptureAsPdfIntoTheOpenDocumentNamesTheDocument() {
        WriteSettings({"IMAGE/PDFORTIF=2"});
        auto window = StartWindow();
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        QTest::keyClick(window.get(), Qt::Key_O);
        QVERIFY(finished.wait(60000));
        QVERIFY(window->CurrentDocument());
        const QString document =
            QFileInfo(QString::fromStdString(window->CurrentDocument()->DocumentPath())).fileName();
        QVERIFY2(window->StatusText().contains(document), qPrintable(window->StatusText()));
        QVERIFY2(!window->StatusText().contains(QStringLiteral("Tmp")),
                 qPrintable(window->StatusText()));
    }
};

QTEST_MAIN(StationDayTest)
#include "station_day_test.moc"
