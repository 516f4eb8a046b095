#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QDialog>

#include "camera/camera_models.h"
#include "output/system_settings.h"

class QTabWidget;

namespace velmora {

class CAdvancedSettingDialog;
class CImageParaDialog;
class CWaterMarkDialog;

// "设置系统参数": edits a copy of the settings on three pages. Nothing
// reaches the live settings until the caller applies the copy after OK
// (ApplySystemSettings).
class CSystemInfoDialog : public QDialog {
    Q_OBJECT

public:
    // `sizes`: the current camera's capture sizes; `modelIndex`: the camera
    // model for "默认值".
    CSystemInfoDialog(const SystemSettings& settings, std::vector<ResolutionEntry> sizes,
                      int modelIndex, QWidget* parent);

    // The copy, as edited; read it after exec() returned Accepted.
    const SystemSettings& Settings() const { return m_settings; }

    // "默认值": every page back to its defaults (the copy is untouched).
    void RestoreDefaults();

    QTabWidget* Tabs() const { return m_tabs; }
    CImageParaDialog* ImagePage() const { return m_imagePage; }
    CWaterMarkDialog* WaterMarkPage() const { return m_waterMarkPage; }
    CAdvancedSettingDialog* AdvancedPage() const { return m_advancedPage; }

public slots:
    // "确定": collects the pages in order; the first that refuses keeps the
    // dialog open.
    void accept() override;

private:
    SystemSettings m_settings;
    int m_modelIndex;
    QTabWidget* m_tabs;
    CImageParaDialog* m_imagePage;
    CWaterMarkDialog* m_waterMarkPage;
    CAdvancedSettingDialog* m_advancedPage;
};

// What applying new settings changes beyond the settings record: the
// cameras and the orientation worker. The main window implements it.
// Camera 0 is the document camera, 1 the portrait camera.
class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;

    virtual bool CameraExists(int camera) = 0;
    // The document camera's preview margins.
    virtual void SetDocumentMargins(int left, int top, int right, int bottom) = 0;
    // Leaves custom cropping: "自定义" unticked, the crop rectangle and the
    // document outline of that camera off. The stored crop mode stays.
    virtual void LeaveCustomCrop(int camera) = 0;
    // Restarts the camera's stream at the new size, keeping the window's
    // state, and applies its picture rotation again. False when the camera
    // refused the size.
    virtual bool ChangeCaptureSize(int camera, int width, int height) = 0;
    virtual bool IsOrientationWorkerRunning() = 0;
    virtual void StartOrientationWorker() = 0;
    // Signals the worker to stop and waits for it.
    virtual void StopOrientationWorker() = 0;
    // The document camera's outline of the detected page(s).
    virtual void ShowDocumentOutline(bool multipleDocuments) = 0;
};

// After the settings dialog closed with OK: hands the changes to the cameras
// and the worker, makes `edited` the live settings, prepares the output
// folders and saves. When the camera refuses the new size the message is
// shown, nothing changes and nothing is saved (false).
bool ApplySystemSettings(SystemSettings& live, const SystemSettings& edited, ISettingsHost& host,
                         const std::function<void(const QString&)>& showMessage);

}  // namespace velmora
