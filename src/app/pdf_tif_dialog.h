#pragma once

#include <array>
#include <optional>

#include <QDialog>

#include "output/document_job.h"

class QMenu;
class QPushButton;

namespace velmora {

class CThumbnailCache;
class ThumbnailItem;

// The page list of the PDF or multi-page TIF document being gathered: four
// page slots, paging, a context menu per page to delete it or move it before
// another, "合并图像" to write the document and "取消" to give up. Modeless;
// the job belongs to the caller and outlives the window's use of it.
class CPdfTifDlg : public QDialog {
    Q_OBJECT

public:
    // The slot geometry: 129 x 146 boxes at x 20, y 30 + 151 * slot.
    static constexpr int kSlotWidth = 129;
    static constexpr int kSlotHeight = 146;
    static constexpr int kSlotLeft = 20;
    static constexpr int kSlotTop = 30;
    static constexpr int kSlotStep = 151;
    // Window opacity: 240 of 255.
    static constexpr double kOpacity = 240.0 / 255.0;

    CPdfTifDlg(CDocumentJob& job, QWidget* parent);
    ~CPdfTifDlg() override;

    // A page joined the job (AppendPage of the job ignores a path already
    // listed): shows the last pages.
    void AppendPage(const QString& path);

    // "上一张", "下一张".
    void ShowPrevious();
    void ShowNext();
    // The context menu's commands for the page in `slot`. A deleted page's
    // file goes to the desktop's trash; UndoDelete puts it back in its place
    // until ForgetDeleted (the next capture).
    void DeletePageInSlot(int slot);
    bool UndoDelete();
    void ForgetDeleted() { m_deleted.reset(); }
    void MovePageInSlot(int slot, int position);
    // The context menu for a slot showing a page (null for an empty slot):
    // "删除" (asked first) and "插入" with "1之前" … "N之前", and "撤销删除"
    // after a deletion.
    QMenu* BuildContextMenu(int slot);

    ThumbnailItem* Slot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    CThumbnailCache* Cache() const { return m_cache; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* WriteButton() const { return m_write; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    // "取消" and the close box: nothing is written.
    void reject() override;

signals:
    // "合并图像" wrote the document at this path.
    void documentWritten(const QString& path);
    // The window closed (written or not): the owner forgets the job and
    // deletes the window.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Fills the slots from the job's view (CDocumentJob::SlotPage).
    void ShowSlots();
    void OnThumbnailReady(const QString& path);
    void OnRightClick(int slot, const QPoint& globalPosition);
    void WriteDocument();
    void Finish();

    CDocumentJob& m_job;
    CThumbnailCache* m_cache;
    std::array<ThumbnailItem*, CDocumentJob::kSlotCount> m_slots{};
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_write;
    QPushButton* m_cancel;
    bool m_finished = false;
    // The last page deleted, until it is brought back or the next capture.
    struct DeletedPage {
        int index;
        QString path;
        QString inTrash;
    };
    std::optional<DeletedPage> m_deleted;
};

}  // namespace velmora
