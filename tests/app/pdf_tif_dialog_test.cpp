// The page list over a 9-page document job: which pages the four slots
// show while paging, deleting and moving, the context menu's entries,
// thumbnails served from the cache after prefetching, and "合并图像".
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/pdf_tif_dialog.h"
#include "app/thumbnail_cache.h"
#include "app/thumbnail_item.h"
#include "output/image_file.h"

using namespace velmora;

namespace {

// Nine small pages, each a different grey, named p1 … p9.
QStringList WritePages(const QTemporaryDir& dir, int count) {
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        cv::Mat page(200, 150, CV_8UC3, cv::Scalar(20 * i, 20 * i, 20 * i));
        if (!WriteImageFile(path.toStdString(), page)) return {};
        paths << path;
    }
    return paths;
}

// The page numbers (from 1) the slots show; 0 for an empty slot.
QList<int> Shown(const CPdfTifDlg& dialog) {
    QList<int> shown;
    for (int i = 0; i < CDocumentJob::kSlotCount; ++i) shown << dialog.Slot(i)->PageIndex() + 1;
    return shown;
}

// The job's pages by their file names' numbers.
QList<int> Order(const CDocumentJob& job) {
    QList<int> order;
    for (const std::string& page : job.Pages()) {
        order << QFileInfo(QString::fromStdString(page)).baseName().mid(1).toInt();
    }
    return order;
}

SystemSettings JobSettings(bool keepSource) {
    SystemSettings settings;
    settings.keepSource = keepSource;
    return settings;
}

}  // namespace

class PdfTifDialogTest : public QObject {
    Q_OBJECT

private slots:
    void PagingDeletingAndMoving() {
        QTemporaryDir dir;
        // The desktop's trash, for the deleted page, inside the test's folder.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        const QStringList pages = WritePages(dir, 9);
        QCOMPARE(pages.size(), 9);
        CDocumentJob job(dir.filePath(QStringLiteral("doc.pdf")).toStdString(), CDocumentJob::kPdf,
                         JobSettings(true));
        CPdfTifDlg dialog(job, nullptr);
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("存为:") + dir.filePath(QStringLiteral("doc.pdf")));
        QCOMPARE(Shown(dialog), (QList<int>{0, 0, 0, 0}));
        for (const QString& page : pages.mid(0, 3)) dialog.AppendPage(page);
        QCOMPARE(Shown(dialog), (QList<int>{1, 2, 3, 0}));
        dialog.ShowPrevious();  // everything fits: no paging
        QCOMPARE(Shown(dialog), (QList<int>{1, 2, 3, 0}));
        for (const QString& page : pages.mid(3)) dialog.AppendPage(page);
        QCOMPARE(Shown(dialog), (QList<int>{6, 7, 8, 9}));

        struct Step {
            const char* what;
            std::function<void()> act;
            QList<int> shown;
            QList<int> order;
        };
        const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9};
        const std::vector<Step> steps = {
            {"next at the end", [&] { dialog.NextButton()->click(); }, {6, 7, 8, 9}, all},
            {"previous", [&] { dialog.PreviousButton()->click(); }, {5, 6, 7, 8}, all},
            {"previous again", [&] { dialog.ShowPrevious(); }, {4, 5, 6, 7}, all},
            {"next", [&] { dialog.ShowNext(); }, {5, 6, 7, 8}, all},
            {"to the start",
             [&] {
                 for (int i = 0; i < 6; ++i) dialog.ShowPrevious();
             },
             {1, 2, 3, 4},
             all},
            // Page 4 (slot 3) before page 1.
            {"move before 1",
             [&] { dialog.MovePageInSlot(3, 1); },
             {6, 7, 8, 9},
             {4, 1, 2, 3, 5, 6, 7, 8, 9}},
            // The page in slot 0 (position 6: file 6) to position 9.
            {"move to the end",
             [&] { dialog.MovePageInSlot(0, 9); },
             {6, 7, 8, 9},
             {4, 1, 2, 3, 5, 7, 8, 9, 6}},
            {"move onto itself",
             [&] { dialog.MovePageInSlot(3, 9); },
             {6, 7, 8, 9},
             {4, 1, 2, 3, 5, 7, 8, 9, 6}},
            // Slot 1: position 7, file 8.
            {"delete", [&] { dialog.DeletePageInSlot(1); }, {5, 6, 7, 8}, {4, 1, 2, 3, 5, 7, 9, 6}},
        };
        for (const Step& step : steps) {
            step.act();
            QVERIFY2(Shown(dialog) == step.shown, step.what);
            QVERIFY2(Order(job) == step.order, step.what);
        }
        // "删除" removed the file itself.
        QVERIFY(!QFile::exists(pages[7]));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("p*.png")}).size(), 8);

        // The menu of a page: "删除", then "插入" with one entry per position.
        QMenu* menu = dialog.BuildContextMenu(0);
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("删除"));
        QMenu* insert = menu->actions()[1]->menu();
        QVERIFY(insert != nullptr);
        QCOMPARE(insert->actions().size(), 8);
        QCOMPARE(insert->actions()[0]->text(), QStringLiteral("1之前"));
        QCOMPARE(insert->actions()[7]->text(), QStringLiteral("8之前"));
        insert->actions()[0]->trigger();  // slot 0 shows position 5 (file 5)
        QCOMPARE(Order(job), (QList<int>{5, 4, 1, 2, 3, 7, 9, 6}));

        // The deleted page went to the trash: it comes back in its place.
        QCOMPARE(dialog.BuildContextMenu(0)->actions().last()->text(), QStringLiteral("撤销删除"));
        QVERIFY(dialog.UndoDelete());
        QVERIFY(QFile::exists(pages[7]));
        QCOMPARE(Order(job), (QList<int>{5, 4, 1, 2, 3, 7, 8, 9, 6}));
        QVERIFY(!dialog.UndoDelete());
    }

    // Once the visible and neighbouring pages are decoded, a step shows its
    // pictures at once, from the cache.
    void PagingShowsCachedThumbnails() {
        QTemporaryDir dir;
        const QStringList pages = WritePages(dir, 9);
        CDocumentJob job(dir.filePath(QStringLiteral("doc.tif")).toStdString(), CDocumentJob::kTif,
                         JobSettings(true));
        for (const QString& page : pages) job.AppendPage(page.toStdString());
        CPdfTifDlg dialog(job, nullptr);
        // Slots 6-9 and the four pages before them.
        QTRY_COMPARE(dialog.Cache()->CachedCount(), 8);
        for (int i = 0; i < 4; ++i) QVERIFY(dialog.Slot(i)->HasPicture());
        QCOMPARE(dialog.Slot(0)->Picture().deviceIndependentSize().toSize(),
                 ThumbnailItem::FittedRect(QSize(150, 200), QRect(0, 0, 129, 146)).size());
        // Page 1 is not asked for yet: its file goes away before it is read.
        QVERIFY(!dialog.Cache()->Find(pages[0]).has_value());
        QFile::remove(pages[0]);
        dialog.ShowPrevious();
        QCOMPARE(Shown(dialog), (QList<int>{5, 6, 7, 8}));
        for (int i = 0; i < 4; ++i) QVERIFY2(dialog.Slot(i)->HasPicture(), "shown from the cache");
        QCOMPARE(dialog.Slot(0)->Path(), pages[4]);
        // A page whose file cannot be read stays a placeholder.
        for (int i = 0; i < 4; ++i) dialog.ShowPrevious();
        QTRY_VERIFY(dialog.Cache()->Find(pages[0]).has_value());
        QVERIFY(!dialog.Slot(0)->HasPicture());
        QCOMPARE(dialog.Slot(0)->PageIndex(), 0);
    }

    // "合并图像" writes the document and ends the job; "取消" keeps every page.
    void WriteOrCancel_data() {
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("keepSource");
        QTest::addColumn<bool>("pagesRemain");
        QTest::newRow("write, sources deleted") << true << false << false;
        QTest::newRow("write, sources kept") << true << true << true;
        QTest::newRow("cancel") << false << false << true;
    }
    void WriteOrCancel() {
        QFETCH(bool, write);
        QFETCH(bool, keepSource);
        QFETCH(bool, pagesRemain);
        QTemporaryDir dir;
        const QStringList pages = WritePages(dir, 3);
        const QString document = dir.filePath(QStringLiteral("doc.pdf"));
        CDocumentJob job(document.toStdString(), CDocumentJob::kPdf, JobSettings(keepSource));
        CPdfTifDlg dialog(job, nullptr);
        for (const QString& page : pages) dialog.AppendPage(page);
        dialog.show();
        QSignalSpy written(&dialog, &CPdfTifDlg::documentWritten);
        QSignalSpy closed(&dialog, &CPdfTifDlg::closed);
        (write ? dialog.WriteButton() : dialog.CancelButton())->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(written.count(), write ? 1 : 0);
        QCOMPARE(QFile::exists(document), write);
        for (const QString& page : pages) QCOMPARE(QFile::exists(page), pagesRemain);
        if (write) {
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {document});
            QVERIFY(info.waitForFinished(60000));
            QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                        .contains(QRegularExpression("Pages:\\s+3")));
        }
    }
};

QTEST_MAIN(PdfTifDialogTest)
#include "pdf_tif_dialog_test.moc"
