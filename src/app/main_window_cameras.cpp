// The window's cameras: starting them, the camera switch through its three
// views, plugging and unplugging, turning, crop modes, exposure and focus.
#include <QLineEdit>
#include <QSettings>
#include <QSlider>

#include "app/camera_event_bridge.h"
#include "app/continuous_shoot_dialog.h"
#include "app/fx_button.h"
#include "app/main_window.h"
#include "app/object_container.h"
#include "app/preview_area.h"
#include "app/preview_frame_source.h"
#include "app/property_pages_dialog.h"
#include "base/log.h"
#include "camera/camera_startup.h"
#include "camera/device_discovery.h"

namespace velmora {

namespace {

// Turning auto-exclusivity off for a moment is what lets the checked radio of an exclusive group
// be unchecked, so the whole group ends with nothing checked; exclusivity is then restored for the
// operator's clicks.
void ClearRadios(CFxButton* (&radios)[3]) {
    for (CFxButton* radio : radios) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

}  // namespace

// Index 1 is the portrait camera; every other value, including when no camera is active, falls
// back to the document canvas.
CObjectContainer* CMainWindow::ActiveCanvas() const {
    return m_cameras->ActiveCamera() == 1 ? m_preview->PortraitCanvas()
                                          : m_preview->DocumentCanvas();
}

// Each canvas's frame source captures its camera by reference, so each detaching hook must clear
// the canvas's source before the camera it reads goes away.
CStationCameras::Hooks CMainWindow::CameraHooks() {
    CStationCameras::Hooks hooks;
    // Only the document camera's arrival switches the preview to the document view; a portrait
    // camera arriving leaves the current view alone.
    hooks.documentAttached = [this](CCaptureDevice& camera) {
        CObjectContainer* canvas = m_preview->DocumentCanvas();
        m_documentSource = std::make_unique<CPreviewFrameSource>(camera, *canvas);
        canvas->SetFrameSource([&camera] { return camera.GetDisplayImage(); });
        m_preview->SetView(CPreviewArea::View::kDocument);
    };
    hooks.portraitAttached = [this](CCaptureDevice& camera) {
        CObjectContainer* canvas = m_preview->PortraitCanvas();
        m_portraitSource = std::make_unique<CPreviewFrameSource>(camera, *canvas);
        canvas->SetFrameSource([&camera] { return camera.GetDisplayImage(); });
    };
    // The canvas stops pulling frames before its frame source is released, so nothing reads the
    // camera in between.
    hooks.documentDetaching = [this] {
        m_preview->DocumentCanvas()->SetFrameSource({});
        m_documentSource.reset();
    };
    hooks.portraitDetaching = [this] {
        m_preview->PortraitCanvas()->SetFrameSource({});
        m_portraitSource.reset();
    };
    // When the cameras are dropped, continuous shooting is closed (saving its mode and interval)
    // and the orientation worker stopped, since both read the document camera.
    hooks.dropping = [this] {
        OnContinuousClosed();
        StopOrientationWorker();
    };
    return hooks;
}

// The step is recorded before the attempt, so a failed start still shows in StepsTaken; any
// problem other than a busy document camera gets the not-found message, with no caption.
bool CMainWindow::StartCameras() {
    m_steps.push_back(StartStep::kDocumentCamera);
    switch (m_cameras->Start()) {
        case CameraProblem::kNone:
            break;
        case CameraProblem::kDocumentBusy:
            ShowMessage(tr("高拍仪设备可能被其他程序占用了，请检查"), tr("提示"));
            return false;
        default:
            ShowMessage(tr("没有找到高拍仪设备，请检查高拍仪设备是否连接正确"));
            return false;
    }
    ShowExposure(m_cameras->InitExposure());
    return true;
}

void CMainWindow::PreparePortrait() {
    m_steps.push_back(StartStep::kPortraitCamera);
    m_cameras->PreparePortrait();
}

// Normalising maps any stored sum onto 0 to 359: -90 gives ((-90 % 360) + 360) % 360 = 270, and
// 450 gives 90; any other angle, such as 45, is dropped and the picture starts unturned.
void CMainWindow::RestoreChoices() {
    // The stored turn is replayed as one press of its button, so the
    // picture, the canvas and the stored sum agree.
    const int storedRotation = ((m_settings.rotation % 360) + 360) % 360;
    m_settings.rotation = 0;
    if (CCaptureDevice* document = m_cameras->Document()) document->SetRotation(0);
    if (storedRotation == 90 || storedRotation == 180 || storedRotation == 270)
        OnRotate(storedRotation);

    // A crop value outside 0 to 2 leaves the radios as they are and applies no mode; the colour
    // radio here is only checked, and a mode that is neither TIF nor PDF leaves both boxes
    // unchecked.
    const int crop = static_cast<int>(m_settings.cutPageType);
    if (crop >= 0 && crop < 3) {
        m_cropRadios[crop]->setChecked(true);
        OnCropMode(crop);
    }
    m_barcodeCheck->setChecked(m_settings.recognize);
    m_mergeCheck->setChecked(m_settings.merge);
    if (m_settings.merge) OnMergeWindow();
    const int color = static_cast<int>(m_settings.color);
    if (color >= 0 && color < 3) m_colorRadios[color]->setChecked(true);
    m_tifCheck->setChecked(m_settings.pdfOrTif == DocumentMode::kMultiPageTif);
    m_pdfCheck->setChecked(m_settings.pdfOrTif == DocumentMode::kPdf);
}

// The canvas turns only when the cameras accepted the turn, and it is the active camera's canvas,
// which may be the portrait one.
void CMainWindow::OnRotate(int degrees) {
    if (m_cameras->Turn(degrees)) ActiveCanvas()->RotateBy(degrees);
}

// Mode 2 is the drawn rectangle; modes 0 and 1 leave rectangle mode at once.
void CMainWindow::OnCropMode(int mode) {
    if (!m_cameras->Active() || mode < 0 || mode > 2) return;
    CObjectContainer* canvas = ActiveCanvas();
    m_cameras->ApplyCropMode(static_cast<CropMode>(mode));
    if (mode != 2) {
        canvas->LeaveRectangleMode();
        return;
    }
    canvas->EnterRectangleMode();
    // The document camera's rectangle of the last session comes back with
    // the mode, so a restarted station captures what it did.
    const IntRect& kept = m_settings.documentRect;
    // The kept rectangle must have positive width and height: left 10, right 10 is empty, so the
    // operator is asked to drag one instead.
    if (m_cameras->ActiveCamera() == 0 && kept.right > kept.left && kept.bottom > kept.top) {
        canvas->SetCropRectangle(kept.left, kept.top, kept.right, kept.bottom);
    } else {
        ShowStatus(tr("请在画面上拖出裁剪区域"));
    }
}

// The mode is read back from the camera: an overlay means 1 and wins over a rectangle; otherwise a
// rectangle of non-zero width means 2; otherwise 0.
void CMainWindow::TakeCropModeFromActive() {
    CCaptureDevice* camera = m_cameras->Active();
    if (!camera) return;
    int mode = 0;
    const IntRect rectangle = ActiveCanvas()->GetCropRectangle();
    if (camera->IsOverlayOn()) {
        mode = 1;
    } else if (rectangle.left != rectangle.right) {
        mode = 2;
    }
    m_cropRadios[mode]->setChecked(true);
    // The setting is written directly and not scheduled through StoreChoices.
    m_settings.cutPageType = static_cast<CropMode>(mode);
    // Mode 1 is offered only while the document camera is active.
    m_cropRadios[1]->setEnabled(m_cameras->ActiveCamera() == 0);
    if (m_cameras->ActiveCamera() == 0) ShowExposure(m_cameras->InitExposure());
}

void CMainWindow::ShowCameraView() {
    switch (m_cameras->View()) {
        case CameraView::kDocument:
            m_preview->SetView(CPreviewArea::View::kDocument);
            break;
        case CameraView::kPortrait:
            m_preview->SetView(CPreviewArea::View::kPortrait);
            break;
        case CameraView::kBoth:
            m_preview->SetView(CPreviewArea::View::kBoth);
            break;
    }
}

// Switching needs both cameras; the crop radios are cleared first so that only the mode read from
// the newly active camera ends up checked.
void CMainWindow::OnSwitchCamera() {
    if (!m_cameras->Document() || !m_cameras->Portrait()) return;
    ClearRadios(m_cropRadios);
    const CameraProblem problem = m_cameras->Switch();
    // The view is shown even when the switch failed, so the preview matches whatever the cameras
    // are now doing.
    ShowCameraView();
    if (problem == CameraProblem::kPortraitBusy) {
        ShowMessage(tr("人像设备被占用，切换摄像头失败！"));
    } else if (problem == CameraProblem::kTwoViewsFailed) {
        ShowMessage(tr("USB数据传输率低或人像设备被占用，切换同时打开两个摄像头失败！"));
    }
    TakeCropModeFromActive();
}

void CMainWindow::OnDeviceChange() {
    switch (m_cameras->DevicesChanged()) {
        case CStationCameras::DeviceChange::kNone:
            return;
        case CStationCameras::DeviceChange::kDocumentBackFailed:
            ShowMessage(tr("文档设备可能被占用，无法打开"));
            return;
        case CStationCameras::DeviceChange::kDocumentBack:
            TakeCropModeFromActive();
            // The orientation worker comes back with the document camera only when docCheck is
            // set.
            if (m_settings.docCheck) StartOrientationWorker();
            return;
        case CStationCameras::DeviceChange::kDocumentGone:
            ShowMessage(tr("高拍仪设备被拔出或接触不良，请检查！"));
            return;
    }
}

void CMainWindow::OnContinuousClosed() {
    if (!m_continuous) return;
    // Called from the window's own signal: it goes once that has returned.
    // Its worker and timer stop now (also when the camera went away), so
    // nothing is asked for meanwhile and nothing reads the camera.
    CContinuousShootDlg* dialog = m_continuous.data();
    // Clearing the pointer first makes a second call return at the check above.
    m_continuous = nullptr;
    QSettings kept = WindowSettings();
    // Any mode other than smart is saved as timed.
    kept.setValue(QStringLiteral("continuous/mode"), dialog->Mode() == ShootMode::kSmart
                                                         ? QStringLiteral("smart")
                                                         : QStringLiteral("timed"));
    kept.setValue(QStringLiteral("continuous/interval"), dialog->IntervalSeconds());
    dialog->OnPause();
    dialog->hide();
    dialog->deleteLater();
}

void CMainWindow::ShowExposure(const ExposureState& state) {
    // Blocking the slider's signals keeps setValue from calling OnExposureSlider and stepping the
    // camera again.
    const QSignalBlocker blocker(m_exposureSlider);
    // A camera that is not adjustable keeps the slider's previous range.
    if (state.adjustable) m_exposureSlider->setRange(state.minimum, state.maximum);
    m_exposureSlider->setEnabled(!state.automatic);
    m_autoExposure->setChecked(state.automatic);
    m_exposureSlider->setValue(state.value);
    m_exposureEdit->setText(QString::number(state.value));
}

void CMainWindow::OnExposureSlider(int position) {
    ShowExposure(m_cameras->StepExposure(position));
}

void CMainWindow::OnAutoExposure(bool automatic) {
    if (!m_cameras->Document()) return;
    ShowExposure(m_cameras->SetAutoExposure(automatic));
}

void CMainWindow::OnExposureTimer() {
    // The state is taken before polling so a change of the automatic mode can be detected; no
    // polled state leaves the controls untouched.
    const ExposureState before = m_cameras->Exposure();
    const std::optional<ExposureState> now = m_cameras->PollExposure();
    if (!now) return;
    ShowExposure(*now);
    // A mode changed behind the window's back is the operator's choice too.
    if (now->automatic != before.automatic) StoreChoices();
}

// Without a camera nothing is shown; otherwise the status line says whether focus cannot be
// adjusted or refocusing began.
void CMainWindow::OnFocus() {
    switch (m_cameras->Refocus()) {
        case CStationCameras::FocusResult::kNoCamera:
            return;
        case CStationCameras::FocusResult::kNotAdjustable:
            ShowStatus(tr("此摄像头不能调节焦距"));
            return;
        case CStationCameras::FocusResult::kRefocusing:
            ShowStatus(tr("正在自动对焦"));
            return;
    }
}

void CMainWindow::OnPropertyPages() {
    CCaptureDevice* camera = m_cameras->Active();
    if (!camera) return;
    CPropertyPagesDialog dialog(this, *camera);
    dialog.exec();
    // The pages may have changed the exposure, so it is read back and stored, but only for the
    // document camera; portrait changes are not stored.
    if (m_cameras->ActiveCamera() == 0) {
        ShowExposure(m_cameras->ReadExposure());
        StoreChoices();
    }
}

}  // namespace velmora
