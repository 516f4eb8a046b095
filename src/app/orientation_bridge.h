#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <QObject>

#include "batch/orientation_worker.h"

namespace velmora {

// The text direction worker as the main window sees it: it reads the
// document camera's frames on its own thread (reduced copies, a busy look
// skipped, a lower priority: the preview never waits for it) and its
// notices arrive here as signals on the window's thread.
//
// The window turns its picture on rotationDetected (the new rotation is
// RotationAfterTurn(rotation, angle)) and then calls RotationApplied, so the
// worker looks again only at frames built after the turn. Stop, SetEnabled
// (false) and the destructor wait for a look in progress.
class COrientationBridge : public QObject {
    Q_OBJECT

public:
    // `frames` (the document camera) outlives the bridge.
    COrientationBridge(QObject* parent, IOrientationFrames& frames, std::string templatePath,
                       COrientationWorker::Options options = {});
    ~COrientationBridge() override;

    // The text direction option (IMAGE/DOCCHECK) was switched on or off.
    void SetEnabled(bool on);
    void Stop() { SetEnabled(false); }
    bool Running() const { return m_worker->Running(); }

public slots:
    // The window has turned its picture after rotationDetected.
    void RotationApplied() { m_worker->RotationApplied(); }

signals:
    // The text of the shown picture is turned by `angle` degrees (90, 180
    // or 270): turn the picture back by it.
    void rotationDetected(int angle);
    // The worker ended by itself (no template, the camera is gone).
    void workerEnded();

private:
    void OnNotice(const OrientationNotice& notice, int run);

    // Counts the worker's starts, so a notice of an earlier run is known.
    std::atomic<int> m_run{0};

    std::unique_ptr<COrientationWorker> m_worker;
};

}  // namespace velmora
