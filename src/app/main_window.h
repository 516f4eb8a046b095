#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/handoff_channel.h"
#include "app/station_printer.h"
#include "app/system_info_dialog.h"
#include "camera/capture_device.h"
#include "camera/device_monitor.h"
#include "camera/oem_profile.h"
#include "output/system_settings.h"
#include "station/camera_feed.h"
#include "station/document_journal.h"
#include "station/settings_keeper.h"
#include "station/station_cameras.h"
#include "station/station_captures.h"
#include "station/station_lock.h"
#include "station/station_options.h"
#include "station/virtual_station.h"

class QLabel;
class QSettings;
class QLineEdit;
class QScrollArea;
class QSlider;
class QTimer;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class CMergeDialog;
class CPdfTifDlg;
class CPrefixController;
class CShutterSound;

class CCameraEventBridge;
class CContinuousShootDlg;
class COrientationBridge;
class CFxButton;
class CLabel;
class CMyComboBox;
class CPreviewArea;
class CPreviewFrameSource;
class ThumbnailItem;

// How the station starts: the command line, and the seams tests replace.
struct StationConfig {
    StationOptions options;
    std::string profilePath;  // "" = data.dat as the data locator finds it
    CHandoffChannel::Config handoff;
    // Shows an operator message (text, caption); default: a message box.
    std::function<void(const QString& text, const QString& caption)> showMessage;
    // Asks the operator a yes/no question; default: a message box.
    std::function<bool(const QString& text)> confirm;
    // The device monitor; default: CreateDeviceMonitor().
    std::function<std::unique_ptr<IDeviceMonitor>()> makeMonitor;
    // Prints on this printer without asking (unattended stations, tests);
    // empty: the printer dialog asks each time.
    QString presetPrinter;
};

// The steps of start-up, in the order they run; tests read the ones taken.
enum class StartStep {
    kProfile,
    kSettings,
    kCameraPair,
    kCompanionCheck,
    kDocumentCamera,
    kRestoreChoices,
    kOrientationWorker,
    kPortraitCamera,  // once the first document frame shows
};

// The station's one window: the live pictures of the document and portrait
// cameras, the capture buttons and options, the camera controls and the
// strip of recent captures. It owns the settings, the cameras, the capture
// queue and the hand-off channel. Every handler runs on the UI thread;
// captures are processed on the queue's worker, so the window never waits
// for one.
class CMainWindow : public QWidget,
                    private ICapturePrompts,
                    private ICaptureView,
                    private ISettingsHost {
    Q_OBJECT

public:
    explicit CMainWindow(StationConfig config, QWidget* parent = nullptr);
    ~CMainWindow() override;

    // Runs start-up in order; false when the station must not start (the
    // operator was told why, except for a missing profile).
    bool Initialize();
    // Stops the cameras and workers and saves the settings; idempotent.
    void Shutdown();
    // Writes Sys.ini as it stands now (also at session logout).
    bool SaveSettings();

    const std::vector<StartStep>& StepsTaken() const { return m_steps; }
    const SystemSettings& Settings() const { return m_settings; }
    CCaptureDevice* DocumentCamera() const { return m_cameras->Document(); }
    CCaptureDevice* PortraitCamera() const { return m_cameras->Portrait(); }
    int ActiveCamera() const { return m_cameras->ActiveCamera(); }
    bool IsTwoCameraView() const { return m_cameras->TwoViews(); }
    CPreviewArea* Preview() const { return m_preview; }
    CHandoffChannel* Handoff() const { return m_handoff; }
    const VirtualStationRemotes& VirtualRemotes() const { return m_virtualRemotes; }
    const CShutterSound* ShutterSound() const { return m_shutter.get(); }
    bool OrientationWorkerRunning() const;
    // The continuous-shooting window while it is open.
    CContinuousShootDlg* ContinuousDialog() const;
    bool CaptureBusy() const { return m_captures->Busy(); }
    // The recent-captures strip, newest first.
    QStringList RecentCaptures() const;
    // The PDF or TIF document being gathered, or null.
    CDocumentJob* CurrentDocument() { return m_captures->Document(); }
    // What the status line under the picture says now.
    QString StatusText() const;
    // Deletes a file of the strip after asking; it goes to the desktop's
    // trash and can be brought back until the next capture. False when the
    // operator said no or the file could not be removed.
    bool DeleteRecent(const QString& path);
    // Brings the last deleted file back into its folder and the strip.
    bool UndoDelete();
    // Writes the choices the operator made since the last write (pending
    // ones are written shortly after each change anyway).
    bool FlushChoices() { return m_keeper.Flush(); }

public slots:
    void OnCapture();
    void OnCaptureAsPdf();
    void OnSnapshotButton();
    void OnRotate(int degrees);
    void OnCropMode(int mode);
    void OnSwitchCamera();
    void OnDeviceChange();
    void OnFocus();
    void OnAutoExposure(bool automatic);
    void OnExposureSlider(int position);
    void OnPropertyPages();
    void OnBrowseImages();
    // The orientation worker asks to turn the document picture back.
    void OnOrientationTurn(int degrees);

    // The dialogs and batch work open from here.
    void OnSettings();
    void OnEditPrefix();
    void OnPageList();
    void OnMergeWindow();
    void OnPrint();
    void OnCopy();
    void OnContinuous();
    void OnOcr();
    void OnRecord();

signals:
    // A capture command ended; the files it wrote (for the operator: PDFs
    // for capture-as-PDF).
    void captureFinished(const QStringList& outputPaths);
    // The first frame of the document camera reached the canvas.
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction of the controls (main_window_layout.cpp).
    void BuildControls();
    void SetToolTips();
    void ConnectControls();
    void ApplyOemTexts();
    void ApplyVid1772Layout();
    void RefreshNamingControls();
    // A colour radio: the live settings and an open merge's copy of them.
    void OnColorMode(int mode);

    // Cameras (main_window_cameras.cpp): the station's cameras shown.
    // What the preview does when a camera comes or goes.
    CStationCameras::Hooks CameraHooks();
    bool StartCameras();
    // Builds the portrait camera, stopped, when one is present.
    void PreparePortrait();
    void RestoreChoices();
    void TakeCropModeFromActive();
    void ShowCameraView();
    void OnExposureTimer();
    // The slider, the read-out and the Auto box, without moving the camera.
    void ShowExposure(const ExposureState& state);
    void OnContinuousClosed();
    // The preview area in screen coordinates, where tool windows sit.
    QRect PreviewScreenRect() const;
    void EnableTurnButtons(bool enabled);
    // Puts a shown tool window beside the picture, clear of the others.
    void PlaceToolDialog(QWidget& dialog);
    class CObjectContainer* ActiveCanvas() const;
    void ShowMessage(const QString& text, const QString& caption = {});

    // Captures (main_window_capture.cpp).
    void Submit(CaptureKind kind);
    CameraSet Cameras() const;
    void AddRecent(const QString& path);
    void OnRecentRightClick(int id, const QPoint& globalPosition);
    // One line under the picture: what the last command did, or why not.
    void ShowStatus(const QString& text, bool problem = false);
    void ReportCapture(CaptureKind kind, const CaptureOutcome& outcome);
    // A choice the operator made: written to Sys.ini shortly after.
    void StoreChoices();
    // The custom rectangle the operator drew on the document picture.
    void OnCropRectangleDrawn();
    // The open document survives an interruption: kept in its journal while
    // open, offered again at the next start, written when the station closes.
    void RecoverDocument();
    void FinishOpenDocument();
    // What the window remembers of itself, apart from the station's choices
    // in Sys.ini: its size and place, and how continuous shooting was left
    // (~/.config/Velmora/station-window.ini).
    static QSettings WindowSettings();
    // Size and place: the saved ones, kept inside the screen it opens on.
    void RestoreGeometry();
    void SaveGeometry();
    // Once shown, the frame's size is known: the window moves and shrinks
    // so that its frame, not only its inside, is on the screen.
    void FitFrameIntoScreen();
    bool m_fittedToScreen = false;

    // ICapturePrompts
    void PlayCaptureSound() override;
    void ShowMessage(const std::string& message) override;
    std::optional<std::string> PromptFreeName() override;
    // ICaptureView: the station's captures shown.
    void MergeChanged() override { OnMergeWindow(); }
    void DocumentChanged(const std::string& addedPage) override;
    void RecentCapture(const std::string& path) override {
        AddRecent(QString::fromStdString(path));
    }
    void CaptureEnded(CaptureKind kind, const CaptureOutcome& outcome,
                      bool numberNotStored) override;
    bool Print(const SystemSettings& settings, const std::string& path,
               const std::string& title) override;

    // ISettingsHost: what the settings dialog's OK changes beyond the
    // record (main_window_settings.cpp).
    bool CameraExists(int camera) override;
    void SetDocumentMargins(int left, int top, int right, int bottom) override;
    void LeaveCustomCrop(int camera) override;
    bool ChangeCaptureSize(int camera, int width, int height) override;
    bool IsOrientationWorkerRunning() override { return OrientationWorkerRunning(); }
    void StartOrientationWorker() override;
    void StopOrientationWorker() override;
    void ShowDocumentOutline(bool multipleDocuments) override;
    // The capture sizes the active camera offers, for the settings dialog.
    std::vector<ResolutionEntry> ActiveCameraSizes();

    StationConfig m_config;
    SystemSettings m_settings;
    CSettingsKeeper m_keeper{m_settings};
    CStationLock m_stationLock;
    QTimer* m_saveTimer = nullptr;
    // The last file deleted from the strip, until the next capture.
    struct DeletedFile {
        QString original;
        QString inTrash;
    };
    std::optional<DeletedFile> m_deleted;
    COemProfile m_profile;
    std::vector<StartStep> m_steps;
    VirtualStationRemotes m_virtualRemotes;
    bool m_initialized = false;
    bool m_shutDown = false;

    // What shows the cameras. The bridges outlive the cameras.
    std::unique_ptr<CPreviewFrameSource> m_documentSource;
    std::unique_ptr<CPreviewFrameSource> m_portraitSource;
    CCameraEventBridge* m_documentEvents = nullptr;
    CCameraEventBridge* m_portraitEvents = nullptr;
    CCameraEventBridge* m_deviceEvents = nullptr;
    std::unique_ptr<IDeviceMonitor> m_monitor;
    // The cameras themselves, their switch, turn and exposure.
    std::unique_ptr<CStationCameras> m_cameras;
    COrientationBridge* m_orientation = nullptr;
    QPointer<CContinuousShootDlg> m_continuous;
    // The interval continuous shooting opens with, in seconds.
    static constexpr float kContinuousInterval = 5.0f;
    bool m_firstFrameSeen = false;
    bool m_indexStoreFailed = false;  // told the operator once

    // The open merge's and document's windows, while they are open.
    QPointer<CMergeDialog> m_mergeDialog;
    QPointer<CPdfTifDlg> m_pageList;
    CStationPrinter m_printer{this};
    CPrefixController* m_prefixController = nullptr;
    std::unique_ptr<CShutterSound> m_shutter;
    // The capture queue, the merge and document it gathers into.
    std::unique_ptr<CStationCaptures> m_captures;
    CHandoffChannel* m_handoff = nullptr;
    QTimer* m_exposureTimer = nullptr;

    // Controls (children of this).
    CPreviewArea* m_preview = nullptr;
    QScrollArea* m_recentScroll = nullptr;
    QWidget* m_recentStrip = nullptr;
    QLabel* m_statusLine = nullptr;
    QHBoxLayout* m_recentLayout = nullptr;
    std::vector<ThumbnailItem*> m_recentItems;  // newest first
    int m_nextRecentId = 1;
    int m_menuItemId = -1;
    CLabel* m_ownerLine = nullptr;
    CFxButton* m_propertiesButton = nullptr;
    CFxButton* m_exitButton = nullptr;
    CFxButton* m_turn180 = nullptr;
    CFxButton* m_turnRight = nullptr;
    CFxButton* m_turnLeft = nullptr;
    CFxButton* m_switchButton = nullptr;
    CFxButton* m_focusButton = nullptr;
    QSlider* m_exposureSlider = nullptr;
    QLineEdit* m_exposureEdit = nullptr;
    CFxButton* m_autoExposure = nullptr;
    CLabel* m_exposureLabel = nullptr;
    QWidget* m_exposureRow = nullptr;
    QHBoxLayout* m_exposureRowLayout = nullptr;
    QWidget* m_turnRow = nullptr;
    CFxButton* m_cropRadios[3] = {};
    CFxButton* m_colorRadios[3] = {};
    CFxButton* m_namingRadios[3] = {};
    CMyComboBox* m_prefixCombo = nullptr;
    QLineEdit* m_numberEdit = nullptr;
    CFxButton* m_browseButton = nullptr;
    CFxButton* m_mergeCheck = nullptr;
    CFxButton* m_pdfCheck = nullptr;
    CFxButton* m_tifCheck = nullptr;
    CFxButton* m_barcodeCheck = nullptr;
    CFxButton* m_captureButton = nullptr;
    CFxButton* m_capturePdfButton = nullptr;
    CFxButton* m_copyButton = nullptr;
    CFxButton* m_ocrButton = nullptr;
    CFxButton* m_recordButton = nullptr;
    CFxButton* m_continuousButton = nullptr;
    CFxButton* m_settingsButton = nullptr;
    QGridLayout* m_bigButtons = nullptr;
};

}  // namespace velmora
