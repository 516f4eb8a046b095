// What the window keeps across an interruption: the operator's choices
// (written as they are made), the open document (journalled while open,
// offered again at the next start, written when the station closes), and
// the window's own size and place.
#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "app/main_window.h"
#include "app/object_container.h"
#include "app/pdf_tif_dialog.h"
#include "app/preview_area.h"
#include "base/log.h"

namespace velmora {

void CMainWindow::StoreChoices() {
    m_keeper.Changed();
    m_saveTimer->start();
}

void CMainWindow::OnCropRectangleDrawn() {
    const IntRect drawn = m_preview->DocumentCanvas()->GetCropRectangle();
    if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) return;
    // Kept for the next start, where custom crop mode shows it again.
    m_settings.documentRect = drawn;
    StoreChoices();
}

void CMainWindow::RecoverDocument() {
    // Pages left waiting for their pair come back into the merge window.
    if (const std::optional<OpenMergeRecord> merge = m_captures->RecoverMerge()) {
        ShowStatus(tr("已恢复等待合并的 %n 页", nullptr, static_cast<int>(merge->pages.size())));
    }
    const std::optional<OpenDocumentRecord> record = m_captures->RecoverDocument();
    if (!record) return;
    OnPageList();
    ShowStatus(
        tr("已恢复上次未完成的文档 %1（%n 页）", nullptr, static_cast<int>(record->pages.size()))
            .arg(QString::fromStdString(record->documentPath)));
}

void CMainWindow::FinishOpenDocument() {
    // Its window shows the job: it goes first, without its closing handlers.
    if (m_pageList) {
        m_pageList->disconnect(this);
        delete m_pageList.data();
    }
    // Closing the station writes the document, as its page list's OK would:
    // the pages never stay behind as loose files.
    m_captures->FinishDocument();
}

QSettings CMainWindow::WindowSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                     QStringLiteral("station-window"));
}

void CMainWindow::RestoreGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1100, 760);
    // Small counter laptops and large scale factors: never larger than the
    // screen, never so small that the controls crowd each other.
    setMinimumSize(std::min(760, available.width()), std::min(520, available.height()));
    QSettings stored = WindowSettings();
    QRect wanted(available.topLeft(), QSize(1100, 760));
    const QRect saved = stored.value(QStringLiteral("geometry")).toRect();
    if (saved.isValid() && available.intersects(saved)) wanted = saved;
    wanted.setSize(wanted.size().boundedTo(available.size()).expandedTo(minimumSize()));
    // Inside the screen: moved back where it would stick out.
    wanted.moveLeft(std::clamp(wanted.left(), available.left(),
                               std::max(available.left(), available.right() - wanted.width() + 1)));
    wanted.moveTop(std::clamp(wanted.top(), available.top(),
                              std::max(available.top(), available.bottom() - wanted.height() + 1)));
    resize(wanted.size());
    move(wanted.topLeft());
}

void CMainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fittedToScreen) return;
    m_fittedToScreen = true;
    // The window manager adds its frame after the first show.
    QTimer::singleShot(0, this, &CMainWindow::FitFrameIntoScreen);
}

void CMainWindow::FitFrameIntoScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame)) return;
    const QSize frameExtra = frame.size() - size();
    const QSize inside = (available.size() - frameExtra).boundedTo(size());
    resize(inside.expandedTo(minimumSize()));
    const QSize outside = size() + frameExtra;
    move(std::clamp(frame.left(), available.left(),
                    std::max(available.left(), available.right() + 1 - outside.width())),
         std::clamp(frame.top(), available.top(),
                    std::max(available.top(), available.bottom() + 1 - outside.height())));
}

void CMainWindow::SaveGeometry() {
    QSettings stored = WindowSettings();
    stored.setValue(QStringLiteral("geometry"), QRect(pos(), size()));
}

}  // namespace velmora
