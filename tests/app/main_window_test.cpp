// The station's main window on the virtual cameras: start-up order and its
// refusals, Space in an edit, the stored turn replayed, a rectangle drawn
// with the mouse cropping the next capture, the camera switch through its
// views, an unplugged camera, the hand-off of a Chinese path and the
// settings written at close.
#include <linux/videodev2.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/app_test_support.h"
#include "app/continuous_shoot_dialog.h"
#include "app/custom_file_name_dialog.h"
#include "app/file_name_dialog.h"
#include "app/fx_button.h"
#include "app/image_para_dialog.h"
#include "app/main_window.h"
#include "app/merge_dialog.h"
#include "app/my_combo_box.h"
#include "app/object_container.h"
#include "app/pdf_tif_dialog.h"
#include "app/preview_area.h"
#include "app/property_pages_dialog.h"
#include "app/system_info_dialog.h"
#include "app/thumbnail_item.h"
#include "app/video_to_file_dialog.h"
#include "camera/device_discovery.h"
#include "handoff_peers.h"
#include "output/ini_file.h"
#include "print_queue.h"
#include "recognition/ocr_text.h"
#include "station/shutter_sound.h"
#include "station_test_support.h"

using velmora::CMainWindow;
using velmora::StartStep;

// Each private slot is one case that the Qt Test runner calls, with init() before it. The private
// helpers share m_dir and m_messages, so a case writes its Sys.ini, starts a window and compares
// the operator messages gathered for that case alone.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // A new temporary folder for each case. It holds Sys.ini and the output folder, and the
    // handoff peers receive its path as their working or socket folder, so nothing is carried from
    // one case to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Operator messages collected through the config that TestStationConfig builds. Cases compare
    // the whole list, so an unexpected extra message fails the case as surely as a missing one.
    QStringList m_messages;

    QString Path(const QString& name) const { return m_dir->filePath(name); }

    // A Sys.ini with small streams (quick under the sanitizers), the output
    // folder inside the test's folder, and the given keys ("SECTION/Key=value").
    void WriteSettings(const QStringList& extra = {},
                       const QString& folder = QStringLiteral("out")) {
        // FOLDPATH is absolute inside the case's folder. With TypeofImageName=0 and PREFIX=IMG, a
        // capture at running number 7 is saved as IMG00007.jpg, as the Space case checks.
        QStringList keys{QStringLiteral("FILE/FOLDPATH=") + Path(folder),
                         "FILE/TypeofImageName=0",
                         "FILE/PREFIX=IMG",
                         "IMAGE/DocCamWidth=640",
                         "IMAGE/DocCamHeight=480",
                         "IMAGE/PorCamWidth=640",
                         "IMAGE/PorCamHeight=480",
                         "IMAGE/DATEFOLDER=FALSE",
                         "SOUND/Play=false"};
        // The caller's keys go after the defaults in the list passed to WriteSettingsKeys.
        keys << extra;
        // QVERIFY inside a void helper only returns from the helper. The calling case goes on and
        // fails later, at StartWindow or at a comparison.
        QVERIFY(velmora::test::WriteSettingsKeys(Path(QStringLiteral("Sys.ini")), keys));
    }

    velmora::StationConfig MakeConfig(bool virtualCamera = true) {
        // TestStationConfig ties the config to the case's folder and to m_messages, so messages
        // shown during start-up or later land in the list.
        velmora::StationConfig config =
            velmora::test::TestStationConfig(*m_dir, "mainwin", m_messages);
        // With virtualCamera false the option keeps whatever TestStationConfig gave it. The
        // no-camera refusal and the model-1772 case use that to reach a different camera set-up.
        if (virtualCamera) config.options.virtualSource = "";
        return config;
    }

    std::unique_ptr<CMainWindow> StartWindow(velmora::StationConfig config) {
        auto window = std::make_unique<CMainWindow>(std::move(config));
        // The spy is made before Initialize so that a first frame emitted during start-up is still
        // recorded. The isEmpty check below then skips the wait.
        QSignalSpy firstFrame(window.get(), &CMainWindow::firstFrameShown);
        // A refused start gives nullptr here. Refusals builds the window itself instead, because
        // it needs to read StepsTaken after the refusal.
        if (!window->Initialize()) return nullptr;
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        // Up to 30 s for the first frame to be shown; a timeout gives nullptr, so the case's
        // QVERIFY(window) fails.
        if (firstFrame.isEmpty() && !firstFrame.wait(30000)) return nullptr;
        // The portrait camera is made ready right after the first frame.
        QElapsedTimer waited;
        waited.start();
        // back() is safe here because a successful Initialize has recorded at least kProfile.
        // qWait keeps the event loop running, so the step that readies the portrait camera can run
        // while this polls every 20 ms.
        while (window->StepsTaken().back() != StartStep::kPortraitCamera &&
               waited.elapsed() < 30000) {
            QTest::qWait(20);
        }
        // The window is returned even if the 30 s ran out before kPortraitCamera. StartsInOrder
        // then fails on its exact step list.
        return window;
    }

    static velmora::CFxButton* Button(QWidget& window, const QString& caption) {
        // Finds a button by its caption. Cases call methods on the result without a null check, so
        // a caption missing from the window crashes that case.
        return velmora::test::FindFxButton(window, caption);
    }

    // Waits for the next capture command to end; its files.
    static QStringList AwaitCapture(QSignalSpy& finished) {
        // One minute at most for a capture to end. On a timeout the empty list is returned, the
        // same as a capture that wrote no file.
        if (finished.isEmpty() && !finished.wait(60000)) return {};
        // takeFirst removes the oldest recorded signal, so two calls in a row return two captures
        // in the order they ended. at(0) is the signal's file list.
        return finished.takeFirst().at(0).toStringList();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The messages are cleared so that each case's expected list starts from nothing.
        m_messages.clear();
        // Each case starts with nothing remembered and no real camera.
        velmora::test::KeepStationInside(*m_dir);
    }

    void StartsInOrder() {
        WriteSettings();
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        const std::vector<StartStep> expected{
            StartStep::kProfile,        StartStep::kSettings,       StartStep::kCameraPair,
            StartStep::kCompanionCheck, StartStep::kDocumentCamera, StartStep::kRestoreChoices,
            StartStep::kPortraitCamera};
        // The full order must match with no extra step. For example, kOrientationWorker only
        // appears when DOCCHECK is on, as the next case shows.
        QVERIFY(window->StepsTaken() == expected);
        QVERIFY(window->DocumentCamera() && window->DocumentCamera()->IsRunning());
        // The portrait camera exists after start-up but does not stream until the switch asks for
        // it.
        QVERIFY(window->PortraitCamera() && !window->PortraitCamera()->IsRunning());
        // Both ids come from the virtual pair that MakeConfig selects, one for the document camera
        // and one for the portrait camera.
        QCOMPARE(window->Settings().docVid, std::string("3C4D"));
        QCOMPARE(window->Settings().porVid, std::string("0C45"));
        QVERIFY(m_messages.isEmpty());
        // The handoff listener is up once start-up ends, which HandsOffTheNewestChinesePath relies
        // on.
        QVERIFY(window->Handoff()->IsListening());
    }

    void Refusals_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("lastStep");
        QTest::addColumn<QString>("message");
        // An empty message column means the refusal must show nothing at all. The comparison below
        // turns it into an empty list.
        QTest::newRow("no profile") << "profile" << int(StartStep::kProfile) << QString();
        QTest::newRow("no camera")
            << "camera" << int(StartStep::kCameraPair)
            << QStringLiteral("没有找到高拍仪设备，请检查高拍仪设备是否连接正确");
        QTest::newRow("companion refuses") << "companion" << int(StartStep::kCompanionCheck)
                                           << QStringLiteral("高拍仪设备已被其他程序占用！");
    }

    void Refusals() {
        QFETCH(QString, refusal);
        QFETCH(int, lastStep);
        QFETCH(QString, message);
        WriteSettings();
        // Only the "camera" row drops the virtual source, so no camera pair is found and start-up
        // stops at kCameraPair.
        velmora::StationConfig config = MakeConfig(refusal != QLatin1String("camera"));
        if (refusal == QLatin1String("profile"))
            config.profilePath = Path("missing.dat").toStdString();
        std::unique_ptr<QProcess> companion;
        if (refusal == QLatin1String("companion")) {
            // The companion is started before the window so that it is already answering when
            // kCompanionCheck asks. The "--answer 7" reply is what makes the station refuse.
            companion = velmora::test::StartHandoffPeer(QStringLiteral(VELMORA_HANDOFF_COMPANION),
                                                        {"--answer", "7"}, m_dir->path());
            QVERIFY(companion);
        }
        CMainWindow window(config);
        // Initialize itself reports the refusal; the window is never shown.
        QVERIFY(!window.Initialize());
        QCOMPARE(int(window.StepsTaken().back()), lastStep);
        // No refusal may leave a document camera behind.
        QVERIFY(!window.DocumentCamera());
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The peer is finished only after the window's check, so it stays present for the whole
        // start-up.
        if (companion) velmora::test::FinishHandoffPeer(*companion);
    }

    void OrientationWorkerRunsWhenDocCheckIsOn() {
        WriteSettings({"IMAGE/DOCCHECK=TRUE"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        const std::vector<StartStep>& steps = window->StepsTaken();
        // DOCCHECK=TRUE adds the kOrientationWorker step whether or not the worker then keeps
        // running.
        QVERIFY(std::find(steps.begin(), steps.end(), StartStep::kOrientationWorker) !=
                steps.end());
        // Without a trained template the worker ends at once and is forgotten.
        if (!velmora::LocateOcrTemplate().empty()) QVERIFY(window->OrientationWorkerRunning());
        // A page read as turned by 90 degrees is turned back.
        window->OnOrientationTurn(90);
        // A page reported as turned by 90 is turned the other way, to 360 − 90 = 270. The camera
        // and the document canvas both take it.
        QCOMPARE(window->DocumentCamera()->GetRotation(), 270);
        QCOMPARE(window->Preview()->DocumentCanvas()->Rotation(), 270);
        // The automatic turn is not stored: the saved rotation stays at its default of 0, unlike
        // the R90 button in SettingsAreSavedAtClose.
        QCOMPARE(window->Settings().rotation, 0);
        window->close();
        // Closing the window also ends the orientation worker.
        QVERIFY(!window->OrientationWorkerRunning());
    }

    void SpaceCapturesWhileTheNumberEditHasFocus() {
        WriteSettings({"IMAGE/INDEX=7"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        auto* number = window->findChild<QLineEdit*>(QStringLiteral("numberEdit"));
        QVERIFY(number);
        window->activateWindow();
        // The edit holds the focus, so the Space presses below go to the edit and not to the main
        // window.
        number->setFocus();
        QCOMPARE(number->text(), QStringLiteral("7"));
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        // Both presses are sent without waiting, so the second one arrives while the first capture
        // is still in progress.
        QTest::keyClick(number, Qt::Key_Space);
        // A second press while the first runs is queued, not lost.
        QTest::keyClick(number, Qt::Key_Space);
        const QStringList first = AwaitCapture(finished);
        const QStringList second = AwaitCapture(finished);
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        QVERIFY(QFileInfo::exists(first.at(0)));
        QVERIFY(QFileInfo::exists(second.at(0)));
        // Two different files: the running number went up between the two captures.
        QVERIFY(first.at(0) != second.at(0));
        // Number 7 is written with five digits after the prefix; the second file is therefore
        // IMG00008.jpg.
        QCOMPARE(QFileInfo(first.at(0)).fileName(), QStringLiteral("IMG00007.jpg"));
        // No space went into the edit; the running number went up twice.
        QCOMPARE(number->text(), QStringLiteral("9"));
        // Both captures are listed among the recent captures.
        QCOMPARE(window->RecentCaptures().size(), 2);
    }

    void StoredRotationIsReplayedAtStart() {
        WriteSettings({"OTHER/ROTATION=270"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        QCOMPARE(window->DocumentCamera()->GetRotation(), 270);
        QCOMPARE(window->Preview()->DocumentCanvas()->Rotation(), 270);
        // Unlike the orientation worker's turn, the stored value also shows in the loaded
        // settings.
        QCOMPARE(window->Settings().rotation, 270);
        // The picture is turned: a landscape stream shows upright.
        QTRY_COMPARE_WITH_TIMEOUT(window->DocumentCamera()->GetCurrentFrame().rows, 640, 10000);
    }

    void DrawnRectangleCropsTheNextCapture() {
        WriteSettings();
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        velmora::CFxButton* custom = Button(*window, QStringLiteral("自定义"));
        QVERIFY(custom);
        QTest::mouseClick(custom, Qt::LeftButton);
        // The custom-crop button switches the crop mode and the canvas together.
        QCOMPARE(window->Settings().cutPageType, velmora::CropMode::kCustomRect);
        // The camera's overlay is off in custom-rectangle mode; the crop comes from the drawn
        // rectangle.
        QVERIFY(!window->DocumentCamera()->IsOverlayOn());
        velmora::CObjectContainer* canvas = window->Preview()->DocumentCanvas();
        QCOMPARE(canvas->CurrentMode(), velmora::CObjectContainer::kRectangleMode);
        // For a 400x300 canvas this drags from (100,75) to (200,225), a 100x150 rectangle in
        // widget coordinates.
        const QPoint from(canvas->width() / 4, canvas->height() / 4);
        const QPoint to(canvas->width() / 2, canvas->height() * 3 / 4);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // The intermediate move makes the drag look like a real mouse, not a jump from press to
        // release.
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // The crop rectangle is read after the release. It must be at least 50 pixels each way so
        // the size checks below mean something.
        const velmora::IntRect drawn = canvas->GetCropRectangle();
        QVERIFY(drawn.right - drawn.left > 50);
        QVERIFY(drawn.bottom - drawn.top > 50);

        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        window->OnCapture();
        const QStringList files = AwaitCapture(finished);
        QCOMPARE(files.size(), 1);
        const QImage page(files.at(0));
        QVERIFY(!page.isNull());
        // The saved page must match the drawn rectangle within 2 pixels each way, so the rectangle
        // is in the pixels of the saved image.
        QVERIFY(std::abs(page.width() - (drawn.right - drawn.left)) <= 2);
        QVERIFY(std::abs(page.height() - (drawn.bottom - drawn.top)) <= 2);
    }

    void CameraSwitchStepsThroughThreeViews() {
        // CUTPAGETYPE=0 is set so the "校正去边" button's enabled state can be checked in the document
        // view below.
        WriteSettings({"IMAGE/CUTPAGETYPE=0"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        velmora::CFxButton* toggle = Button(*window, QStringLiteral("切换"));
        QVERIFY(toggle);
        using View = velmora::CPreviewArea::View;

        // First press: the portrait camera becomes active (camera 1) and the document stream
        // stops.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(window->ActiveCamera(), 1);
        QCOMPARE(window->Preview()->CurrentView(), View::kPortrait);
        QVERIFY(window->PortraitCamera()->IsRunning());
        QVERIFY(!window->DocumentCamera()->IsRunning());
        // This cropping button has no use on the portrait picture, so it is disabled while the
        // portrait view is shown.
        QVERIFY(!Button(*window, QStringLiteral("校正去边"))->isEnabled());

        // Second press: both cameras stream at once. The document camera is active again (camera
        // 0) and the portrait stream drops to 320x240 for the small canvas.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(window->IsTwoCameraView());
        QCOMPARE(window->ActiveCamera(), 0);
        QCOMPARE(window->Preview()->CurrentView(), View::kBoth);
        QCOMPARE(window->PortraitCamera()->GetSize(), cv::Size(320, 240));
        QVERIFY(window->PortraitCamera()->IsRunning() && window->DocumentCamera()->IsRunning());
        // The small portrait canvas has a fixed size of 148x137 in the two-camera view of this
        // 1000x700 window.
        QCOMPARE(window->Preview()->PortraitCanvas()->size(), QSize(148, 137));
        // A capture now stacks the portrait under the page.
        QVERIFY(window->PortraitCamera()->WaitForFrames(1, 20000));
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        window->OnCapture();
        const QStringList files = AwaitCapture(finished);
        QCOMPARE(files.size(), 1);
        const QImage stacked(files.at(0));
        // The document page alone is 480 tall, so any height above 480 shows that the portrait was
        // added below it. The message prints the actual size if this fails.
        QVERIFY2(stacked.height() > 480,
                 qPrintable(QStringLiteral("%1 x %2").arg(stacked.width()).arg(stacked.height())));

        // Third press: back to the document view alone, with the portrait stream stopped and the
        // cropping button enabled again.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!window->IsTwoCameraView());
        QCOMPARE(window->Preview()->CurrentView(), View::kDocument);
        QVERIFY(!window->PortraitCamera()->IsRunning());
        QVERIFY(Button(*window, QStringLiteral("校正去边"))->isEnabled());
        // No step of the cycle showed a message to the operator.
        QVERIFY(m_messages.isEmpty());
    }

    void BusyPortraitCameraKeepsTheDocumentView() {
        WriteSettings();
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        // The portrait device is unplugged before the switch, so opening it fails.
        window->VirtualRemotes().portrait->Unplug();
        window->OnSwitchCamera();
        QCOMPARE(m_messages, QStringList{QStringLiteral("人像设备被占用，切换摄像头失败！")});
        // The failed switch leaves the document camera active and still streaming.
        QCOMPARE(window->ActiveCamera(), 0);
        QVERIFY(window->DocumentCamera()->IsRunning());
        // The portrait camera object is dropped after the failed open, not kept half-open.
        QVERIFY(!window->PortraitCamera());
    }

    // Unplugged while smart continuous shooting watches it: the shooting
    // ends with the camera and the operator is told once.
    void UnpluggedCameraIsReportedOnce() {
        WriteSettings();
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        // click() is used instead of a mouse click; both go through the button's clicked signal.
        Button(*window, QStringLiteral("连续拍摄"))->click();
        QPointer<velmora::CContinuousShootDlg> shooting = window->ContinuousDialog();
        QVERIFY(shooting);
        // Shooting runs before the unplug, so the unplug hits an active continuous shoot.
        shooting->OnStart();
        window->VirtualRemotes().document->Unplug();
        // The loss of the camera is noticed asynchronously; up to 10 s for the window to drop the
        // document camera.
        QTRY_VERIFY_WITH_TIMEOUT(!window->DocumentCamera(), 10000);
        // The window forgets the dialog as soon as the camera is gone. The object itself may still
        // exist until it is deleted.
        QVERIFY(window->ContinuousDialog() == nullptr);
        // The QPointer becomes null only when the dialog object is actually deleted, which can
        // happen later in the event loop.
        QTRY_VERIFY(shooting.isNull());
        // The half-second wait gives any second report time to appear before the list is checked
        // for exactly one message.
        QTest::qWait(500);
        QCOMPARE(m_messages, QStringList{QStringLiteral("高拍仪设备被拔出或接触不良，请检查！")});
        // Plugged in again, it runs again.
        window->VirtualRemotes().document->PlugIn();
        QTRY_VERIFY_WITH_TIMEOUT(window->DocumentCamera() && window->DocumentCamera()->IsRunning(),
                                 10000);
    }

    void HandsOffTheNewestChinesePath() {
        // Both parts of the output folder's name are non-ASCII, so the handed-off path must
        // survive the encoding.
        WriteSettings({}, QStringLiteral("扫描件/今天"));
        velmora::StationConfig config = MakeConfig();
        // The block name is copied before the config is moved into the window.
        const std::string block = config.handoff.blockName;
        auto window = StartWindow(config);
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        window->OnCapture();
        const QStringList files = AwaitCapture(finished);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.at(0).contains(QStringLiteral("扫描件/今天")));

        QProcess receiver;
        // The receiver asks for one answer and finds the station through the block name and the
        // case's folder.
        receiver.start(QStringLiteral(VELMORA_HANDOFF_RECEIVER),
                       {"--socket-dir", m_dir->path(), "--block", QString::fromStdString(block),
                        "--count", "1", "--request"});
        QVERIFY(receiver.waitForStarted(10000));
        // The station answers on this thread: keep its loop running.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.state() == QProcess::NotRunning, 20000);
        const QString output = QString::fromUtf8(receiver.readAllStandardOutput());
        // "answer: 0" and the exact path of the newest capture must both appear in the receiver's
        // output. The output is printed if either is missing.
        QVERIFY2(output.contains(QStringLiteral("answer: 0")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("path: ") + files.at(0)), qPrintable(output));
    }

    void ExposureAndFocusReachTheCamera() {
        // Manual exposure at −6 from the settings, so the slider starts enabled and the camera
        // starts in manual mode.
        WriteSettings({"Camera/AutoExposure=false", "Camera/Exposure=-6"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        velmora::CCaptureDevice& camera = *window->DocumentCamera();
        auto* slider = window->findChild<QSlider*>();
        QVERIFY(slider && slider->isEnabled());
        // The slider covers exposure steps −13 to −1.
        QCOMPARE(slider->minimum(), -13);
        QCOMPARE(slider->maximum(), -1);
        velmora::PropertyValue value;
        QVERIFY(camera.GetProperty(velmora::CameraProperty::Exposure, value) ==
                velmora::ControlStatus::kOk);
        QCOMPARE(value.value, -6);
        QCOMPARE(value.flags, velmora::kPropertyManual);

        // One move of the slider changes the exposure by one step.
        slider->setValue(-2);
        // From −6, setting the slider to −2 leaves it at −5: the window moves one step toward the
        // asked value, and the camera and settings follow.
        QCOMPARE(slider->value(), -5);
        camera.GetProperty(velmora::CameraProperty::Exposure, value);
        QCOMPARE(value.value, -5);
        QCOMPARE(window->Settings().exposure, -5);

        velmora::CFxButton* automatic = Button(*window, QStringLiteral("自动"));
        // The auto button toggles. The first press gives exposure to the camera and disables the
        // slider.
        QTest::mouseClick(automatic, Qt::LeftButton);
        camera.GetProperty(velmora::CameraProperty::Exposure, value);
        QCOMPARE(value.flags, velmora::kPropertyAuto);
        QVERIFY(!slider->isEnabled());
        // The second press returns to manual at the last manual value, −5, and enables the slider
        // again.
        QTest::mouseClick(automatic, Qt::LeftButton);
        camera.GetProperty(velmora::CameraProperty::Exposure, value);
        QCOMPARE(value.flags, velmora::kPropertyManual);
        QCOMPARE(value.value, -5);
        QVERIFY(slider->isEnabled());

        // Focus: the lens set to its default, then handed back to the camera.
        QVERIFY(camera.SetProperty(40, velmora::CameraProperty::Focus) ==
                velmora::ControlStatus::kOk);
        QTest::mouseClick(Button(*window, QStringLiteral("对焦")), Qt::LeftButton);
        camera.GetProperty(velmora::CameraProperty::Focus, value);
        // After "对焦" the focus reads 128 and is back in automatic mode.
        QCOMPARE(value.value, 128);
        QCOMPARE(value.flags, velmora::kPropertyAuto);
    }

    void PropertyPagesListTheCamerasControls() {
        WriteSettings({"Camera/AutoExposure=true"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        velmora::CCaptureDevice& camera = *window->DocumentCamera();
        // The pages are built on the window's document camera, and its title is the virtual
        // camera's name.
        velmora::CPropertyPagesDialog pages(window.get(), camera);
        QCOMPARE(pages.windowTitle(), QStringLiteral("Velmora Virtual Camera"));
        // Editors are looked up by V4L2 control id; a control the device lacks gives null, and
        // qobject_cast also gives null for the wrong widget type.
        auto* mode = qobject_cast<QComboBox*>(pages.Editor(V4L2_CID_EXPOSURE_AUTO));
        auto* time = qobject_cast<QSpinBox*>(pages.Editor(V4L2_CID_EXPOSURE_ABSOLUTE));
        QVERIFY(mode && time && pages.Editor(V4L2_CID_FOCUS_AUTO) &&
                pages.Editor(V4L2_CID_FOCUS_ABSOLUTE));
        // Automatic exposure leaves the exposure time to the camera.
        QVERIFY(!time->isEnabled());
        const int manual = mode->findData(V4L2_EXPOSURE_MANUAL);
        QVERIFY(manual >= 0);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The
        // signal is therefore emitted by hand to reach the dialog's handler.
        mode->setCurrentIndex(manual);
        emit mode->activated(manual);
        QVERIFY(time->isEnabled());
        // −9 lies inside the exposure range, so the camera takes it unchanged in manual mode.
        time->setValue(-9);
        velmora::PropertyValue value;
        camera.GetProperty(velmora::CameraProperty::Exposure, value);
        QCOMPARE(value.value, -9);
        QCOMPARE(value.flags, velmora::kPropertyManual);
    }

    void Vid1772StandHidesRecordingAndExposure() {
        WriteSettings();
        // A stand of that model, played by a virtual camera with its ids.
        velmora::DeviceEnvironment environment = velmora::CurrentDeviceEnvironment();
        velmora::VirtualCameraConfig stand;
        stand.vid = "1772";
        stand.pid = "1012";
        stand.sizes = {{640, 480}};
        environment.virtualCameras.push_back(stand);
        velmora::SetDeviceEnvironment(environment);
        // MakeConfig(false) keeps the virtual source from being chosen, so the station finds the
        // camera added above.
        auto window = StartWindow(MakeConfig(false));
        QVERIFY(window);
        QCOMPARE(window->Settings().docVid, std::string("1772"));
        // For this vendor id the recording button, the auto-exposure button and the exposure
        // slider are hidden.
        QVERIFY(!Button(*window, QStringLiteral("录像"))->isVisible());
        QVERIFY(!Button(*window, QStringLiteral("自动"))->isVisible());
        QVERIFY(!window->findChild<QSlider*>()->isVisible());
        // The turn buttons and the capture button stay visible for this model.
        for (const char* turn : {"L90", "180", "R90"})
            QVERIFY(Button(*window, QLatin1String(turn))->isVisible());
        QVERIFY(Button(*window, QStringLiteral("拍摄"))->isVisible());
    }

    void SettingsAreSavedAtClose() {
        // COLOR=0 is the starting value, so the press on "灰度" below is a real change.
        WriteSettings({"IMAGE/COLOR=0"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        QTest::mouseClick(Button(*window, QStringLiteral("灰度")), Qt::LeftButton);
        QTest::mouseClick(Button(*window, QStringLiteral("R90")), Qt::LeftButton);
        QTest::mouseClick(Button(*window, QStringLiteral("条形码识别")), Qt::LeftButton);
        // Closing writes the settings and releases the document camera.
        window->close();
        QVERIFY(!window->DocumentCamera());
        velmora::SystemSettings stored;
        // A fresh IniFile reads Sys.ini from disk, so the values checked below come from the file
        // and not from the window's memory.
        stored.ini = velmora::IniFile(Path(QStringLiteral("Sys.ini")).toStdString());
        stored.Load();
        QCOMPARE(stored.color, velmora::ColorMode::kGrey);
        // One press on R90 from 0 stores 90.
        QCOMPARE(stored.rotation, 90);
        QVERIFY(stored.recognize);
    }

    // A capture in document mode opens the page list with the page in it,
    // one in merge mode the merge window; cancelling either closes what
    // the window had open, so the next capture starts a new one.
    void DocumentAndMergeCapturesOpenTheirWindows_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("document");
        // PDFORTIF=2 makes a capture open the page list; MERGE=TRUE makes it open the merge
        // window.
        QTest::newRow("document") << QStringLiteral("IMAGE/PDFORTIF=2") << true;
        QTest::newRow("merge") << QStringLiteral("OTHER/MERGE=TRUE") << false;
    }
    void DocumentAndMergeCapturesOpenTheirWindows() {
        QFETCH(QString, setting);
        QFETCH(bool, document);
        WriteSettings({setting});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        // Space goes to the window itself here, not to an edit.
        QTest::keyClick(window.get(), Qt::Key_Space);
        AwaitCapture(finished);
        QDialog* opened = nullptr;
        if (document) {
            auto* list = window->findChild<velmora::CPdfTifDlg*>();
            QVERIFY(list);
            // The first slot fills asynchronously, so the case waits until it holds a page path.
            QTRY_VERIFY_WITH_TIMEOUT(list->Slot(0) != nullptr && !list->Slot(0)->Path().isEmpty(),
                                     20000);
            opened = list;
        } else {
            opened = window->findChild<velmora::CMergeDialog*>();
            QVERIFY(opened);
        }
        QVERIFY(opened->isVisible());
        // Cancelling must remove the dialog from the window. findChild only returns null once the
        // object is deleted, hence the QTRY below.
        opened->reject();
        QTRY_VERIFY_WITH_TIMEOUT(document ? window->findChild<velmora::CPdfTifDlg*>() == nullptr
                                          : window->findChild<velmora::CMergeDialog*>() == nullptr,
                                 20000);
        // A second capture after the cancel must build a new dialog, which the findChild check
        // below confirms.
        QTest::keyClick(window.get(), Qt::Key_Space);
        AwaitCapture(finished);
        QVERIFY(document ? window->findChild<velmora::CPdfTifDlg*>() != nullptr
                         : window->findChild<velmora::CMergeDialog*>() != nullptr);
    }

    // Continuous shooting from the window: one window at a time, each
    // picture it asks for is a real capture, "停止连拍" closes it.
    void ContinuousShootingCaptures() {
        WriteSettings();
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        Button(*window, QStringLiteral("连续拍摄"))->click();
        QPointer<velmora::CContinuousShootDlg> dialog = window->ContinuousDialog();
        QVERIFY(dialog);
        // The dialog opens in smart mode.
        QCOMPARE(dialog->Mode(), velmora::ShootMode::kSmart);
        // A second press while the dialog is open returns the same dialog instead of opening
        // another.
        Button(*window, QStringLiteral("连续拍摄"))->click();
        QCOMPARE(window->ContinuousDialog(), dialog.data());

        for (auto* radio : dialog->findChildren<QRadioButton*>()) {
            if (radio->text() == QStringLiteral("定时")) radio->click();
        }
        // A timed interval of 0 makes the first picture come at once.
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
        dialog->OnStart();
        // Each picture the dialog asks for goes through the window's capture path, so
        // captureFinished reports its file.
        const QStringList files = AwaitCapture(finished);
        QVERIFY(!files.isEmpty());
        QVERIFY(QFile::exists(files.first()));

        // Escape closes the dialog; the window forgets it at once, and deletion follows later.
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        QVERIFY(window->ContinuousDialog() == nullptr);
        QTRY_VERIFY(dialog.isNull());
    }

    // "录像" records the active camera into the next name with ".avi"
    // while the operator drives the recording window.
    void RecordsTheActiveCamera() {
        WriteSettings();
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        int phase = 0;
        // The recording window is modal and the click on "录像" blocks until it closes. This timer,
        // polled every 50 ms inside that modal loop, acts as the operator.
        QTimer operatorHand;
        operatorHand.setInterval(50);
        connect(&operatorHand, &QTimer::timeout, [&] {
            auto* recording =
                qobject_cast<velmora::CCVideoToFile*>(QApplication::activeModalWidget());
            // Ticks before the modal window appears do nothing.
            if (recording == nullptr) return;
            if (phase == 0) {
                velmora::test::FindButton(*recording, QStringLiteral("开始录像"))->click();
                phase = 1;
            } else if (window->DocumentCamera()->RecordedFrames() >= 3) {
                velmora::test::FindButton(*recording, QStringLiteral("停止录像"))->click();
                operatorHand.stop();
            }
        });
        operatorHand.start();
        Button(*window, QStringLiteral("录像"))->click();
        // The blocking click has returned, and phase 1 shows that the start button was pressed.
        QCOMPARE(phase, 1);
        const QFileInfoList videos =
            QDir(Path(QStringLiteral("out"))).entryInfoList({QStringLiteral("*.avi")});
        // Exactly one .avi lands in the output folder.
        QCOMPARE(videos.size(), 1);
        QVERIFY(videos.first().size() > 0);
        // The document camera keeps streaming after the recording.
        QVERIFY(window->DocumentCamera()->IsRunning());
        QVERIFY(m_messages.isEmpty());
    }

    // "系统参数" on the window: OK restarts the document camera's stream at
    // the chosen size with the turn kept, saves the settings, and a
    // capture that the camera's button made meanwhile keeps its number.
    void SettingsDialogRestartsTheStreamAtTheChosenSize() {
        // INDEX=5 gives the snapshot taken during the dialog number 5.
        WriteSettings({"IMAGE/XDPI=200", "IMAGE/YDPI=200", "IMAGE/INDEX=5"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        // R90 before the dialog, to check that the restart keeps the turn.
        QTest::mouseClick(Button(*window, QStringLiteral("R90")), Qt::LeftButton);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        bool answered = false;
        // answered is set only inside the callback. Checking it after the click shows that the
        // callback ran and that accept hid the dialog.
        velmora::test::AnswerNextDialog<velmora::CSystemInfoDialog>(
            [&](velmora::CSystemInfoDialog* dialog) {
                QComboBox* sizes = dialog->ImagePage()->SizeList();
                sizes->setCurrentIndex(sizes->findText(QStringLiteral("1280*960")));
                // The camera's own button while the dialog is open.
                window->OnSnapshotButton();
                QVERIFY(!AwaitCapture(finished).isEmpty());
                dialog->accept();
                answered = !dialog->isVisible();
            });
        Button(*window, QStringLiteral("系统参数"))->click();
        QVERIFY(answered);
        velmora::CCaptureDevice* camera = window->DocumentCamera();
        // After OK the stream runs at the chosen 1280x960.
        QCOMPARE(camera->GetSize(), cv::Size(1280, 960));
        QVERIFY(camera->IsRunning());
        // Two new frames show that the restarted stream delivers.
        QVERIFY(camera->WaitForFrames(2, velmora::test::kPatienceMs));
        QCOMPARE(camera->GetRotation(), 90);
        QVERIFY(m_messages.isEmpty());

        velmora::SystemSettings stored;
        stored.ini = velmora::IniFile(Path(QStringLiteral("Sys.ini")).toStdString());
        stored.Load();
        QCOMPARE(stored.docCamWidth, 1280);
        QCOMPARE(stored.docCamHeight, 960);
        // The capture during the dialog used number 5, so 6 is saved as the next number.
        QCOMPARE(stored.index, 6);

        // The next page comes at the new size, turned.
        QTest::keyClick(window.get(), Qt::Key_Space);
        const QStringList files = AwaitCapture(finished);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files.at(0)).fileName(), QStringLiteral("IMG00006.jpg"));
        // A 1280x960 frame turned by 90 is saved as 960 wide and 1280 tall.
        QCOMPARE(QImage(files.at(0)).size(), QSize(960, 1280));
    }

    // A size the camera cannot stream: the operator is told, the camera
    // runs on at the size it had, and nothing is saved.
    void RefusedCaptureSizeKeepsThePicture() {
        WriteSettings({"IMAGE/XDPI=200", "IMAGE/YDPI=200"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        // 640 × 480 = 307200 pixels is the largest stream allowed, so the 1228800 pixels of
        // 1280x960 are refused.
        window->VirtualRemotes().document->RefuseStreamsAbove(640 * 480);
        velmora::test::AnswerNextDialog<velmora::CSystemInfoDialog>(
            [](velmora::CSystemInfoDialog* dialog) {
                QComboBox* sizes = dialog->ImagePage()->SizeList();
                sizes->setCurrentIndex(sizes->findText(QStringLiteral("1280*960")));
                dialog->accept();
            });
        Button(*window, QStringLiteral("系统参数"))->click();
        // The refusal shows exactly one message.
        QCOMPARE(m_messages, QStringList{QStringLiteral("文档设备可能被占用，所选分辨率无法启用")});
        velmora::CCaptureDevice* camera = window->DocumentCamera();
        // The stream continues at the old 640x480.
        QCOMPARE(camera->GetSize(), cv::Size(640, 480));
        QVERIFY(camera->IsRunning());
        QVERIFY(camera->WaitForFrames(2, velmora::test::kPatienceMs));
        QCOMPARE(window->Settings().docCamWidth, 640);
        velmora::IniFile stored(Path(QStringLiteral("Sys.ini")).toStdString());
        // Sys.ini on disk still holds 640, as well as the window's settings.
        QCOMPARE(stored.ReadString("IMAGE", "DocCamWidth"), std::string("640"));
    }

    // The naming controls' dialogs from the window: the free name asked at
    // the capture names the file (a cancelled prompt captures nothing);
    // another prefix restarts the number shown; "编辑..." refills the list.
    void NamingDialogsNameTheCaptures() {
        // TypeofImageName=2 asks for a free name at each capture. SOUND/Play=true lets the shutter
        // requests be counted.
        WriteSettings({"FILE/TypeofImageName=2", "IMAGE/INDEX=4", "SOUND/Play=true"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        velmora::test::AnswerNextDialog<velmora::CCustomFileNameDlg>(
            [](velmora::CCustomFileNameDlg* prompt) {
                // A name with a space and non-ASCII characters becomes the file name as written,
                // with .jpg added.
                prompt->NameField()->setText(QStringLiteral("收据 一"));
                prompt->accept();
            });
        QTest::keyClick(window.get(), Qt::Key_Space);
        QStringList files = AwaitCapture(finished);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files.at(0)).fileName(), QStringLiteral("收据 一.jpg"));

        velmora::test::AnswerNextDialog<velmora::CCustomFileNameDlg>(
            [](velmora::CCustomFileNameDlg* prompt) { prompt->reject(); });
        QTest::keyClick(window.get(), Qt::Key_Space);
        // A cancelled prompt ends the capture with an empty file list, and only the first file
        // exists in the output folder.
        QVERIFY(AwaitCapture(finished).isEmpty());
        QCOMPARE(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files).size(), 1);
        // The shutter sounds at each press, before the name is asked.
        QCOMPARE(window->ShutterSound()->PlaysRequested(), 2);

        QTest::mouseClick(Button(*window, QStringLiteral("固定前缀")), Qt::LeftButton);
        auto* number = window->findChild<QLineEdit*>(QStringLiteral("numberEdit"));
        auto* combo = window->findChild<velmora::CMyComboBox*>();
        QVERIFY(number && combo);
        // "5": INDEX=4, plus one saved capture, while the cancelled capture did not count.
        QCOMPARE(number->text(), QStringLiteral("5"));
        // Activated is emitted by hand to act as the operator's choice of prefix.
        emit combo->activated(combo->findText(QStringLiteral("TXT")));
        // Another prefix starts its own number at 0.
        QCOMPARE(number->text(), QStringLiteral("0"));
        QCOMPARE(window->Settings().prefix, std::string("TXT"));

        velmora::test::AnswerNextDialog<velmora::CDialogFileName>(
            [](velmora::CDialogFileName* editor) {
                editor->ListField()->setText(QStringLiteral("合同|TXT"));
                editor->accept();
            });
        // The last item of the combo opens the list editor. The editor's "|"-separated list then
        // refills the combo in that order.
        emit combo->activated(combo->count() - 1);
        QCOMPARE(combo->Prefixes(), (QStringList{QStringLiteral("合同"), QStringLiteral("TXT")}));
        QCOMPARE(window->Settings().preChoose, std::string("合同|TXT"));
    }

    // "复       印" by its letter: the frame is processed on the capture
    // queue and printed through CUPS; no file stays, the number stays.
    void CopyPrintsTheFrameWithoutKeepingAFile() {
        // The case is skipped when the CUPS test queue is unavailable.
        if (const QByteArray reason = print_queue::SkipReason(); !reason.isEmpty())
            QSKIP(reason.constData());
        // Old PDFs are cleared so that WaitForPdfs counts only this print.
        print_queue::ClearOutput();
        WriteSettings({"IMAGE/INDEX=3"});
        velmora::StationConfig config = MakeConfig();
        config.presetPrinter = print_queue::Printer();
        auto window = StartWindow(config);
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        // Key P triggers the copy.
        QTest::keyClick(window.get(), Qt::Key_P);
        QVERIFY(finished.wait(velmora::test::kPatienceMs));
        // The copy ends like a capture but with no file in the list.
        QVERIFY(finished.takeFirst().at(0).toStringList().isEmpty());
        const QStringList pdfs = print_queue::WaitForPdfs(1);
        QCOMPARE(pdfs.size(), 1);
        const QString list =
            print_queue::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfs[0]});
        // pdfimages prints the width and height columns; the printed image must be the 640x480
        // frame.
        QVERIFY2(list.contains(QRegularExpression(QStringLiteral("\\s640\\s+480\\s"))),
                 qPrintable(list));
        // The running number stays at 3 because no file was saved.
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("numberEdit"))->text(),
                 QStringLiteral("3"));
        QVERIFY(QDir(Path(QStringLiteral("out"))).entryList(QDir::Files).isEmpty());
        QVERIFY(window->RecentCaptures().isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    // A colour change on the window reaches an open merge: the pair is
    // saved in the colour the operator sees ticked.
    void ColourChangeReachesTheOpenMerge() {
        // The merge starts in colour (COLOR=0) so the change to "黑白" is visible.
        WriteSettings({"OTHER/MERGE=TRUE", "IMAGE/COLOR=0"});
        auto window = StartWindow(MakeConfig());
        QVERIFY(window);
        QSignalSpy finished(window.get(), &CMainWindow::captureFinished);
        QTest::keyClick(window.get(), Qt::Key_Space);
        AwaitCapture(finished);
        auto* merge = window->findChild<velmora::CMergeDialog*>();
        QVERIFY(merge);
        // The open merge reads colour at first.
        QCOMPARE(merge->Session().Settings().color, velmora::ColorMode::kColor);
        QTest::mouseClick(Button(*window, QStringLiteral("黑白")), Qt::LeftButton);
        // One press on the window reaches both the open merge session and the window's settings.
        QCOMPARE(merge->Session().Settings().color, velmora::ColorMode::kBlackWhite);
        QCOMPARE(window->Settings().color, velmora::ColorMode::kBlackWhite);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
