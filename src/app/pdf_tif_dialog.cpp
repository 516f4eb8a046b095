/*
 * Shows and edits the page list of a document job in a fixed-size window of thumbnail slots. Each
 * change goes to the job first (append, move, delete, page step). ShowSlots then repaints the
 * slots from the job's SlotPage view and asks the thumbnail cache for missing pictures and their
 * neighbours; OnThumbnailReady fills slots as pictures arrive. A deletion moves the file to the
 * trash and records it so UndoDelete can return it near its old place. Writing, cancelling and
 * closing all pass through Finish, which runs once, clears the slots, calls Discard on the job and
 * emits closed.
 */
#include "app/pdf_tif_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/thumbnail_cache.h"
#include "app/thumbnail_item.h"
#include "app/trash.h"

namespace velmora {

namespace {

// The bottom buttons sit where one more slot would begin: with four slots, 30 + 151 × 4 = 634.
constexpr int kButtonTop = CPdfTifDlg::kSlotTop + CPdfTifDlg::kSlotStep * CDocumentJob::kSlotCount;
// Equal margins on both sides of the slot column: 20 + 129 + 20 = 169 pixels.
constexpr int kWindowWidth = CPdfTifDlg::kSlotLeft * 2 + CPdfTifDlg::kSlotWidth;

// Pages worth decoding ahead of a step back or forward.
constexpr int kPrefetch = CDocumentJob::kSlotCount;

}  // namespace

CPdfTifDlg::CPdfTifDlg(CDocumentJob& job, QWidget* parent) : QDialog(parent), m_job(job) {
    setWindowTitle(tr("存为:%1").arg(QString::fromStdString(job.DocumentPath())));
    setWindowOpacity(kOpacity);
    m_cache = new CThumbnailCache(this, QRect(0, 0, kSlotWidth, kSlotHeight), devicePixelRatioF());
    connect(m_cache, &CThumbnailCache::ready, this, &CPdfTifDlg::OnThumbnailReady);
    for (int i = 0; i < CDocumentJob::kSlotCount; ++i) {
        auto* item = new ThumbnailItem(this, i);
        item->setGeometry(kSlotLeft, kSlotTop + kSlotStep * i, kSlotWidth, kSlotHeight);
        item->SetFramed(true);
        connect(item, &ThumbnailItem::rightClicked, this, &CPdfTifDlg::OnRightClick);
        m_slots[static_cast<size_t>(i)] = item;
    }
    m_previous = new QPushButton(tr("上一张"), this);
    m_next = new QPushButton(tr("下一张"), this);
    m_write = new QPushButton(tr("合并图像"), this);
    m_cancel = new QPushButton(tr("取消"), this);
    // Two buttons per row with three 6-pixel gaps: (169 − 18) / 2 = 75 pixels each, by integer
    // division.
    const int half = (kWindowWidth - 3 * 6) / 2;
    m_previous->setGeometry(6, 4, half, 22);
    m_next->setGeometry(12 + half, 4, half, 22);
    m_write->setGeometry(6, kButtonTop, half, 26);
    m_cancel->setGeometry(12 + half, kButtonTop, half, 26);
    connect(m_previous, &QPushButton::clicked, this, &CPdfTifDlg::ShowPrevious);
    connect(m_next, &QPushButton::clicked, this, &CPdfTifDlg::ShowNext);
    connect(m_write, &QPushButton::clicked, this, &CPdfTifDlg::WriteDocument);
    connect(m_cancel, &QPushButton::clicked, this, &CPdfTifDlg::reject);
    setFixedSize(kWindowWidth, kButtonTop + 32);
    // -1 shows the last pages, the same view AppendPage leaves.
    m_job.ShowPagesFrom(-1);
    ShowSlots();
}

CPdfTifDlg::~CPdfTifDlg() = default;

void CPdfTifDlg::AppendPage(const QString& path) {
    m_job.AppendPage(path.toStdString());
    m_job.ShowPagesFrom(-1);
    ShowSlots();
}

void CPdfTifDlg::ShowPrevious() {
    if (m_job.ShowPrevious()) ShowSlots();
}

void CPdfTifDlg::ShowNext() {
    if (m_job.ShowNext()) ShowSlots();
}

void CPdfTifDlg::DeletePageInSlot(int slot) {
    const int page = m_job.SlotPage(slot);
    if (page < 0) return;
    const QString path = QString::fromStdString(m_job.Pages()[static_cast<size_t>(page)]);
    // Into the trash first, so that it can come back; where there is no
    // trash the job removes the file as before.
    QString inTrash;
    // moveToTrash fails where there is no trash; an empty inTrash then marks the deletion as one
    // that cannot be undone.
    if (!QFile::moveToTrash(path, &inTrash)) inTrash.clear();
    // The cache entry and the undo record change only when the job accepted the deletion.
    if (m_job.DeletePage(page)) {
        m_cache->Forget(path);
        m_deleted = DeletedPage{page, path, inTrash};
    }
    ShowSlots();
}

bool CPdfTifDlg::UndoDelete() {
    // Only the last deletion is remembered, and only one that reached the trash can come back.
    if (!m_deleted || m_deleted->inTrash.isEmpty()) return false;
    const DeletedPage deleted = *m_deleted;
    // Cleared before restoring, so a failed restore is not offered again in the menu.
    m_deleted.reset();
    if (!RestoreFromTrash(deleted.inTrash, deleted.path)) return false;
    // AppendPage puts the page last; MovePage brings it back when it was not last. Positions count
    // from 1, as in the menu, hence index + 1. Deleting index 2 of 6 pages leaves 5, so the page
    // is appended at 5 and moved to position 3.
    m_job.AppendPage(deleted.path.toStdString());
    const int last = static_cast<int>(m_job.Pages().size()) - 1;
    if (deleted.index < last) m_job.MovePage(last, deleted.index + 1);
    m_job.ShowPagesFrom(-1);
    ShowSlots();
    return true;
}

void CPdfTifDlg::MovePageInSlot(int slot, int position) {
    const int page = m_job.SlotPage(slot);
    if (page < 0) return;
    if (m_job.MovePage(page, position)) ShowSlots();
}

// Every slot is cleared first, so slots past the last page stay empty. Cached pages are drawn at
// once; the rest are asked of the cache.
void CPdfTifDlg::ShowSlots() {
    const std::vector<std::string>& pages = m_job.Pages();
    QStringList wanted;
    for (int i = 0; i < CDocumentJob::kSlotCount; ++i) {
        ThumbnailItem* item = m_slots[static_cast<size_t>(i)];
        item->Clear();
        const int page = m_job.SlotPage(i);
        if (page < 0) continue;
        const QString path = QString::fromStdString(pages[static_cast<size_t>(page)]);
        item->SetPageIndex(page);
        if (const std::optional<QImage> picture = m_cache->Find(path)) {
            item->ShowPicture(path, *picture);
        } else {
            wanted << path;
        }
    }
    // Then the pages a step back or forward would show, so paging stays
    // instant.
    const int first = m_job.SlotPage(0);
    if (first >= 0) {
        const int count = static_cast<int>(pages.size());
        for (int step = 1; step <= kPrefetch; ++step) {
            for (const int page : {first - step, first + CDocumentJob::kSlotCount - 1 + step}) {
                if (page >= 0 && page < count) {
                    wanted << QString::fromStdString(pages[static_cast<size_t>(page)]);
                }
            }
        }
    }
    // Visible misses come first in the list, before the prefetch pages.
    m_cache->Request(wanted);
    update();
}

// A picture can arrive after paging has moved on; it is drawn only in a slot that still shows that
// path.
void CPdfTifDlg::OnThumbnailReady(const QString& path) {
    for (int i = 0; i < CDocumentJob::kSlotCount; ++i) {
        const int page = m_job.SlotPage(i);
        if (page < 0 || m_job.Pages()[static_cast<size_t>(page)] != path.toStdString()) continue;
        if (const std::optional<QImage> picture = m_cache->Find(path)) {
            m_slots[static_cast<size_t>(i)]->ShowPicture(path, *picture);
        }
    }
}

QMenu* CPdfTifDlg::BuildContextMenu(int slot) {
    // Empty slots get no menu, so callers must handle null.
    if (m_job.SlotPage(slot) < 0) return nullptr;
    auto* menu = new QMenu(this);
    // The menu deletes itself on close, so repeated popups do not pile up as children of the
    // dialog.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("删除")), &QAction::triggered, this, [this, slot] {
        if (QMessageBox::question(this, windowTitle(), tr("从文档中删除这一页？")) ==
            QMessageBox::Yes) {
            DeletePageInSlot(slot);
        }
    });

    QMenu* insert = menu->addMenu(tr("插入"));
    const int count = static_cast<int>(m_job.Pages().size());
    // One entry per page, 1 to the page count, each moving this slot's page before that position.
    for (int position = 1; position <= count; ++position) {
        connect(insert->addAction(tr("%1之前").arg(position)), &QAction::triggered, this,
                [this, slot, position] { MovePageInSlot(slot, position); });
    }
    // Offered under the same condition UndoDelete checks, so the entry never does nothing.
    if (m_deleted && !m_deleted->inTrash.isEmpty()) {
        connect(menu->addAction(tr("撤销删除")), &QAction::triggered, this,
                [this] { UndoDelete(); });
    }
    return menu;
}

void CPdfTifDlg::OnRightClick(int slot, const QPoint& globalPosition) {
    if (QMenu* menu = BuildContextMenu(slot)) menu->popup(globalPosition);
}

void CPdfTifDlg::WriteDocument() {
    // The write blocks the window's thread; the wait cursor shows that.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = m_job.WriteDocument();
    QApplication::restoreOverrideCursor();
    const QString path = QString::fromStdString(m_job.DocumentPath());
    if (written) {
        emit documentWritten(path);
    } else {
        // Never a silent failure: the operator would take the document for
        // saved. The page files all stay.
        QMessageBox::warning(this, windowTitle(), tr("文档写入失败：%1").arg(path));
    }
    // closeEvent reaches Finish again, but the m_finished guard makes that second call do nothing.
    Finish();
    close();
}

void CPdfTifDlg::reject() {
    Finish();
    QDialog::reject();
}

void CPdfTifDlg::closeEvent(QCloseEvent* event) {
    Finish();
    QDialog::closeEvent(event);
}

void CPdfTifDlg::Finish() {
    // reject, closeEvent and WriteDocument can each reach here while one window closes; only the
    // first call acts.
    if (m_finished) return;
    m_finished = true;
    for (ThumbnailItem* item : m_slots) item->Clear();
    // The source pages go only after a complete document and without
    // OTHER/SRC; every other way out keeps them.
    m_job.Discard();
    emit closed();
}

}  // namespace velmora
