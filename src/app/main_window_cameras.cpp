// The window's cameras: starting them, the camera switch through its three
// views, plugging and unplugging, turning, crop modes, exposure and focus.
#include <QLineEdit>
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

// Beyond this many pixels two streams at once overload a slow USB link.
constexpr int kTwoViewPortraitPixels = 320 * 240;

MessageSink LogSink() {
    return [](const std::string& message) { LogDiagnostic(message); };
}

void ClearRadios(CFxButton* (&radios)[3]) {
    for (CFxButton* radio : radios) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

}  // namespace

CCaptureDevice* CMainWindow::ActiveDevice() const {
    return m_activeCamera == 1 ? m_portrait.get() : m_document.get();
}

CObjectContainer* CMainWindow::ActiveCanvas() const {
    return m_activeCamera == 1 ? m_preview->PortraitCanvas() : m_preview->DocumentCanvas();
}

bool CMainWindow::StartCameras(const COemProfile& /*profile*/) {
    m_steps.push_back(StartStep::kDocumentCamera);
    DocumentCameraStart start =
        StartSelectedDocumentCamera(m_settings, m_documentEvents->CameraSink(), LogSink());
    if (!start.camera) {
        if (start.error == "高拍仪设备可能被其他程序占用了，请检查") {
            ShowMessage(tr("高拍仪设备可能被其他程序占用了，请检查"), tr("提示"));
        } else {
            ShowMessage(tr("没有找到高拍仪设备，请检查高拍仪设备是否连接正确"));
        }
        return false;
    }
    AttachDocument(std::move(start.camera));
    InitExposure();
    return true;
}

void CMainWindow::PreparePortrait() {
    m_steps.push_back(StartStep::kPortraitCamera);
    if (m_portrait || !m_document) return;
    if (CountDevices(m_settings.porPid, m_settings.porVid) > 0 &&
        BuildPortrait(m_settings.porCamWidth, m_settings.porCamHeight)) {
        // Ready for the switch; it streams only when shown.
        m_portrait->Stop();
    }
}

void CMainWindow::AttachDocument(std::unique_ptr<CCaptureDevice> camera) {
    m_document = std::move(camera);
    m_documentFeed.Attach(m_document.get());
    CObjectContainer* canvas = m_preview->DocumentCanvas();
    m_documentSource = std::make_unique<CPreviewFrameSource>(*m_document, *canvas);
    canvas->SetFrameSource([camera = m_document.get()] { return camera->GetDisplayImage(); });
    // A new document camera starts alone in the preview.
    m_activeCamera = 0;
    m_twoCameraView = false;
    m_settings.currentCamera = 0;
    m_preview->SetView(CPreviewArea::View::kDocument);
}

bool CMainWindow::BuildPortrait(int width, int height) {
    CObjectContainer* canvas = m_preview->PortraitCanvas();
    canvas->SetFrameSource({});
    m_portraitSource.reset();
    if (m_portrait) m_portrait->Teardown();
    m_portrait.reset();
    auto camera = std::make_unique<CCaptureDevice>(m_portraitEvents->CameraSink(), LogSink());
    camera->SetSize(width, height);
    if (camera->BuildGraph(m_settings.porVid, m_settings.porPid, std::nullopt, false, 0) !=
        BuildStatus::kOk) {
        return false;
    }
    m_portrait = std::move(camera);
    m_portraitSource = std::make_unique<CPreviewFrameSource>(*m_portrait, *canvas);
    canvas->SetFrameSource([camera = m_portrait.get()] { return camera->GetDisplayImage(); });
    return true;
}

void CMainWindow::DropCameras() {
    StopOrientationWorker();
    m_documentFeed.Detach();
    m_preview->DocumentCanvas()->SetFrameSource({});
    m_preview->PortraitCanvas()->SetFrameSource({});
    m_documentSource.reset();
    m_portraitSource.reset();
    // Teardown joins the camera's threads before the objects go.
    if (m_portrait) m_portrait->Teardown();
    if (m_document) m_document->Teardown();
    m_portrait.reset();
    m_document.reset();
}

void CMainWindow::RestoreChoices() {
    // The stored turn is replayed as one press of its button, so the
    // picture, the canvas and the stored sum agree.
    const int storedRotation = ((m_settings.rotation % 360) + 360) % 360;
    m_settings.rotation = 0;
    if (m_document) m_document->SetRotation(0);
    if (storedRotation == 90 || storedRotation == 180 || storedRotation == 270)
        OnRotate(storedRotation);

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

void CMainWindow::OnRotate(int degrees) {
    CCaptureDevice* camera = ActiveDevice();
    if (!camera) return;
    camera->SetRotation((camera->GetRotation() + degrees) % 360);
    ActiveCanvas()->RotateBy(degrees);
    m_settings.rotation = (m_settings.rotation + degrees) % 360;
}

void CMainWindow::OnCropMode(int mode) {
    CCaptureDevice* camera = ActiveDevice();
    if (!camera) return;
    CObjectContainer* canvas = ActiveCanvas();
    m_settings.cutPageType = static_cast<CropMode>(mode);
    switch (mode) {
        case 0:
            canvas->LeaveRectangleMode();
            camera->SetOverlay(false, false);
            break;
        case 1:
            canvas->LeaveRectangleMode();
            camera->SetOverlay(true, m_settings.multiCutPage);
            break;
        case 2: {
            camera->SetOverlay(false, false);
            canvas->EnterRectangleMode();
            // The document camera's rectangle of the last session comes back
            // with the mode, so a restarted station captures what it did.
            const IntRect& kept = m_settings.documentRect;
            if (m_activeCamera == 0 && kept.right > kept.left && kept.bottom > kept.top) {
                canvas->SetCropRectangle(kept.left, kept.top, kept.right, kept.bottom);
            } else {
                ShowStatus(tr("请在画面上拖出裁剪区域"));
            }
            break;
        }
        default:
            break;
    }
}

void CMainWindow::TakeCropModeFromActive() {
    CCaptureDevice* camera = ActiveDevice();
    if (!camera) return;
    int mode = 0;
    const IntRect rectangle = ActiveCanvas()->GetCropRectangle();
    if (camera->IsOverlayOn()) {
        mode = 1;
    } else if (rectangle.left != rectangle.right) {
        mode = 2;
    }
    m_cropRadios[mode]->setChecked(true);
    m_settings.cutPageType = static_cast<CropMode>(mode);
    m_cropRadios[1]->setEnabled(m_activeCamera == 0);
    if (m_activeCamera == 0) InitExposure();
}

void CMainWindow::OnSwitchCamera() {
    if (!m_document || !m_portrait) return;
    ClearRadios(m_cropRadios);
    const int portraitWidth = m_settings.porCamWidth;
    const int portraitHeight = m_settings.porCamHeight;
    if (m_twoCameraView) {
        m_twoCameraView = false;
        m_activeCamera = 0;
        m_portrait->Stop();
        m_preview->SetView(CPreviewArea::View::kDocument);
        m_document->Run();
    } else if (m_activeCamera == 0) {
        m_document->Stop();
        bool running = false;
        if (m_portrait->GetSize() == cv::Size(portraitWidth, portraitHeight)) {
            running = m_portrait->Run();
        } else {
            running = BuildPortrait(portraitWidth, portraitHeight) && m_portrait->Run();
        }
        if (!running) {
            m_preview->PortraitCanvas()->SetFrameSource({});
            m_portraitSource.reset();
            if (m_portrait) m_portrait->Teardown();
            m_portrait.reset();
            ShowMessage(tr("人像设备被占用，切换摄像头失败！"));
            m_document->Run();
        } else {
            m_activeCamera = 1;
            m_preview->SetView(CPreviewArea::View::kPortrait);
        }
    } else {
        m_twoCameraView = true;
        m_activeCamera = 0;
        bool ready = true;
        const cv::Size size = m_portrait->GetSize();
        if (size.width * size.height > kTwoViewPortraitPixels) {
            ready = BuildPortrait(320, 240) && m_portrait->Run();
        }
        if (!ready) {
            m_preview->PortraitCanvas()->SetFrameSource({});
            m_portraitSource.reset();
            if (m_portrait) m_portrait->Teardown();
            m_portrait.reset();
            ShowMessage(tr("USB数据传输率低或人像设备被占用，切换同时打开两个摄像头失败！"));
            m_twoCameraView = false;
            m_document->Run();
            m_preview->SetView(CPreviewArea::View::kDocument);
        } else {
            m_document->Run();
            m_portrait->Run();
            m_preview->SetView(CPreviewArea::View::kBoth);
        }
    }
    m_settings.currentCamera = m_activeCamera;
    TakeCropModeFromActive();
}

void CMainWindow::OnDeviceChange() {
    const int present = CountDevices(m_settings.docPid, m_settings.docVid);
    if (present > 0 && !m_document) {
        DocumentCameraStart start =
            StartSelectedDocumentCamera(m_settings, m_documentEvents->CameraSink(), LogSink());
        if (!start.camera) {
            ShowMessage(tr("文档设备可能被占用，无法打开"));
            return;
        }
        AttachDocument(std::move(start.camera));
        PreparePortrait();
        TakeCropModeFromActive();
        if (m_settings.docCheck) StartOrientationWorker();
    } else if (present <= 0 && m_document) {
        OnContinuousClosed();
        DropCameras();
        m_activeCamera = 0;
        m_twoCameraView = false;
        ShowMessage(tr("高拍仪设备被拔出或接触不良，请检查！"));
    }
}

void CMainWindow::OnContinuousClosed() {
    if (!m_continuous) return;
    // Called from the window's own signal: it goes once that has returned.
    // Its worker and timer stop now (also when the camera went away), so
    // nothing is asked for meanwhile and nothing reads the camera.
    CContinuousShootDlg* dialog = m_continuous.data();
    m_continuous = nullptr;
    dialog->OnPause();
    dialog->hide();
    dialog->deleteLater();
}

void CMainWindow::InitExposure() {
    if (!m_document) return;
    PropertyRange range;
    const QSignalBlocker blocker(m_exposureSlider);
    if (m_document->GetPropertyRange(CameraProperty::Exposure, range) == ControlStatus::kOk) {
        m_exposureSlider->setRange(range.minimum, range.maximum);
        if (m_settings.autoExposure) {
            m_document->SetProperty(range.maximum + 1, CameraProperty::Exposure);
        } else {
            m_document->SetProperty(m_settings.exposure, CameraProperty::Exposure);
        }
    }
    m_exposureSlider->setEnabled(!m_settings.autoExposure);
    m_autoExposure->setChecked(m_settings.autoExposure);
    m_exposureValue = m_settings.exposure;
    ShowExposure(m_exposureValue);
}

void CMainWindow::OnExposureSlider(int position) {
    if (!m_document || position == m_exposureValue) return;
    // One step per move, whatever the distance, as the camera follows.
    m_exposureValue += position > m_exposureValue ? 1 : -1;
    ShowExposure(m_exposureValue);
    m_document->SetProperty(m_exposureValue, CameraProperty::Exposure);
    m_settings.exposure = m_exposureValue;
}

void CMainWindow::OnAutoExposure(bool automatic) {
    if (!m_document) return;
    m_settings.autoExposure = automatic;
    if (automatic) {
        m_exposureSlider->setEnabled(false);
        // A value past the range hands exposure to the camera.
        PropertyRange range;
        if (m_document->GetPropertyRange(CameraProperty::Exposure, range) == ControlStatus::kOk) {
            m_document->SetProperty(range.maximum + 1, CameraProperty::Exposure);
        }
        return;
    }
    PropertyValue value;
    if (m_document->GetProperty(CameraProperty::Exposure, value) == ControlStatus::kOk) {
        m_exposureValue = value.value;
    }
    ShowExposure(m_exposureValue);
    m_settings.exposure = m_exposureValue;
    m_document->SetProperty(m_exposureValue, CameraProperty::Exposure);
    m_exposureSlider->setEnabled(true);
}

void CMainWindow::ShowExposure(int value) {
    const QSignalBlocker blocker(m_exposureSlider);
    m_exposureSlider->setValue(value);
    m_exposureEdit->setText(QString::number(value));
}

void CMainWindow::OnExposureTimer() {
    if (!m_document || !m_autoExposure->isChecked()) return;
    PropertyValue value;
    if (m_document->GetProperty(CameraProperty::Exposure, value) != ControlStatus::kOk) return;
    ShowExposure(value.value);
}

void CMainWindow::ReadExposureBack() {
    if (!m_document) return;
    PropertyValue value;
    if (m_document->GetProperty(CameraProperty::Exposure, value) != ControlStatus::kOk) return;
    const bool automatic = value.flags == kPropertyAuto;
    m_settings.autoExposure = automatic;
    m_exposureSlider->setEnabled(!automatic);
    m_autoExposure->setChecked(automatic);
    m_exposureValue = value.value;
    m_settings.exposure = value.value;
    ShowExposure(value.value);
}

void CMainWindow::OnFocus() {
    if (!m_document) return;
    PropertyRange range;
    if (m_document->GetPropertyRange(CameraProperty::Focus, range) != ControlStatus::kOk) {
        ShowStatus(tr("此摄像头不能调节焦距"));
        return;
    }
    // Fix the lens at its default position, then hand focus back to the
    // camera, which refocuses on what lies under it now.
    m_document->SetProperty(range.defaultValue, CameraProperty::Focus);
    m_document->SetProperty(range.maximum + 10, CameraProperty::Focus);
    ShowStatus(tr("正在自动对焦"));
}

void CMainWindow::OnPropertyPages() {
    CCaptureDevice* camera = m_activeCamera == 1 ? m_portrait.get() : m_document.get();
    if (!camera) return;
    CPropertyPagesDialog dialog(this, *camera);
    dialog.exec();
    if (m_activeCamera == 0) ReadExposureBack();
}

}  // namespace velmora
