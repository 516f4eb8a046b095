// Printing through a real CUPS: the test runs under with_private_cups.sh,
// which starts a private cupsd with a cups-pdf queue. Pages go through the
// same code the station's commands use (the printer dialog skipped with a
// preset printer), and the PDF that comes out is measured: rendered at
// 10 pixels per millimetre, the dark marks of the test page give the
// printed size and position in millimetres.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <opencv2/imgproc.hpp>

#include "app/copy_command.h"
#include "app/qt_printer.h"
#include "app/station_printer.h"
#include "output/image_file.h"
#include "print_queue.h"

using namespace velmora;
using print_queue::RunTool;

namespace {

constexpr double kPixelsPerMm = 10.0;  // the PDF rendered at 254 dpi
constexpr double kMmPerInch = 25.4;

// The test page: white, a 10-pixel black frame, two 20-pixel vertical bars
// 1200 pixels apart and two horizontal bars 800 pixels apart, all centred.
// Where the sheet cuts the frame off, the bars still give the scale.
cv::Mat TestPage(int width, int height) {
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(page, cv::Rect(0, 0, width, height), cv::Scalar(0, 0, 0), 20);  // 10 inside
    const int cx = width / 2;
    const int cy = height / 2;
    page(cv::Rect(cx - 600 - 10, 0, 20, height)).setTo(cv::Scalar(0, 0, 0));
    page(cv::Rect(cx + 600 - 10, 0, 20, height)).setTo(cv::Scalar(0, 0, 0));
    page(cv::Rect(0, cy - 400 - 10, width, 20)).setTo(cv::Scalar(0, 0, 0));
    page(cv::Rect(0, cy + 400 - 10, width, 20)).setTo(cv::Scalar(0, 0, 0));
    return page;
}

struct Run {
    double begin;  // mm, first dark pixel
    double end;    // mm, one past the last dark pixel
    double Centre() const { return (begin + end) / 2; }
};

// Dark runs along a line of the rendered page, in millimetres.
QList<Run> DarkRuns(const cv::Mat& grey, bool alongRow, int at) {
    QList<Run> runs;
    const int length = alongRow ? grey.cols : grey.rows;
    int start = -1;
    for (int i = 0; i <= length; ++i) {
        const bool dark =
            i < length && (alongRow ? grey.at<uchar>(at, i) : grey.at<uchar>(i, at)) < 128;
        if (dark && start < 0) start = i;
        if (!dark && start >= 0) {
            runs.append({start / kPixelsPerMm, i / kPixelsPerMm});
            start = -1;
        }
    }
    return runs;
}

QString Describe(const QList<Run>& runs) {
    QStringList parts;
    for (const Run& run : runs) parts << QStringLiteral("%1-%2").arg(run.begin).arg(run.end);
    return parts.join(QStringLiteral(", "));
}

// Settings of a capture at 215 dpi, printed at true scale (0) or fitted (1).
SystemSettings PrintSettings(int printType, const QString& folder) {
    SystemSettings settings;
    settings.xDpi = 215;
    settings.yDpi = 215;
    settings.printType = printType;
    settings.currentCamera = 0;
    settings.folderPath = folder.toStdString();
    settings.currentFolder = folder.toStdString();
    settings.dateFolder = false;
    settings.playSound = false;
    settings.cutPageType = CropMode::kNone;
    return settings;
}

// A camera that always shows the same frame.
class StillCamera : public IFrameSource {
public:
    explicit StillCamera(cv::Mat frame) : m_frame(std::move(frame)) {}
    cv::Mat GetCurrentFrame() override { return m_frame.clone(); }
    cv::Size RequestedSize() override { return m_frame.size(); }

private:
    cv::Mat m_frame;
};

class QuietPrompts : public ICapturePrompts {};

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT

private:
    QString m_printer;
    QTemporaryDir m_work;

    // The first page rendered in grey at 10 pixels per millimetre.
    cv::Mat Render(const QString& pdf) {
        const QString prefix = m_work.filePath(QStringLiteral("render"));
        int status = -1;
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                 QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix},
                &status);
        if (status != 0) return {};
        return ReadImageFile((prefix + QStringLiteral(".png")).toStdString(), ImageReadMode::kGrey);
    }

    // The queue's printable area in millimetres relative to the sheet.
    QRectF PrintableArea() {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(m_printer);
        return printer.pageLayout().paintRect(QPageLayout::Millimeter);
    }

private slots:
    void initTestCase() {
        m_printer = print_queue::Printer();
        QVERIFY(m_work.isValid());
        qputenv("VELMORA_LOG", m_work.filePath(QStringLiteral("log.log")).toUtf8());
    }

    // The printer's own resolution decides the device size; the sheet is
    // the queue's A4.
    void PrinterReportsItsSheet() {
        if (const QByteArray reason = print_queue::SkipReason(); !reason.isEmpty())
            QSKIP(reason.constData());
        CQtPrinter printer(nullptr, m_printer);
        QVERIFY(printer.ChoosePrinter());
        const PrinterPage page = printer.Page();
        QVERIFY2(page.dpiX >= 72, qPrintable(QString::number(page.dpiX)));
        const QRectF area = PrintableArea();
        qInfo("printer: %d dpi, printable area %d x %d device pixels (%.1f x %.1f mm)", page.dpiX,
              page.width, page.height, area.width(), area.height());
        // Within half a millimetre: Qt rounds the area to whole points.
        QVERIFY2(std::abs(page.width - area.width() / kMmPerInch * page.dpiX) <=
                     0.5 / kMmPerInch * page.dpiX,
                 qPrintable(QStringLiteral("%1 px for %2 mm").arg(page.width).arg(area.width())));
        QVERIFY2(
            std::abs(printer.Printer().pageLayout().pageSize().size(QPageSize::Millimeter).width() -
                     210.0) < 0.5,
            "the queue's sheet is A4");
    }

    // 2592 x 1944 at 215 dpi: 306.2 x 229.7 mm. Wider than A4 (210 mm) and
    // lying the other way, it is turned a quarter clockwise to the sheet's
    // orientation: 229.7 mm across and 306.2 mm down, centred on the
    // printable area (the frame falls off all four edges).
    void TrueScaleIsThePhysicalSize() {
        if (const QByteArray reason = print_queue::SkipReason(); !reason.isEmpty())
            QSKIP(reason.constData());
        print_queue::ClearOutput();
        const QString file = m_work.filePath(QStringLiteral("page.png"));
        QVERIFY(WriteImageFile(file.toStdString(), TestPage(2592, 1944)));
        CStationPrinter printer(nullptr);
        printer.SetPresetPrinter(m_printer);
        const QString log = m_work.filePath(QStringLiteral("print.log"));
        printer.SetLogPath(log.toStdString());
        QVERIFY(printer.PrintImageFile(PrintSettings(0, m_work.path()), file.toStdString()));
        const QStringList pdfs = print_queue::WaitForPdfs(1);
        QCOMPARE(pdfs.size(), 1);

        // The turned image is placed at 215 pixels per inch.
        const QString list =
            RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfs[0]});
        const QStringList lines = list.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 3, qPrintable(list));
        qInfo("pdfimages -list: %s", qPrintable(lines[2].simplified()));
        const QStringList columns = lines[2].simplified().split(' ');
        QCOMPARE(columns[3], QStringLiteral("1944"));
        QCOMPARE(columns[4], QStringLiteral("2592"));
        QVERIFY2(std::abs(columns[12].toDouble() - 215) <= 1 &&
                     std::abs(columns[13].toDouble() - 215) <= 1,
                 qPrintable(lines[2]));

        const cv::Mat page = Render(pdfs[0]);
        QVERIFY(!page.empty());
        const QRectF area = PrintableArea();
        const QPointF centre = area.center();
        // Turned, the page's two horizontal lines (800 px apart) stand
        // upright, and its two upright bars (1200 px apart) lie across.
        const QList<Run> across = DarkRuns(page, true, int(centre.y() * kPixelsPerMm));
        QVERIFY2(across.size() == 2, qPrintable(Describe(across)));
        const double width = (across[1].Centre() - across[0].Centre()) / 800 * 1944;
        const QList<Run> down = DarkRuns(page, false, int(centre.x() * kPixelsPerMm));
        QVERIFY2(down.size() == 2, qPrintable(Describe(down)));
        const double height = (down[1].Centre() - down[0].Centre()) / 1200 * 2592;
        qInfo(
            "true scale: %.1f x %.1f mm, centre (%.1f, %.1f) mm, printable centre (%.1f, %.1f) mm",
            width, height, (across[0].Centre() + across[1].Centre()) / 2,
            (down[0].Centre() + down[1].Centre()) / 2, centre.x(), centre.y());
        QVERIFY2(std::abs(width - 229.7) <= 0.6, qPrintable(QString::number(width)));
        QVERIFY2(std::abs(height - 306.2) <= 0.6, qPrintable(QString::number(height)));
        // The lines sit symmetrically about the page's centre, one pixel
        // (0.12 mm) off by the even sizes' rounding.
        QVERIFY(std::abs((across[0].Centre() + across[1].Centre()) / 2 - centre.x()) <= 0.5);
        QVERIFY(std::abs((down[0].Centre() + down[1].Centre()) / 2 - centre.y()) <= 0.5);

        // The print command's lines, time-stamped, in the log it was given.
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(logFile.readAll());
        QVERIFY2(text.contains(QStringLiteral(" : 开始打印任务状态：1\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(" : Print模块pPpPicture:H=1944,W=2592\n")));
        QVERIFY(text.contains(QStringLiteral(" : 打印任务结束\n")));
    }

    // Fit to page: the width of the printable area, proportions kept, centred.
    void FitToPageFillsThePrintableWidth() {
        if (const QByteArray reason = print_queue::SkipReason(); !reason.isEmpty())
            QSKIP(reason.constData());
        print_queue::ClearOutput();
        const QString file = m_work.filePath(QStringLiteral("fit.jpg"));
        QVERIFY(WriteImageFile(file.toStdString(), TestPage(2592, 1944)));
        CStationPrinter printer(nullptr);
        printer.SetPresetPrinter(m_printer);
        QVERIFY(printer.PrintImageFile(PrintSettings(1, m_work.path()), file.toStdString()));
        const QStringList pdfs = print_queue::WaitForPdfs(1);
        QCOMPARE(pdfs.size(), 1);
        const cv::Mat page = Render(pdfs[0]);
        QVERIFY(!page.empty());
        const QRectF area = PrintableArea();
        const QList<Run> across = DarkRuns(page, true, int(area.center().y() * kPixelsPerMm));
        QVERIFY2(across.size() == 4, qPrintable(Describe(across)));
        const double width = across[3].end - across[0].begin;
        const QList<Run> down = DarkRuns(page, false, int(area.center().x() * kPixelsPerMm));
        QVERIFY2(down.size() == 4, qPrintable(Describe(down)));
        const double height = down[3].end - down[0].begin;
        qInfo("fit to page: %.1f x %.1f mm on a printable area of %.1f x %.1f mm", width, height,
              area.width(), area.height());
        QVERIFY2(std::abs(width - area.width()) <= 0.5, qPrintable(QString::number(width)));
        QVERIFY2(std::abs(height - area.width() * 1944 / 2592) <= 0.5,
                 qPrintable(QString::number(height)));
        QVERIFY(std::abs((down[0].begin + down[3].end) / 2 - area.center().y()) <= 0.5);
    }

    // The copy command: a capture of the current frame, processed and
    // printed page by page; no file stays behind.
    void CopyPrintsTheCapturedFrame() {
        if (const QByteArray reason = print_queue::SkipReason(); !reason.isEmpty())
            QSKIP(reason.constData());
        print_queue::ClearOutput();
        QTemporaryDir folder;
        StillCamera camera(TestPage(2592, 1944));
        CameraSet cameras;
        cameras.document = &camera;
        SystemSettings live = PrintSettings(0, folder.path());
        live.index = 7;
        QuietPrompts prompts;
        CStationPrinter printer(nullptr);
        printer.SetPresetPrinter(m_printer);
        printer.SetLogPath(m_work.filePath(QStringLiteral("copy.log")).toStdString());
        const CaptureOutcome outcome = RunCopyCommand(live, cameras, prompts, printer);
        QCOMPARE(outcome.pageCount, size_t{1});
        QCOMPARE(outcome.outputPaths.size(), size_t{1});
        QCOMPARE(printer.Failures(), 0);
        QCOMPARE(live.index, 7);  // a copy keeps the running number
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        const QStringList pdfs = print_queue::WaitForPdfs(1);
        QCOMPARE(pdfs.size(), 1);
        const QString list =
            RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfs[0]});
        // The 2592 x 1944 frame at true scale is turned to the A4 sheet.
        QVERIFY2(list.contains(QStringLiteral(" 1944  2592 ")), qPrintable(list));
    }

    // A cancelled printer dialog: "打印失败" in a box, nothing printed, no
    // job lines in the log.
    void CancelledDialogShowsPrintFailed() {
        QStringList seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&seen] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
                seen << QStringLiteral("print dialog");
                dialog->reject();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text();
                box->reject();
            }
        });
        closer.start(50);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("page.png"));
        QVERIFY(
            WriteImageFile(file.toStdString(), cv::Mat(300, 400, CV_8UC3, cv::Scalar(0, 0, 0))));
        const QString log = folder.filePath(QStringLiteral("print.log"));
        QFile old(log);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("lines of an earlier print command\n");
        old.close();
        QWidget owner;
        CStationPrinter printer(&owner);
        printer.SetLogPath(log.toStdString());
        QVERIFY(!printer.PrintImageFile(PrintSettings(0, folder.path()), file.toStdString()));
        QCOMPARE(seen, QStringList({QStringLiteral("print dialog"), QStringLiteral("打印失败")}));
        QVERIFY(!QFile::exists(log));  // emptied for this command, which printed nothing
    }
};

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
