// The window's captures: commands into the capture queue, what a finished
// capture leaves (the recent-captures strip, the newest file for the
// hand-off), and the prompts and outputs a capture asks of the window.
#include <filesystem>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include "app/custom_file_name_dialog.h"
#include "app/library_messages.h"
#include "app/main_window.h"
#include "app/pdf_tif_dialog.h"
#include "app/preview_frame_source.h"
#include "app/thumbnail_item.h"
#include "app/trash.h"
#include "base/log.h"
#include "station/shutter_sound.h"

namespace velmora {

namespace {
// Thumbnails kept in the strip; older ones drop off its end.
constexpr size_t kRecentLimit = 8;
}  // namespace

void CMainWindow::OnCapture() { Submit(CaptureKind::kCapture); }

void CMainWindow::OnCaptureAsPdf() { Submit(CaptureKind::kCaptureAsPdf); }

void CMainWindow::OnSnapshotButton() { Submit(CaptureKind::kCapture); }

// The capture handlers above end here; with no document camera the request is dropped before it
// reaches the queue, and no status text says so.
void CMainWindow::Submit(CaptureKind kind) {
    if (!m_cameras->Document()) return;
    m_captures->Submit(kind);
}

// The set borrows everything: the two frame sources go out through get(), so it owns nothing and
// is only good while the window's sources are alive.
CameraSet CMainWindow::Cameras() const {
    CameraSet cameras;
    cameras.document = m_documentSource.get();
    cameras.portrait = m_portraitSource.get();
    cameras.activeCamera = m_cameras->ActiveCamera();
    cameras.twoCameraView = m_cameras->TwoViews();
    return cameras;
}

void CMainWindow::OnCopy() {
    if (!m_cameras->Document()) return;
    m_captures->Submit(CaptureKind::kCopy);
}

void CMainWindow::CaptureEnded(CaptureKind kind, const CaptureOutcome& outcome,
                               bool numberNotStored) {
    // A file deleted from the strip can be brought back until the next
    // capture; after it the strip has moved on (it stays in the trash).
    m_deleted.reset();
    if (m_pageList) m_pageList->ForgetDeleted();
    ReportCapture(kind, outcome);
    // A copy returns right after its report, leaving the number field, the hand-off and the index
    // warning as they were, and its listeners get an empty path list.
    if (kind == CaptureKind::kCopy) {
        emit captureFinished({});
        return;
    }
    // The field is rewritten from the setting so it shows the number the next capture will use,
    // the number its tooltip calls the next file's.
    m_numberEdit->setText(QString::number(m_settings.index));
    // The flag latches: the warning box appears the first time the number cannot be stored, and
    // later failures pass silently for the rest of the window's life.
    if (numberNotStored && !m_indexStoreFailed) {
        m_indexStoreFailed = true;
        ShowMessage(tr("无法在设置文件中保存图像编号"));
    }
    QStringList paths;
    for (const std::string& path : outcome.outputPaths) paths << QString::fromStdString(path);
    // The newest file only moves when this capture wrote something, so a capture with no output
    // leaves the hand-off pointing at the file it had.
    if (!outcome.outputPaths.empty()) m_handoff->SetNewestFile(m_captures->NewestFile());
    emit captureFinished(paths);
}

void CMainWindow::ReportCapture(CaptureKind kind, const CaptureOutcome& outcome) {
    const auto name = [](const std::string& path) {
        return QString::fromStdString(std::filesystem::path(path).filename().string());
    };
    // Each unsuccessful end shows its reason as a problem status and returns, so the success lines
    // below run only for kDone.
    switch (outcome.end) {
        case CaptureEnd::kNoCamera:
            ShowStatus(tr("未拍摄：没有摄像头"), true);
            return;
        case CaptureEnd::kNoName:
            ShowStatus(tr("未拍摄：没有可用的文件名"), true);
            return;
        case CaptureEnd::kNoPage:
            ShowStatus(m_settings.cutPageType == CropMode::kCustomRect
                           ? tr("未拍摄：请先在画面上拖出裁剪区域")
                           : tr("未拍摄：画面中没有可保存的页面"),
                       true);
            return;
        case CaptureEnd::kNotWritten: {
            // The reason as the writer gave it, after the page's name.
            QString reason = tr("无法写入文件");
            if (!outcome.failures.empty()) {
                const std::string& failure = outcome.failures.front();
                // The reason is the text after the first ": "; a failure of "page_3.jpg: disk
                // full" reads "disk full", and one without that separator is shown whole.
                const size_t colon = failure.find(": ");
                reason = QString::fromStdString(
                    colon == std::string::npos ? failure : failure.substr(colon + 2));
            }
            const QString text = tr("未保存：%1（%2）")
                                     .arg(reason, QString::fromStdString(m_settings.currentFolder));
            ShowStatus(text, true);
            ShowMessage(text);
            return;
        }
        case CaptureEnd::kDone:
            break;
    }
    if (kind == CaptureKind::kCopy) {
        ShowStatus(tr("已复印 %n 页", nullptr, static_cast<int>(outcome.pageCount)));
        return;
    }
    // Pages that went into the open document are named by the document:
    // their own files are temporary and go once it is written.
    const CDocumentJob* document = m_captures->Document();
    // A plain capture joins the open document in either document mode, a capture as PDF only in
    // PDF mode; with TIF ticked, a capture as PDF is reported by its own files below.
    const bool intoDocument =
        (kind == CaptureKind::kCapture && m_settings.pdfOrTif != DocumentMode::kNone) ||
        (kind == CaptureKind::kCaptureAsPdf && m_settings.pdfOrTif == DocumentMode::kPdf);
    if (document != nullptr && intoDocument) {
        // The count is the document's pages so far, not this capture's.
        ShowStatus(tr("已加入 %1（共 %n 页）", nullptr, static_cast<int>(document->Pages().size()))
                       .arg(name(document->DocumentPath())));
    } else if (outcome.outputPaths.size() == 1) {
        ShowStatus(tr("已保存：%1").arg(QString::fromStdString(outcome.outputPaths.front())));
    } else if (!outcome.outputPaths.empty()) {
        ShowStatus(tr("已保存 %n 个文件，最后一个：%1", nullptr,
                      static_cast<int>(outcome.outputPaths.size()))
                       .arg(QString::fromStdString(outcome.outputPaths.back())));
    }
    // A finished capture can still have lost pages; the box counts them, on top of the status for
    // the pages that were saved.
    if (!outcome.failures.empty()) {
        ShowMessage(tr("有 %n 页未能保存", nullptr, static_cast<int>(outcome.failures.size())));
    }
}

// Every status goes to the log too; the tooltip carries the full text the cut label may hide, and
// a plain status clears the problem style so an earlier red line does not linger.
void CMainWindow::ShowStatus(const QString& text, bool problem) {
    LogDiagnostic("status: " + text.toStdString());
    m_statusLine->setText(text);
    m_statusLine->setToolTip(text);
    m_statusLine->setStyleSheet(problem ? QStringLiteral("color: #b00000; font-weight: bold;")
                                        : QString());
}

QString CMainWindow::StatusText() const { return m_statusLine->text(); }

void CMainWindow::AddRecent(const QString& path) {
    // Ids only grow, so a right-click finds its item by id even after the strip has shifted.
    auto* item = new ThumbnailItem(m_recentStrip, m_nextRecentId++);
    item->setFixedSize(120, 90);
    item->SetFramed(true);
    item->SetOpenOnClick(true);
    item->SetDragOut(true);
    // Documents, videos and texts have no picture of their own: the name
    // says what they are.
    item->SetFile(path);
    item->SetCaption(QFileInfo(path).fileName());
    item->setToolTip(path);
    connect(item, &ThumbnailItem::rightClicked, this, &CMainWindow::OnRecentRightClick);
    // Index 0 puts the newest thumbnail first, ahead of the stretch the strip ends with, and the
    // list keeps the same order.
    m_recentLayout->insertWidget(0, item);
    item->show();
    m_recentItems.insert(m_recentItems.begin(), item);
    item->Load(path);
    // The oldest go off the back: a ninth capture makes the list nine long and the loop trims it
    // to eight, using deleteLater as DeleteRecent does.
    while (m_recentItems.size() > kRecentLimit) {
        m_recentItems.back()->deleteLater();
        m_recentItems.pop_back();
    }
}

QStringList CMainWindow::RecentCaptures() const {
    QStringList paths;
    for (const ThumbnailItem* item : m_recentItems) paths << item->File();
    return paths;
}

void CMainWindow::OnRecentRightClick(int id, const QPoint& globalPosition) {
    QMenu menu(this);
    QAction* browse = menu.addAction(tr("浏览文件"));
    QAction* remove = menu.addAction(tr("删除文件"));
    QAction* undo = nullptr;
    if (m_deleted) undo = menu.addAction(tr("撤销删除"));
    // exec blocks until the menu closes, so the item is looked up by id only afterwards; one that
    // left the strip meanwhile makes the choice do nothing.
    QAction* chosen = menu.exec(globalPosition);
    // The null check matters: without a pending deletion undo is null, and a menu dismissed with
    // no choice also returns null, which would otherwise count as undo.
    if (chosen != nullptr && chosen == undo) {
        UndoDelete();
        return;
    }
    auto found = std::find_if(m_recentItems.begin(), m_recentItems.end(),
                              [id](const ThumbnailItem* item) { return item->Id() == id; });
    if (!chosen || found == m_recentItems.end()) return;
    const QString path = (*found)->File();
    if (chosen == browse) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else if (chosen == remove) {
        DeleteRecent(path);
    }
}

bool CMainWindow::DeleteRecent(const QString& path) {
    auto found = std::find_if(m_recentItems.begin(), m_recentItems.end(),
                              [&path](const ThumbnailItem* item) { return item->File() == path; });
    if (found == m_recentItems.end()) return false;
    const QString question = tr("删除文件 %1？").arg(QFileInfo(path).fileName());
    // A confirm hook from the config, when set, replaces the message box.
    const bool yes = m_config.confirm
                         ? m_config.confirm(question)
                         : QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    if (!yes) return false;
    // Into the desktop's trash, so the deletion can be undone (and the file
    // found there later); a file that cannot go there stays where it is.
    QString inTrash;
    // A path already gone from disk skips the trash and leaves inTrash empty, so undoing it later
    // brings back only the thumbnail.
    if (QFileInfo::exists(path) && !QFile::moveToTrash(path, &inTrash)) {
        ShowStatus(tr("无法删除：%1").arg(path), true);
        return false;
    }
    // Only the latest deletion is kept; a second one replaces it.
    m_deleted = DeletedFile{path, inTrash};
    // The item may be the one whose click opened the menu: it goes once the
    // event it is handling is over.
    ThumbnailItem* item = *found;
    m_recentItems.erase(found);
    item->hide();
    item->deleteLater();
    ShowStatus(tr("已删除 %1（Ctrl+Z 撤销）").arg(QFileInfo(path).fileName()));
    return true;
}

bool CMainWindow::UndoDelete() {
    if (!m_deleted) return false;
    const DeletedFile deleted = *m_deleted;
    // Cleared first, so a restore that fails is not offered again.
    m_deleted.reset();
    if (!deleted.inTrash.isEmpty()) {
        if (!RestoreFromTrash(deleted.inTrash, deleted.original)) {
            ShowStatus(tr("无法恢复：%1").arg(deleted.original), true);
            return false;
        }
    }
    // The restored file returns as the newest thumbnail under a fresh id, and can push the oldest
    // off the strip.
    AddRecent(deleted.original);
    ShowStatus(tr("已恢复 %1").arg(QFileInfo(deleted.original).fileName()));
    return true;
}

void CMainWindow::PlayCaptureSound() {
    if (m_shutter) m_shutter->Play();
}

void CMainWindow::ShowMessage(const std::string& message) {
    ShowMessage(LibraryMessageText(message));
}

std::optional<std::string> CMainWindow::PromptFreeName() {
    return CCustomFileNameDlg::Prompt(this);
}

bool CMainWindow::Print(const SystemSettings& settings, const std::string& path,
                        const std::string& title) {
    return m_printer.PrintImageFile(settings, path, title);
}

}  // namespace velmora
