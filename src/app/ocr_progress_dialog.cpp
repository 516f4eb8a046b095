/*
 * Runs one recognition job behind a modal window and turns its reports into the progress bar and
 * status line. The job is created and started on the first show, and its worker's callback posts
 * each report as a queued call to OnProgress, so widgets are only touched on the window's thread.
 * A report with code kOver ends the job: OnProgress waits for the worker and enables "确定", then
 * either closes (a stop was asked) or opens the written document. The stop button, Escape and the
 * close box all go through RequestStop, which closes at once only when the job is over or never
 * started.
 */
#include "app/ocr_progress_dialog.h"

#include <string_view>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The job's and the recogniser's fixed status lines, for the translation.
const char* const kJobStatusTexts[] = {
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "图像预处理"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "完成图像预处理，开始字符识别"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "未采集到图像，无法识别"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "未找到文字识别库！"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "识别失败可能进行了中断操作"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "文字识别完成,正在写入文件"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "文件写入失败"),
    QT_TRANSLATE_NOOP("velmora::COCRProgressDlg", "文件写入完成"),
};

// The recogniser's running line carries the share done ("%.3f%%").
constexpr std::string_view kRunningPrefix = "字符识别中，识别处理已经完成";

}  // namespace

// Fixed lines must match the table exactly. A running line keeps its share as %1 so the
// translation can place it: "…完成42.500%" gives done "42.500". Any other text is shown as it came.
QString TranslatedJobStatus(const std::string& utf8) {
    for (const char* text : kJobStatusTexts) {
        if (utf8 == text) return QCoreApplication::translate("velmora::COCRProgressDlg", text);
    }
    if (std::string_view(utf8).starts_with(kRunningPrefix)) {
        QString done = QString::fromUtf8(utf8.substr(kRunningPrefix.size()));
        // The worker's format puts a percent sign after the number; it is dropped because the
        // translated pattern adds its own.
        if (done.endsWith(QLatin1Char('%'))) done.chop(1);
        return QCoreApplication::translate("velmora::COCRProgressDlg",
                                           "字符识别中，识别处理已经完成%1%")
            .arg(done);
    }
    return QString::fromUtf8(utf8);
}

void OpenWithDesktop(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

COCRProgressDlg::COCRProgressDlg(QWidget* parent, RecognitionRequest request,
                                 WordDocumentWriter writer, DocumentOpener opener)
    : QDialog(parent),
      m_request(std::move(request)),
      m_writer(std::move(writer)),
      m_opener(std::move(opener)) {
    setWindowTitle(tr("文字识别"));
    setModal(true);

    m_progressBar = new QProgressBar(this);
    // Every code other than kOver goes straight into the bar, so the bar counts 0 to 100.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setWordWrap(true);
    // Word wrap plus a width of about 48 average characters lets long status lines wrap instead of
    // widening the window.
    m_statusText->setMinimumWidth(m_statusText->fontMetrics().averageCharWidth() * 48);
    m_okButton = new QPushButton(tr("确定"), this);
    m_stopButton = new QPushButton(tr("停止识别"), this);
    // Stays off until the last report; until then only stopping can end the window.
    m_okButton->setEnabled(false);

    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(tr("识别进度:"), this), 0, 0);
    grid->addWidget(m_progressBar, 0, 1);
    grid->addWidget(new QLabel(tr("进度反馈:"), this), 1, 0);
    grid->addWidget(m_statusText, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_stopButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_stopButton, &QPushButton::clicked, this, &COCRProgressDlg::RequestStop);
}

COCRProgressDlg::~COCRProgressDlg() {
    // Waits for a worker still running; its reports queued for this dialog
    // are dropped with it.
    if (m_job) m_job->Close();
    m_job.reset();
}

RecognitionStatus COCRProgressDlg::Status() const {
    return m_job ? m_job->Status() : RecognitionStatus::kIdle;
}

QString COCRProgressDlg::OutputPath() const {
    // Before the job exists this falls back to the path the request asked for.
    return QString::fromStdString(m_job ? m_job->OutputPath() : m_request.outputPath);
}

void COCRProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show; this guard keeps one job per dialog.
    if (m_job) return;
    // The worker's reports are queued calls on this dialog, which never
    // goes before the worker has ended (see the destructor).
    m_job = std::make_unique<CRecognitionJob>(
        m_request,
        [this](const RecognitionProgress& progress) {
            // The report is captured by value, so it lives until the queued call runs on the
            // window's thread.
            QMetaObject::invokeMethod(
                this, [this, progress] { OnProgress(progress); }, Qt::QueuedConnection);
        },
        m_writer);
    m_job->Start();
}

void COCRProgressDlg::OnProgress(const RecognitionProgress& progress) {
    m_statusText->setText(TranslatedJobStatus(progress.statusText));
    // Only the final report (kOver) ends the job; anything else just moves the bar.
    if (progress.code != RecognitionProgress::kOver) {
        m_progressBar->setValue(progress.code);
        return;
    }
    m_over = true;
    m_job->Wait();  // the last report is the worker's last act
    m_okButton->setEnabled(true);
    m_okButton->setDefault(true);
    m_stopButton->setEnabled(false);
    // A stop was asked, so the window closes without opening the document, whatever the outcome
    // was.
    if (m_closeRequested) {
        QDialog::reject();
        return;
    }
    // Only a written document is opened; an empty opener skips this.
    if (m_job->Status() == RecognitionStatus::kRecognized && m_opener) m_opener(OutputPath());
}

void COCRProgressDlg::RequestStop() {
    // With the job over or never started there is nothing to wait for, so the window closes now;
    // otherwise OnProgress closes it when the kOver report arrives.
    if (m_over || !m_job) {
        QDialog::reject();
        return;
    }
    // Read by OnProgress on the kOver report to reject the window.
    m_closeRequested = true;
    m_stopButton->setEnabled(false);
    m_job->RequestStop();
}

// Escape and the close box thus ask a running job to stop instead of closing the window under it.
void COCRProgressDlg::reject() { RequestStop(); }

}  // namespace velmora
