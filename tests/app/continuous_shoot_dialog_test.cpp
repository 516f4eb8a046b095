// The continuous-shooting window: the modes the camera allows, the timed
// mode's requests and a count that survives a pause, and the smart mode
// watching the virtual camera play a folder of pages (each page laid down
// is asked for once, the bare desk never), with a stop that joins the
// worker before it returns.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "app/app_test_support.h"
#include "app/continuous_shoot_dialog.h"
#include "app/dialog_placement.h"
#include "scene_generator.h"

using velmora::CContinuousShootDlg;
using velmora::ShootMode;
using velmora::test::FindButton;
using velmora::test::kPatienceMs;

namespace {

// The virtual camera playing `source` (a picture or a folder), each page
// still for eight seconds (room for the three looks a page needs even on a
// loaded machine) with a half-second slide between.
std::unique_ptr<velmora::CCaptureDevice> PlayingCamera(const std::string& source,
                                                       const QTemporaryDir& dir) {
    velmora::VirtualCameraConfig config;
    config.source = source;
    config.sizes = {{1280, 960}};
    config.secondsPerPage = 8.0;
    config.movementSeconds = 0.5;
    auto camera = velmora::test::VirtualOnlyCamera(config, dir);
    return velmora::test::RunVirtualCamera(*camera, config) ? std::move(camera) : nullptr;
}

// A desk with a text page laid on it a little askew, at a share of the width.
cv::Mat PageScene(uint32_t seed, float angle, float x) {
    const cv::Size size(1280, 960);
    cv::Mat scene = velmora::scenes::MakeDesk(size, 21);
    const cv::Size paper(600, 790);
    velmora::scenes::PasteDocument(
        scene, velmora::scenes::MakeDocument(velmora::scenes::PageKind::TextPage, paper, seed),
        velmora::scenes::PlaceQuad({x * size.width, 480}, cv::Size2f(paper), angle));
    return scene;
}

}  // namespace

class ContinuousShootDialogTest : public QObject {
    Q_OBJECT

private slots:
    void OpensInTheModeTheCameraAllows_data() {
        QTest::addColumn<bool>("smartUnavailable");
        QTest::newRow("document camera") << false;
        QTest::newRow("portrait camera") << true;
    }
    void OpensInTheModeTheCameraAllows() {
        QFETCH(bool, smartUnavailable);
        CContinuousShootDlg dialog(nullptr, 5.09f, smartUnavailable, {});
        QRadioButton* smart = nullptr;
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
            if (radio->text() == QStringLiteral("智能连拍")) smart = radio;
        }
        QVERIFY(smart != nullptr);
        QCOMPARE(smart->isEnabled(), !smartUnavailable);
        QCOMPARE(dialog.Mode(), smartUnavailable ? ShootMode::kTimed : ShootMode::kSmart);
        // The interval is kept to one decimal, cut, not rounded.
        QCOMPARE(dialog.findChild<QLineEdit*>()->text(), QStringLiteral("5.0"));
        QCOMPARE(dialog.CountText(), QStringLiteral("当前已经拍摄0张图像"));
        QCOMPARE(dialog.StatusText(), QStringLiteral("请单击开始连拍"));
        QVERIFY(FindButton(dialog, QStringLiteral("开始连拍"))->isEnabled());
        QVERIFY(!FindButton(dialog, QStringLiteral("暂停连拍"))->isEnabled());
    }

    // The dialog sits centred over the preview with its bottom on the
    // preview's bottom edge.
    void PlacedOverThePreviewBottom() {
        CContinuousShootDlg dialog(nullptr, 5.0f, true, {});
        const QRect preview(100, 50, 900, 700);
        dialog.show();
        velmora::PlaceOverAreaBottom(dialog, preview);
        const QRect frame = dialog.frameGeometry();
        QVERIFY(qAbs(frame.center().x() - preview.center().x()) <= 1);
        QCOMPARE(frame.bottom(), preview.bottom());
        QVERIFY(frame.top() > preview.top());
    }

    // One-second ticks: with an interval of 1 s (or less, or a negative
    // one) every tick asks for a picture; a pause keeps the count and the
    // next start continues it; text that is no number leaves the interval.
    void TimedModeCountsAcrossPause() {
        CContinuousShootDlg dialog(nullptr, 5.0f, true, {});
        QSignalSpy captures(&dialog, &CContinuousShootDlg::captureRequested);
        auto* interval = dialog.findChild<QLineEdit*>();
        interval->setText(QStringLiteral("five"));
        dialog.OnStart();
        QCOMPARE(interval->text(), QStringLiteral("5.0"));
        QCOMPARE(dialog.StatusText(), QStringLiteral("5.0秒后拍摄下一张图像"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(), QStringLiteral("4.0秒后拍摄下一张图像"),
                                  kPatienceMs);
        QCOMPARE(captures.count(), 0);
        dialog.OnPause();

        interval->setText(QStringLiteral("-2"));
        dialog.OnStart();
        QVERIFY(!FindButton(dialog, QStringLiteral("开始连拍"))->isEnabled());
        QVERIFY(FindButton(dialog, QStringLiteral("暂停连拍"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(captures.count(), 2, kPatienceMs);
        dialog.OnPause();
        QCOMPARE(dialog.StatusText(), QStringLiteral("请单击开始连拍"));
        QCOMPARE(dialog.CountText(), QStringLiteral("当前已经拍摄2张图像"));
        QVERIFY(FindButton(dialog, QStringLiteral("开始连拍"))->isEnabled());
        QVERIFY(!FindButton(dialog, QStringLiteral("暂停连拍"))->isEnabled());
        QTest::qWait(1500);
        QCOMPARE(captures.count(), 2);

        interval->setText(QStringLiteral("0.5"));
        dialog.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(captures.count(), 3, kPatienceMs);
        QCOMPARE(dialog.CountText(), QStringLiteral("当前已经拍摄3张图像"));

        // "停止连拍" asks the owner to end the dialog; it stays open itself.
        QSignalSpy over(&dialog, &CContinuousShootDlg::shootingOver);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(over.count(), 1);
        QVERIFY(!dialog.Running());
        QVERIFY(dialog.isVisible());
    }

    // A page, the bare desk, another page: each page is asked for once when
    // it has come to rest, the desk never.
    void SmartModeTakesEachLaidPageOnce() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pages")));
        const std::string pages = dir.filePath(QStringLiteral("pages")).toStdString();
        QVERIFY(cv::imwrite(pages + "/1_page.png", PageScene(1, 4.0f, 0.4f)));
        QVERIFY(cv::imwrite(pages + "/2_desk.png", velmora::scenes::MakeDesk({1280, 960}, 21)));
        QVERIFY(cv::imwrite(pages + "/3_page.png", PageScene(2, -3.0f, 0.6f)));
        const auto camera = PlayingCamera(pages, dir);
        QVERIFY(camera != nullptr);
        velmora::CCaptureDevice& device = *camera;

        CContinuousShootDlg dialog(nullptr, 5.0f, false,
                                   [&device] { return device.GetCurrentFrame(); });
        QSignalSpy captures(&dialog, &CContinuousShootDlg::captureRequested);
        dialog.OnStart();
        QCOMPARE(dialog.StatusText(), QStringLiteral("检测文档图像"));

        // The first page lies there from the start.
        QTRY_COMPARE_WITH_TIMEOUT(captures.count(), 1, kPatienceMs);
        QCOMPARE(dialog.StatusText(), QStringLiteral("检测到新文档，采集图像"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(),
                                  QStringLiteral("视频中有旧文档，请更换拍摄文件"), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(), QStringLiteral("视频中没有文档"),
                                  kPatienceMs);
        QCOMPARE(captures.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(captures.count(), 2, kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(),
                                  QStringLiteral("视频中有旧文档，请更换拍摄文件"), kPatienceMs);
        QCOMPARE(captures.count(), 2);
        QCOMPARE(dialog.CountText(), QStringLiteral("当前已经拍摄2张图像"));

        QSignalSpy over(&dialog, &CContinuousShootDlg::shootingOver);
        QElapsedTimer stopping;
        stopping.start();
        dialog.OnStop();
        qInfo("stop returned after %lld ms with the worker joined", stopping.elapsed());
        QVERIFY(!dialog.Running());
        QCOMPARE(over.count(), 1);
    }

    // A page already lying still when smart mode starts is taken once; a
    // pause and a start begin a new history, so it is taken again, and the
    // count goes on from where it was.
    void SmartModePauseAndStartTakesThePageAgain() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string picture = dir.filePath(QStringLiteral("page.png")).toStdString();
        QVERIFY(cv::imwrite(picture, PageScene(3, 2.0f, 0.5f)));
        const auto camera = PlayingCamera(picture, dir);
        QVERIFY(camera != nullptr);
        velmora::CCaptureDevice& device = *camera;

        CContinuousShootDlg dialog(nullptr, 5.0f, false,
                                   [&device] { return device.GetCurrentFrame(); });
        QSignalSpy captures(&dialog, &CContinuousShootDlg::captureRequested);
        dialog.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(captures.count(), 1, kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(),
                                  QStringLiteral("视频中有旧文档，请更换拍摄文件"), kPatienceMs);
        dialog.OnPause();
        QVERIFY(!dialog.Running());
        QCOMPARE(dialog.StatusText(), QStringLiteral("请单击开始连拍"));
        QCOMPARE(captures.count(), 1);
        dialog.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(captures.count(), 2, kPatienceMs);
        QCOMPARE(dialog.CountText(), QStringLiteral("当前已经拍摄2张图像"));
    }

    // Without a video object the worker keeps running and says so.
    void SmartModeWithoutVideo() {
        CContinuousShootDlg dialog(nullptr, 5.0f, false, {}, velmora::SleepOneCycle,
                                   std::chrono::milliseconds(50));
        dialog.OnStart();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.StatusText(), QStringLiteral("获取视频数据失败"),
                                  kPatienceMs);
        QVERIFY(dialog.Running());
    }
};

QTEST_MAIN(ContinuousShootDialogTest)
#include "continuous_shoot_dialog_test.moc"
