#pragma once

#include <memory>
#include <optional>

#include <QDialog>
#include <QTimer>

#include "batch/continuous_shoot.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora {

class CLabel;

// The small modeless window of continuous shooting: timed ("定时") or smart
// ("智能连拍") mode, start, pause and stop, and two labels with the count of
// pictures asked for and what is going on. It never captures by itself:
// every picture due is the signal captureRequested, on which the main window
// runs the same capture command as its capture button.
//
// The smart mode's worker reads frames through the fetch function on its
// own thread; its notices reach this dialog as queued calls, so the labels
// are only touched on the UI thread and the worker never reads a widget.
class CContinuousShootDlg : public QDialog {
    Q_OBJECT

public:
    // `defaultInterval` in seconds (kept to one decimal). With
    // `smartUnavailable` (the active camera is not the document camera) only
    // the timed mode is offered. `frames` copies the active camera's newest
    // frame; empty when the camera has no video object. `wait` and `cycle`
    // pace the smart mode's looks (tests drive them).
    CContinuousShootDlg(QWidget* parent, float defaultInterval, bool smartUnavailable,
                        CContinuousShoot::FrameFetch frames, InspectCycleWait wait = SleepOneCycle,
                        std::chrono::milliseconds cycle = CContinuousShoot::kInspectCycle);
    // Stops the worker and waits for it.
    ~CContinuousShootDlg() override;

    ShootMode Mode() const;
    // How smart shooting tells a page from the desk (IMAGE/RefineDetection);
    // taken at the next start.
    void SetDetectorParams(const DetectorParams& params) { m_shoot->SetDetectorParams(params); }
    // Ticks the mode the operator used last time; smart only where offered.
    void SelectMode(ShootMode mode);
    // The interval field in seconds, or the interval in use when the field
    // holds no number.
    float IntervalSeconds() const;
    int ShotCount() const { return m_labels.shotCount; }
    bool Running() const { return m_shoot->TimedRunning() || m_shoot->WorkerRunning(); }
    // What the two labels show.
    QString CountText() const;
    QString StatusText() const;

public slots:
    // "开始连拍": reads the mode and the interval and starts.
    void OnStart();
    // "暂停连拍": stops the worker or the timer, keeping the count.
    void OnPause();
    // "停止连拍": stops, then asks the owner to end the dialog.
    void OnStop();

signals:
    // Take one picture now.
    void captureRequested();
    // Continuous shooting is over: the owner destroys the dialog (it does
    // not close itself).
    void shootingOver();

protected:
    // Escape and the window's close button stop, like "停止连拍".
    void reject() override;

private:
    void OnTick();
    void OnNotice(const ShootNotice& notice);
    void ShowLabels(const ShootLabels& labels);
    // The interval field read as seconds; the last value used when the text
    // is not a number (the field is then put back).
    float ReadInterval();
    std::optional<float> FieldSeconds() const;

    CLabel* m_countLabel = nullptr;
    CLabel* m_statusLabel = nullptr;
    QRadioButton* m_timedRadio = nullptr;
    QRadioButton* m_smartRadio = nullptr;
    QLineEdit* m_intervalEdit = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QTimer m_tick;
    ShootLabels m_labels;
    std::unique_ptr<CContinuousShoot> m_shoot;
};

}  // namespace velmora
