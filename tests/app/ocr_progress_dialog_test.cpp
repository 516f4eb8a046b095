// The recognition window: the job's ends that need no recogniser (no page,
// no template), a finished job that falls back to a text file and opens it,
// "停止识别" during the recognition, and a close during the writing that
// waits for the writer. The word processor is a fake here; the real ".doc"
// through LibreOffice is tested with the job itself.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "app/app_test_support.h"
#include "app/ocr_progress_dialog.h"
#include "recognition/ocr_text.h"
#include "support/printed_page.h"

using velmora::COCRProgressDlg;
using velmora::RecognitionRequest;
using velmora::RecognitionStatus;
using velmora::test::FindButton;
using velmora::test::kPatienceMs;

namespace {

// A photographed line of printed Chinese.
cv::Mat TextPage() {
    cv::Mat page(260, 700, CV_8UC3, cv::Scalar(225, 228, 230));
    velmora::test::PrintLines(page, {"我们的国家和人民", "都在发展"}, {40, 80}, 100, 40);
    return page;
}

// Opens nothing; remembers what it was asked to open.
struct FakeOpener {
    QStringList opened;
    velmora::DocumentOpener Function() {
        return [this](const QString& path) { opened << path; };
    }
};

// A word processor that is absent.
bool NoWordProcessor(const std::string&, const std::string&) { return false; }

}  // namespace

class OcrProgressDialogTest : public QObject {
    Q_OBJECT

private slots:
    // A fresh folder for each test's files.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Ends before any recognition: the status line says why, "确定" is the
    // way out, nothing is opened.
    void EndsWithoutRecognising_data() {
        QTest::addColumn<bool>("emptyPage");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty page") << true << QStringLiteral("未采集到图像，无法识别");
        QTest::newRow("missing template") << false << QStringLiteral("未找到文字识别库！");
    }
    void EndsWithoutRecognising() {
        QFETCH(bool, emptyPage);
        QFETCH(QString, status);
        FakeOpener opener;
        RecognitionRequest request;
        if (!emptyPage) request.page = cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(200));
        request.outputPath = m_dir->filePath(QStringLiteral("IMG00001.doc")).toStdString();
        request.templatePath = m_dir->filePath(QStringLiteral("missing.tpl")).toStdString();
        COCRProgressDlg dialog(nullptr, request, NoWordProcessor, opener.Function());
        QPushButton* ok = FindButton(dialog, QStringLiteral("确定"));
        QPushButton* stop = FindButton(dialog, QStringLiteral("停止识别"));
        QVERIFY(!ok->isEnabled());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.JobOver(), kPatienceMs);
        QCOMPARE(StatusLine(dialog), status);
        QVERIFY(ok->isEnabled());
        QVERIFY(!stop->isEnabled());
        QVERIFY(dialog.isVisible());
        QVERIFY(opener.opened.isEmpty());
        QVERIFY(dialog.Status() != RecognitionStatus::kRecognized);
        QVERIFY(!QFile::exists(QString::fromStdString(request.outputPath)));
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Without a word processor the text goes to the ".txt" beside the
    // document's name, which is opened with the desktop's application.
    void FinishesWithTextFile() {
        RecognitionRequest request = Request();
        if (request.templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        FakeOpener opener;
        COCRProgressDlg dialog(nullptr, request, NoWordProcessor, opener.Function());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.JobOver(), kPatienceMs);
        QCOMPARE(dialog.Status(), RecognitionStatus::kRecognized);
        QVERIFY(dialog.OutputPath().endsWith(QStringLiteral("IMG00001.txt")));
        QCOMPARE(opener.opened, QStringList{dialog.OutputPath()});
        QFile text(dialog.OutputPath());
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(text.readAll()).contains(QStringLiteral("国家")),
                 "the recognised text is in the file");
        QCOMPARE(dialog.findChild<QProgressBar*>()->value(), 100);
        QCOMPARE(StatusLine(dialog), QStringLiteral("文件写入完成"));
        QVERIFY(FindButton(dialog, QStringLiteral("确定"))->isEnabled());
    }

    // "停止识别" while the page is read: the recogniser is stopped at its
    // next report, the job fails, and the window closes once it has ended.
    void StopDuringRecognition() {
        RecognitionRequest request = Request();
        if (request.templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        FakeOpener opener;
        COCRProgressDlg dialog(nullptr, request, NoWordProcessor, opener.Function());
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        FindButton(dialog, QStringLiteral("停止识别"))->click();
        QVERIFY(dialog.isVisible());  // until the worker has ended
        QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, kPatienceMs);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.Status(), RecognitionStatus::kFailed);
        QCOMPARE(StatusLine(dialog), QStringLiteral("识别失败可能进行了中断操作"));
        QVERIFY(opener.opened.isEmpty());
        QVERIFY(!QFile::exists(dialog.OutputPath()));
    }

    // A close while the document is written waits for the writer (it uses
    // the job's path and text); the document is complete, and not opened
    // since the operator closed the window.
    void CloseWhileWritingWaitsForTheWriter() {
        RecognitionRequest request = Request();
        if (request.templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        const auto blockingWriter = [&](const std::string& path, const std::string& utf8) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
            QFile file(QString::fromStdString(path));
            return file.open(QIODevice::WriteOnly) &&
                   file.write(utf8.data(), qint64(utf8.size())) == qint64(utf8.size());
        };
        FakeOpener opener;
        COCRProgressDlg dialog(nullptr, request, blockingWriter, opener.Function());
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(StatusLine(dialog), QStringLiteral("文字识别完成,正在写入文件"),
                                  kPatienceMs);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::qWait(200);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.JobOver());
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kPatienceMs);
        QCOMPARE(dialog.Status(), RecognitionStatus::kRecognized);
        QCOMPARE(dialog.OutputPath(), QString::fromStdString(request.outputPath));
        QVERIFY(QFile(dialog.OutputPath()).size() > 0);
        QVERIFY(opener.opened.isEmpty());
    }

    // The job's status lines in the English window, the running one with
    // its share done; a line the window does not know is shown as it is.
    void StatusLinesInEnglish_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fixed") << QStringLiteral("文件写入完成") << QStringLiteral("File written");
        QTest::newRow("running") << QStringLiteral("字符识别中，识别处理已经完成12.500%")
                                 << QStringLiteral("Recognising characters, 12.500% done");
        QTest::newRow("unknown") << QStringLiteral("其他") << QStringLiteral("其他");
    }
    void StatusLinesInEnglish() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(VELMORA_QM_FILE)));
        QCoreApplication::installTranslator(&english);
        const QString translated = velmora::TranslatedJobStatus(line.toStdString());
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(translated, shown);
    }

    // A window deleted while its job runs waits for the worker first.
    void DeletedWhileTheJobRuns() {
        RecognitionRequest request = Request();
        if (request.templatePath.empty()) QSKIP("no trained template (VELMORA_BUILD_TEMPLATE=OFF)");
        FakeOpener opener;
        // The writer takes long enough that the job is surely still running
        // when the window goes, however fast the page is read.
        const auto slowWriter = [](const std::string&, const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
        };
        auto* dialog = new COCRProgressDlg(nullptr, request, slowWriter, opener.Function());
        dialog->show();
        QTest::qWait(50);
        delete dialog;
        QCoreApplication::processEvents();
        QVERIFY(opener.opened.isEmpty());
    }

private:
    RecognitionRequest Request() {
        RecognitionRequest request;
        request.page = TextPage();
        request.outputPath = m_dir->filePath(QStringLiteral("IMG00001.doc")).toStdString();
        request.templatePath = velmora::LocateOcrTemplate().string();
        return request;
    }
    static QString StatusLine(COCRProgressDlg& dialog) {
        return dialog.findChild<QLabel*>(QStringLiteral("statusText"))->text();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(OcrProgressDialogTest)
#include "ocr_progress_dialog_test.moc"
