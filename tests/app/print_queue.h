#pragma once

// The test side of the private CUPS queue that with_private_cups.sh sets up:
// why it is not there, and the PDFs its jobs produced.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace print_queue {

// Why printing cannot be tested here; empty when the queue is there.
inline QByteArray SkipReason() {
    const QByteArray reason = qgetenv("VELMORA_TEST_PRINT_SKIP");
    if (!reason.isEmpty()) return reason;
    if (qEnvironmentVariableIsEmpty("VELMORA_TEST_PRINTER")) {
        return "not run under tests/app/with_private_cups.sh";
    }
    return {};
}

inline QString Printer() { return qEnvironmentVariable("VELMORA_TEST_PRINTER"); }
inline QString OutFolder() { return qEnvironmentVariable("VELMORA_TEST_PRINT_OUT"); }

// Standard output of a tool; its exit status into *exitCode when given.
inline QString RunTool(const QString& program, const QStringList& arguments,
                       int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode != nullptr) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Waits until the queue is empty and at least `expected` PDFs are complete
// (the backend creates each file empty first); returns their paths.
inline QStringList WaitForPdfs(int expected) {
    QElapsedTimer clock;
    clock.start();
    QStringList pdfs;
    while (clock.elapsed() < 120000) {
        const QString queued = RunTool(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        pdfs.clear();
        for (const QFileInfo& file :
             QDir(OutFolder()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (file.size() > 0) pdfs << file.absoluteFilePath();
        }
        if (queued.trimmed().isEmpty() && pdfs.size() >= expected) break;
        QTest::qWait(200);
    }
    return pdfs;
}

// Empties the output folder before a job.
inline void ClearOutput() {
    for (const QFileInfo& file : QDir(OutFolder()).entryInfoList(QDir::Files)) {
        QFile::remove(file.absoluteFilePath());
    }
}

}  // namespace print_queue
