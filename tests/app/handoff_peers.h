#pragma once

// Starting and ending the stand-in hand-off peers (tools/handoff_peer) from
// a Qt test.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace velmora::test {

// Starts a peer with its sockets in `socketFolder` and waits until it
// listens (it prints "ready"); null when it does not.
inline std::unique_ptr<QProcess> StartHandoffPeer(const QString& program, QStringList arguments,
                                                  const QString& socketFolder) {
    auto process = std::make_unique<QProcess>();
    arguments << QStringLiteral("--socket-dir") << socketFolder;
    process->start(program, arguments);
    if (!process->waitForStarted(10000)) return nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!process->canReadLine() && waited.elapsed() < 10000) process->waitForReadyRead(100);
    if (process->readLine().trimmed() != "ready") return nullptr;
    return process;
}

// Ends a peer: SIGTERM, then SIGKILL when it lingers.
inline void FinishHandoffPeer(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(5000);
}

}  // namespace velmora::test
