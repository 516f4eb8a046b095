#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "recognition/recognition_job.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

// Opens a finished document with the desktop's default application.
using DocumentOpener = std::function<void(const QString& path)>;
// The default: QDesktopServices::openUrl of the file.
void OpenWithDesktop(const QString& path);

// The modal window of one recognition job: a progress bar, the job's status
// line, "停止识别" and "确定". The job runs on its own thread from the
// moment the dialog is shown; its reports reach the window as queued calls.
//
// The dialog outlives its worker without ever blocking the window on it:
// "停止识别" (or closing) asks the job to stop, and the dialog closes when
// the worker's last report has arrived. The destructor still waits for a
// worker that runs, so a dialog deleted early is safe.
class COCRProgressDlg : public QDialog {
    Q_OBJECT

public:
    COCRProgressDlg(QWidget* parent, RecognitionRequest request,
                    WordDocumentWriter writer = WriteWordDocument,
                    DocumentOpener opener = OpenWithDesktop);
    ~COCRProgressDlg() override;

    // Where the job stands; kRecognized when the document was written.
    RecognitionStatus Status() const;
    // The document written: the request's ".doc", or the ".txt" beside it.
    QString OutputPath() const;
    // The job's last report has arrived.
    bool JobOver() const { return m_over; }

public slots:
    // "停止识别": the job stops at its next progress report (a document
    // already being written is finished), then the dialog closes.
    void RequestStop();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button act as "停止识别".
    void reject() override;

private:
    void OnProgress(const RecognitionProgress& progress);

    RecognitionRequest m_request;
    WordDocumentWriter m_writer;
    DocumentOpener m_opener;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    bool m_over = false;
    bool m_closeRequested = false;
    std::unique_ptr<CRecognitionJob> m_job;
};

// The status line of a recognition job in the window's language.
QString TranslatedJobStatus(const std::string& utf8);

}  // namespace velmora
