#pragma once

#include <QObject>

#include "base/unique_fd.h"

class QSocketNotifier;

namespace velmora {

// Turns the process signals the station reacts to into Qt signals on the UI
// thread: the handler only writes the signal's number into a pipe, whose read
// end the event loop watches. SIGTERM, SIGINT and SIGHUP ask the window to
// close as the operator would (settings saved, cameras stopped); SIGUSR1
// presses the snapshot button. One relay per process.
class CSignalRelay : public QObject {
    Q_OBJECT

public:
    explicit CSignalRelay(QObject* parent);
    ~CSignalRelay() override;

    // False when the pipe or a handler could not be set up.
    bool IsInstalled() const { return m_installed; }

signals:
    void terminationRequested(int signalNumber);
    void snapshotRequested();

private:
    void OnReadable();

    CUniqueFd m_read;
    CUniqueFd m_write;
    QSocketNotifier* m_notifier = nullptr;  // child of this
    bool m_installed = false;
};

}  // namespace velmora
