#include "app/main_window.h"

#include <cstdlib>
#include <filesystem>
#include <limits>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "app/camera_event_bridge.h"
#include "app/continuous_shoot_dialog.h"
#include "app/dialog_placement.h"
#include "app/fx_button.h"
#include "app/merge_dialog.h"
#include "app/my_combo_box.h"
#include "app/object_container.h"
#include "app/ocr_command.h"
#include "app/orientation_bridge.h"
#include "app/pdf_tif_dialog.h"
#include "app/preview_area.h"
#include "app/preview_frame_source.h"
#include "app/record_command.h"
#include "app/video_to_file_dialog.h"
#include "base/data_locator.h"
#include "base/log.h"
#include "camera/camera_startup.h"
#include "camera/device_discovery.h"
#include "output/naming.h"
#include "output/settings_location.h"
#include "station/shutter_sound.h"

namespace velmora {

namespace {

// Where workers keep their temporary files: $XDG_DATA_HOME/Korvel Software.
std::filesystem::path TemporaryFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (dataHome && *dataHome) {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local/share";
    } else {
        return {};
    }
    return base / "Korvel Software";
}

}  // namespace

CMainWindow::CMainWindow(StationConfig config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)) {
    setWindowTitle(tr("Velmora V1.1"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildControls();
    ConnectControls();
    m_shutter = std::make_unique<CShutterSound>(LocateDataFile("sounds/paizhao.wav"));
    if (!m_config.presetPrinter.isEmpty()) m_printer.SetPresetPrinter(m_config.presetPrinter);
    m_documentEvents = new CCameraEventBridge(this);
    m_portraitEvents = new CCameraEventBridge(this);
    m_deviceEvents = new CCameraEventBridge(this);
    connect(m_documentEvents, &CCameraEventBridge::newFrame, this, [this] {
        m_preview->DocumentCanvas()->NewFrameAvailable();
        if (!m_firstFrameSeen && !m_preview->DocumentCanvas()->Frame().empty()) {
            m_firstFrameSeen = true;
            emit firstFrameShown();
            // The portrait camera shows only after a switch: it is made
            // ready once the document picture is up, which comes that much
            // sooner.
            QTimer::singleShot(0, this, &CMainWindow::PreparePortrait);
        }
    });
    connect(m_portraitEvents, &CCameraEventBridge::newFrame, m_preview->PortraitCanvas(),
            &CObjectContainer::NewFrameAvailable);
    connect(m_documentEvents, &CCameraEventBridge::snapshotButton, this,
            &CMainWindow::OnSnapshotButton);
    connect(m_documentEvents, &CCameraEventBridge::deviceLost, this, &CMainWindow::OnDeviceChange);
    connect(m_deviceEvents, &CCameraEventBridge::devicesChanged, this,
            &CMainWindow::OnDeviceChange);
    m_handoff = new CHandoffChannel(this, m_config.handoff);
    // Choices go to Sys.ini shortly after they are made, a burst of them in
    // one write.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(300);
    connect(m_saveTimer, &QTimer::timeout, this, [this] {
        if (!m_keeper.Flush()) ShowStatus(tr("无法保存设置：设置文件不可写"), true);
    });
    m_exposureTimer = new QTimer(this);
    m_exposureTimer->setInterval(1000);
    connect(m_exposureTimer, &QTimer::timeout, this, &CMainWindow::OnExposureTimer);
    m_queue = std::make_unique<CCaptureQueue>(
        m_settings, [this] { return Cameras(); }, static_cast<ICapturePrompts&>(*this),
        static_cast<ICaptureOutputs&>(*this),
        [this](std::function<void()> task) {
            QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
        },
        [this](CaptureKind kind, const CaptureOutcome& outcome) { OnCaptureDone(kind, outcome); });
    RestoreGeometry();
}

CMainWindow::~CMainWindow() {
    qApp->removeEventFilter(this);
    Shutdown();
}

void CMainWindow::ShowMessage(const QString& text, const QString& caption) {
    LogDiagnostic("message: " + text.toStdString());
    if (m_config.showMessage) {
        m_config.showMessage(text, caption);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, caption.isEmpty() ? windowTitle() : caption,
                                text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (isVisible()) {
        box->open();
    } else {
        box->exec();  // before the window shows: the operator reads it, then the program ends
        delete box;
    }
}

bool CMainWindow::Initialize() {
    // The maker's profile: without it there is nothing to run.
    m_steps.push_back(StartStep::kProfile);
    const std::string profilePath =
        m_config.profilePath.empty() ? DefaultProfilePath() : m_config.profilePath;
    if (m_profile.LoadProfile(profilePath) != 0) {
        LogDiagnostic("cannot read the OEM profile '" + profilePath + "'");
        return false;
    }
    ApplyOemTexts();

    m_steps.push_back(StartStep::kSettings);
    m_settings.ini = IniFile(m_config.options.configPath.empty()
                                 ? DefaultSettingsPath()
                                 : std::filesystem::path(m_config.options.configPath));
    if (m_stationLock.Acquire(m_settings.ini.Path()) == CStationLock::Status::kInUse) {
        ShowMessage(tr("另一个工作站正在使用设置文件 %1，本程序不再启动。")
                        .arg(QString::fromStdString(m_settings.ini.Path().string())));
        return false;
    }
    m_settings.Load();
    m_journal = DocumentJournalPath(m_settings.ini.Path());
    if (m_settings.folderPath.empty()) m_settings.folderPath = DefaultImageFolder();
    RefreshOutputFolder(m_settings);

    m_steps.push_back(StartStep::kCameraPair);
    if (m_config.options.virtualSource) {
        m_virtualRemotes = AddVirtualStationCameras(m_profile, *m_config.options.virtualSource);
    }
    if (const std::string error = SelectStationCameras(m_profile, m_settings); !error.empty()) {
        ShowMessage(tr("没有找到高拍仪设备，请检查高拍仪设备是否连接正确"));
        return false;
    }

    m_prefixCombo->SetPrefixList(QString::fromStdString(m_settings.preChoose),
                                 QString::fromStdString(m_settings.prefix));
    RefreshNamingControls();
    if (const std::filesystem::path temporary = TemporaryFolder(); !temporary.empty()) {
        std::error_code error;
        std::filesystem::create_directories(temporary, error);
        if (error) ShowMessage(tr("创建临时文件夹失败"));
    }

    m_steps.push_back(StartStep::kCompanionCheck);
    if (m_handoff->CheckCompanion() == CHandoffChannel::CompanionAnswer::kCameraBusy) {
        ShowMessage(tr("高拍仪设备已被其他程序占用！"));
        return false;
    }

    if (!StartCameras(m_profile)) return false;

    m_exposureTimer->start();
    m_steps.push_back(StartStep::kRestoreChoices);
    RestoreChoices();
    RecoverDocument();
    if (m_settings.docCheck) {
        m_steps.push_back(StartStep::kOrientationWorker);
        StartOrientationWorker();
    }
    ApplyVid1772Layout();

    if (m_handoff->Start() != CHandoffChannel::StartStatus::kListening) {
        LogDiagnostic(
            "the hand-off channel is not listening; cooperating programs cannot ask for files");
    }
    m_monitor = m_config.makeMonitor ? m_config.makeMonitor() : CreateDeviceMonitor();
    if (m_monitor && !m_monitor->Start(m_deviceEvents->DeviceSink())) {
        LogDiagnostic("no device monitor: cameras plugged in later are not noticed");
    }
    m_initialized = true;
    return true;
}

bool CMainWindow::SaveSettings() { return m_settings.Save(); }

void CMainWindow::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_exposureTimer->stop();
    if (m_monitor) m_monitor->Stop();
    m_monitor.reset();
    // Its worker reads the document camera: it goes first.
    delete m_continuous.data();
    // The running capture finishes its files; commands still waiting are dropped.
    m_queue.reset();
    FinishOpenDocument();
    DropCameras();
    m_shutter.reset();
    m_handoff->Stop();
    m_saveTimer->stop();
    SaveGeometry();
    if (m_initialized && !SaveSettings()) LogDiagnostic("cannot write the settings file");
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    Shutdown();
    event->accept();
}

void CMainWindow::OnBrowseImages() {
    RefreshOutputFolder(m_settings);
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(m_settings.currentFolder)));
}

void CMainWindow::StartOrientationWorker() {
    if (!m_document) return;
    if (m_orientation == nullptr) {
        m_orientation = new COrientationBridge(this, m_documentFeed,
                                               LocateDataFile("OCR_RLDA_LN_Gra.tpl").string());
        connect(m_orientation, &COrientationBridge::rotationDetected, this, [this](int angle) {
            OnOrientationTurn(angle);
            m_orientation->RotationApplied();
        });
        connect(m_orientation, &COrientationBridge::workerEnded, this,
                [] { LogDiagnostic("the orientation worker ended"); });
    }
    m_orientation->SetEnabled(true);
    EnableTurnButtons(false);
}

void CMainWindow::StopOrientationWorker() {
    // Waits for a look in progress.
    if (m_orientation) m_orientation->Stop();
    EnableTurnButtons(true);
}

void CMainWindow::EnableTurnButtons(bool enabled) {
    // While the text direction turns the picture, a press of these would be
    // turned back at once yet still be stored: they rest until it is off.
    for (CFxButton* button : {m_turnLeft, m_turn180, m_turnRight}) {
        button->setEnabled(enabled);
        button->setToolTip(enabled ? button->property("turnTip").toString()
                                   : tr("文字方向检测开启时画面自动旋转"));
    }
}

CContinuousShootDlg* CMainWindow::ContinuousDialog() const { return m_continuous.data(); }

bool CMainWindow::OrientationWorkerRunning() const {
    return m_orientation && m_orientation->Running();
}

void CMainWindow::OnOrientationTurn(int degrees) {
    if (!m_document) return;
    const int before = m_document->GetRotation();
    const int after = RotationAfterTurn(before, degrees);
    m_document->SetRotation(after);
    m_preview->DocumentCanvas()->RotateBy((after - before + 360) % 360);
}

void CMainWindow::OnPageList() {
    CDocumentJob* document = m_collector.Document();
    if (document == nullptr) return;
    if (!m_pageList) {
        m_pageList = new CPdfTifDlg(*document, this);
        connect(m_pageList, &CPdfTifDlg::documentWritten, this, [this](const QString& path) {
            AddRecent(path);
            if (m_handoff) m_handoff->SetNewestFile(path.toStdString());
            ShowStatus(tr("已保存：%1").arg(path));
        });
        connect(m_pageList, &CPdfTifDlg::closed, this, [this] {
            // Written, or given up by the operator: nothing left to recover.
            RemoveDocumentJournal(m_journal);
            m_collector.CloseDocument();
            if (m_pageList) m_pageList->deleteLater();
        });
    }
    if (!m_pageList->isVisible()) {
        m_pageList->show();
        PlaceToolDialog(*m_pageList);
    }
    m_pageList->raise();
}

void CMainWindow::AddToDocument(const std::string& path) {
    m_collector.AddToDocument(path);
    if (m_pageList) {
        m_pageList->AppendPage(QString::fromStdString(path));
    } else {
        OnPageList();
    }
}

void CMainWindow::OnMergeWindow() {
    CMergeSession* merge = m_collector.Merge();
    if (merge == nullptr) return;
    if (!m_mergeDialog) {
        m_mergeDialog = new CMergeDialog(*merge, m_printer, this);
        connect(m_mergeDialog, &CMergeDialog::finished, this, [this](const QString& mergedPath) {
            if (!mergedPath.isEmpty()) {
                AddRecent(mergedPath);
                if (m_handoff) m_handoff->SetNewestFile(mergedPath.toStdString());
            }
            m_collector.CloseMerge();
            if (m_mergeDialog) m_mergeDialog->deleteLater();
        });
    }
    m_mergeDialog->Refresh();
    if (!m_mergeDialog->isVisible()) {
        m_mergeDialog->show();
        PlaceToolDialog(*m_mergeDialog);
    }
    m_mergeDialog->raise();
}

void CMainWindow::AddToMerge(const std::string& path) {
    m_collector.AddToMerge(path);
    OnMergeWindow();
}

void CMainWindow::OnPrint() { LogDiagnostic("print requested"); }
QRect CMainWindow::PreviewScreenRect() const {
    return QRect(m_preview->mapToGlobal(QPoint(0, 0)), m_preview->size());
}

void CMainWindow::PlaceToolDialog(QWidget& dialog) {
    QList<QRect> taken;
    for (QWidget* other :
         {static_cast<QWidget*>(m_continuous.data()), static_cast<QWidget*>(m_pageList.data()),
          static_cast<QWidget*>(m_mergeDialog.data())}) {
        if (other != nullptr && other != &dialog && other->isVisible())
            taken << other->frameGeometry();
    }
    PlaceBesidePreview(dialog, *this, PreviewScreenRect(), taken);
}

void CMainWindow::OnContinuous() {
    // One window at a time.
    if (m_continuous || !m_document) return;
    // Smart shooting watches the document camera only.
    const bool documentActive = m_activeCamera == 0;
    m_continuous = new CContinuousShootDlg(
        this, kContinuousInterval, !documentActive,
        documentActive ? m_documentFeed.Fetch() : CContinuousShoot::FrameFetch{});
    connect(m_continuous, &CContinuousShootDlg::captureRequested, this,
            [this] { Submit(CaptureKind::kCapture); });
    connect(m_continuous, &CContinuousShootDlg::shootingOver, this,
            &CMainWindow::OnContinuousClosed);
    m_continuous->show();
    PlaceToolDialog(*m_continuous);
}

void CMainWindow::OnOcr() {
    if (!m_document || m_activeCamera != 0 || m_twoCameraView) return;
    SystemSettings live = m_settings;
    // The operator's rectangle on the preview is the page to read.
    if (const std::optional<IntRect> crop = m_documentSource->CropRectangle()) {
        live.documentRect = *crop;
    }
    const OcrCommandResult result = RunOcrCommand(this, live, *m_document, *this);
    if (result.status != RecognitionStatus::kRecognized) return;
    AddRecent(QString::fromStdString(result.outputPath));
    ShowStatus(tr("已保存：%1").arg(QString::fromStdString(result.outputPath)));
    m_handoff->SetNewestFile(result.outputPath);
    // As every saved capture does, the document takes a running number.
    if (m_settings.index < std::numeric_limits<int>::max()) ++m_settings.index;
    m_numberEdit->setText(QString::number(m_settings.index));
    if (!m_settings.StoreRunningNumber() && !m_indexStoreFailed) {
        m_indexStoreFailed = true;
        ShowMessage(tr("无法在设置文件中保存图像编号"));
    }
}

void CMainWindow::OnRecord() {
    CCaptureDevice* camera = ActiveDevice();
    if (!m_document || camera == nullptr) return;
    const RecordCommandResult result = RunRecordCommand(
        this, m_settings, *camera,
        m_activeCamera == 1 ? RecordingCamera::kPortrait : RecordingCamera::kDocument,
        m_twoCameraView, *this, [this](const QString& text) { ShowMessage(text); },
        [this](CCVideoToFile& dialog) {
            dialog.show();
            PlaceToolDialog(dialog);
            dialog.exec();
        });
    // The video joins the strip like any capture, once it is on disk.
    if (result.prepared && QFileInfo(QString::fromStdString(result.videoPath)).size() > 0) {
        AddRecent(QString::fromStdString(result.videoPath));
        m_handoff->SetNewestFile(result.videoPath);
        ShowStatus(tr("已保存：%1").arg(QString::fromStdString(result.videoPath)));
    }
}

}  // namespace velmora
