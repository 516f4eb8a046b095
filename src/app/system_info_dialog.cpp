/*
 * Runs the system settings dialog and applies its result. The dialog fills three tab pages from
 * its own copy of the settings and resets them on the defaults button. On OK it collects the
 * pages, in page order, into a scratch copy, which replaces its copy only when every page accepts.
 * ApplySystemSettings first passes margins and capture size to the host. Only if the size change
 * succeeds does it replace the live settings, update the orientation worker and outline, refresh
 * the output folder and save.
 */
#include "app/system_info_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/advanced_setting_dialog.h"
#include "app/image_para_dialog.h"
#include "app/water_mark_dialog.h"
#include "output/naming.h"

namespace velmora {

CSystemInfoDialog::CSystemInfoDialog(const SystemSettings& settings,
                                     std::vector<ResolutionEntry> sizes, int modelIndex,
                                     QWidget* parent)
    : QDialog(parent), m_settings(settings), m_modelIndex(modelIndex) {
    setWindowTitle(tr("设置系统参数"));
    m_tabs = new QTabWidget(this);
    m_imagePage = new CImageParaDialog(m_tabs, std::move(sizes));
    m_waterMarkPage = new CWaterMarkDialog(m_tabs);
    m_advancedPage = new CAdvancedSettingDialog(m_tabs);
    m_tabs->addTab(m_imagePage, tr("图像参数"));
    m_tabs->addTab(m_waterMarkPage, tr("水印参数"));
    m_tabs->addTab(m_advancedPage, tr("高级功能"));
    // The pages show the dialog's copy, not the caller's settings.
    m_imagePage->Show(m_settings);
    m_waterMarkPage->Show(m_settings);
    m_advancedPage->Show(m_settings);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* defaults = buttons->addButton(tr("默认值"), QDialogButtonBox::ResetRole);
    buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    connect(defaults, &QPushButton::clicked, this, &CSystemInfoDialog::RestoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSystemInfoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSystemInfoDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

// Only the controls are reset; the copy changes only on OK.
void CSystemInfoDialog::RestoreDefaults() {
    m_imagePage->Defaults(m_modelIndex);
    m_waterMarkPage->Defaults(m_modelIndex);
    m_advancedPage->Defaults(m_modelIndex);
}

void CSystemInfoDialog::accept() {
    // Collected into a scratch copy: a page that refuses leaves the copy as
    // it was, so cancelling afterwards changes nothing.
    SystemSettings collected = m_settings;
    CSettingsPage* const pages[] = {m_imagePage, m_waterMarkPage, m_advancedPage};
    for (CSettingsPage* page : pages) {
        if (!page->Collect(collected)) {
            // The refusing page is brought forward and the dialog stays open.
            m_tabs->setCurrentWidget(page);
            return;
        }
    }
    m_settings = collected;
    QDialog::accept();
}

bool ApplySystemSettings(SystemSettings& live, const SystemSettings& edited, ISettingsHost& host,
                         const std::function<void(const QString&)>& showMessage) {
    // Margins go only to camera 0, and only when it exists and one of the four values changed.
    if (host.CameraExists(0) &&
        (live.cutLeft != edited.cutLeft || live.cutTop != edited.cutTop ||
         live.cutRight != edited.cutRight || live.cutBottom != edited.cutBottom)) {
        host.SetDocumentMargins(edited.cutLeft, edited.cutTop, edited.cutRight, edited.cutBottom);
    }
    // Any current camera other than 1 is treated as camera 0.
    const int camera = live.currentCamera == 1 ? 1 : 0;
    const int oldWidth = camera == 1 ? live.porCamWidth : live.docCamWidth;
    const int oldHeight = camera == 1 ? live.porCamHeight : live.docCamHeight;
    const int newWidth = camera == 1 ? edited.porCamWidth : edited.docCamWidth;
    const int newHeight = camera == 1 ? edited.porCamHeight : edited.docCamHeight;
    // Any change of the size restarts the stream: a size with the same width
    // or the same height is still another size.
    if ((oldWidth != newWidth || oldHeight != newHeight) && host.CameraExists(camera)) {
        // For example, 1920x1080 changed to 1920x1200 keeps the width yet still restarts the
        // stream.
        host.LeaveCustomCrop(camera);
        if (!host.ChangeCaptureSize(camera, newWidth, newHeight)) {
            if (showMessage) {
                showMessage(camera == 1
                                ? CSystemInfoDialog::tr("人像设备可能被占用，所选分辨率无法启用")
                                : CSystemInfoDialog::tr("文档设备可能被占用，所选分辨率无法启用"));
            }
            // Returning before the assignment below leaves the live settings, and the settings
            // file, as they were.
            return false;
        }
    }
    // The settings file stays the live record's own.
    const IniFile ini = live.ini;
    live = edited;
    live.ini = ini;
    // The worker is started or stopped only when its running state differs from docCheck.
    if (live.docCheck && !host.IsOrientationWorkerRunning()) {
        host.StartOrientationWorker();
    } else if (!live.docCheck && host.IsOrientationWorkerRunning()) {
        host.StopOrientationWorker();
    }
    if (live.cutPageType == CropMode::kDeskew) host.ShowDocumentOutline(live.multiCutPage);
    // The output folder and the saved file follow the settings just applied.
    RefreshOutputFolder(live);
    live.Save();
    return true;
}

}  // namespace velmora
