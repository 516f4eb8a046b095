// The window's settings: the settings dialog and what its OK changes in the
// cameras and workers, the prefix editor, and the colour radios.
#include <QLineEdit>

#include "app/fx_button.h"
#include "app/main_window.h"
#include "app/merge_dialog.h"
#include "app/object_container.h"
#include "app/prefix_controller.h"
#include "app/preview_area.h"
#include "base/log.h"
#include "camera/camera_models.h"

namespace velmora {

void CMainWindow::OnSettings() {
    // The running number as the operator left it.
    m_settings.index = m_numberEdit->text().toInt();
    CSystemInfoDialog dialog(m_settings, ActiveCameraSizes(),
                             ModelIndex(m_settings.docVid, m_settings.docPid), this);
    if (dialog.exec() != QDialog::Accepted) return;
    SystemSettings edited = dialog.Settings();
    // The dialog does not edit the running number, but a capture may have
    // raised it while the dialog was open (the camera's button, a signal):
    // the copy's older number would hand that one out again.
    edited.index = m_settings.index;
    if (!ApplySystemSettings(m_settings, edited, *this,
                             [this](const QString& text) { ShowMessage(text); })) {
        // Nothing changed; the outline the size change took down comes back.
        if (m_cameras->ActiveCamera() == 0 && m_settings.cutPageType == CropMode::kDeskew) {
            ShowDocumentOutline(m_settings.multiCutPage);
        }
        return;
    }
    RefreshNamingControls();
}

void CMainWindow::OnEditPrefix() {
    if (m_prefixController->EditPrefixes()) RefreshNamingControls();
}

void CMainWindow::OnColorMode(int mode) {
    m_settings.color = static_cast<ColorMode>(mode);
    // An open merge saves in the colour the operator sees ticked.
    if (CMergeSession* merge = m_captures->Collector().Merge()) {
        SystemSettings settings = merge->Settings();
        settings.color = m_settings.color;
        if (m_mergeDialog) {
            m_mergeDialog->UpdateSettings(settings);
        } else {
            merge->UpdateSettings(settings);
        }
    }
}

std::vector<ResolutionEntry> CMainWindow::ActiveCameraSizes() {
    CCaptureDevice* camera = m_cameras->Active();
    if (camera == nullptr) return {};
    const std::string vid = camera->Vid();
    const std::string pid = camera->Pid();
    int count = 0;
    if (camera->GetFormatCount(0, vid, pid, count) != FormatStatus::kOk) return {};
    std::vector<cv::Size> capabilities;
    for (int index = 0; index < count; ++index) {
        int width = 0;
        int height = 0;
        if (camera->GetFormatSize(index, 0, vid, pid, width, height) == FormatStatus::kOk) {
            capabilities.emplace_back(width, height);
        }
    }
    return BuildResolutionList(vid, pid, capabilities);
}

bool CMainWindow::CameraExists(int camera) {
    return (camera == 1 ? m_cameras->Portrait() : m_cameras->Document()) != nullptr;
}

void CMainWindow::SetDocumentMargins(int left, int top, int right, int bottom) {
    if (CCaptureDevice* document = m_cameras->Document())
        document->SetCropMargins(left, top, right, bottom);
}

void CMainWindow::LeaveCustomCrop(int camera) {
    CCaptureDevice* device = camera == 1 ? m_cameras->Portrait() : m_cameras->Document();
    CObjectContainer* canvas =
        camera == 1 ? m_preview->PortraitCanvas() : m_preview->DocumentCanvas();
    canvas->LeaveRectangleMode();
    if (device) device->SetOverlay(false, false);
    if (camera == m_cameras->ActiveCamera() && m_cropRadios[2]->isChecked()) {
        // Unticked without ticking another: the stored crop mode stays.
        m_cropRadios[2]->setAutoExclusive(false);
        m_cropRadios[2]->setChecked(false);
        m_cropRadios[2]->setAutoExclusive(true);
    }
}

bool CMainWindow::ChangeCaptureSize(int camera, int width, int height) {
    return m_cameras->ChangeCaptureSize(camera, width, height);
}

void CMainWindow::ShowDocumentOutline(bool multipleDocuments) {
    if (CCaptureDevice* document = m_cameras->Document())
        document->SetOverlay(true, multipleDocuments);
}

}  // namespace velmora
