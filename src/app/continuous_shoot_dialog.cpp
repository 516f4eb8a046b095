/*
 * Non-modal dialog that drives a CContinuousShoot: the operator picks timed or smart mode and an
 * interval, the buttons forward Start, Pause and Stop to the shoot object, and the labels it
 * returns are drawn as a count line and a status line. In timed mode a one-second QTimer calls
 * Tick on the UI thread; notices from the shoot object's worker come in as queued calls to
 * OnNotice. Both paths emit captureRequested when a notice asks for a picture; the dialog takes
 * none itself. m_labels keeps the last labels shown so that late notices can keep the paused
 * status.
 */
#include "app/continuous_shoot_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/label.h"
#include "app/xp_group_box.h"

namespace velmora {

namespace {

// One tick per second drives timed mode.
constexpr int kTickMs = 1000;

// One decimal place: 2 becomes "2.0".
QString IntervalText(float seconds) { return QString::number(seconds, 'f', 1); }

}  // namespace

CContinuousShootDlg::CContinuousShootDlg(QWidget* parent, float defaultInterval,
                                         bool smartUnavailable, CContinuousShoot::FrameFetch frames,
                                         InspectCycleWait wait, std::chrono::milliseconds cycle)
    : QDialog(parent) {
    setWindowTitle(tr("连续拍摄"));
    setModal(false);

    // The worker's notices are handed over as queued calls on this dialog.
    // The worker is joined before the dialog goes (the shoot object dies
    // first), and Qt drops calls still queued for a deleted object.
    m_shoot = std::make_unique<CContinuousShoot>(
        defaultInterval, !smartUnavailable, std::move(frames),
        [this](const ShootNotice& notice) {
            // The notice is captured by value, since the queued call runs after the worker's call
            // has returned.
            QMetaObject::invokeMethod(
                this, [this, notice] { OnNotice(notice); }, Qt::QueuedConnection);
        },
        std::move(wait), cycle);

    m_countLabel = new CLabel(this);
    m_statusLabel = new CLabel(this);
    for (CLabel* label : {m_countLabel, m_statusLabel}) {
        label->SetFontSize(8);
        label->SetFontBold(true);
        // The texts change every second: the dialog keeps its size, so its
        // buttons never move under the operator's pointer.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A fixed width of 40 average characters, with the Ignored policy above, keeps long texts
        // from widening the dialog.
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 40);
    }

    auto* modes = new CXPGroupBox(this, tr("连拍方式"));
    m_timedRadio = new QRadioButton(tr("定时"), modes);
    m_smartRadio = new QRadioButton(tr("智能连拍"), modes);
    m_intervalEdit = new QLineEdit(IntervalText(m_shoot->Interval()), modes);
    // Wide enough for "00000.0" plus a small margin.
    m_intervalEdit->setMaximumWidth(
        m_intervalEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 12);
    auto* modeLayout = new QGridLayout(modes);
    modeLayout->addWidget(m_timedRadio, 0, 0);
    modeLayout->addWidget(m_intervalEdit, 0, 1);
    modeLayout->addWidget(new QLabel(tr("秒"), modes), 0, 2);
    modeLayout->addWidget(m_smartRadio, 1, 0, 1, 3);

    m_startButton = new QPushButton(tr("开始连拍"), this);
    m_pauseButton = new QPushButton(tr("暂停连拍"), this);
    m_stopButton = new QPushButton(tr("停止连拍"), this);
    m_startButton->setDefault(true);
    m_pauseButton->setAutoDefault(false);
    m_stopButton->setAutoDefault(false);

    auto* buttons = new QVBoxLayout();
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_pauseButton);
    buttons->addWidget(m_stopButton);
    auto* top = new QHBoxLayout();
    top->addWidget(modes, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_countLabel);
    layout->addWidget(m_statusLabel);

    connect(m_startButton, &QPushButton::clicked, this, &CContinuousShootDlg::OnStart);
    connect(m_pauseButton, &QPushButton::clicked, this, &CContinuousShootDlg::OnPause);
    connect(m_stopButton, &QPushButton::clicked, this, &CContinuousShootDlg::OnStop);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &CContinuousShootDlg::OnTick);

    if (m_shoot->InitialMode() == ShootMode::kSmart) {
        m_smartRadio->setChecked(true);
    } else {
        m_timedRadio->setChecked(true);
        // Smart mode unavailable: the radio stays disabled, so SelectMode cannot pick it either.
        m_smartRadio->setEnabled(false);
    }
    // Pause is only enabled once shooting starts.
    m_pauseButton->setEnabled(false);
    ShowLabels(m_shoot->Labels());
}

CContinuousShootDlg::~CContinuousShootDlg() {
    m_tick.stop();
    m_shoot.reset();  // joins the worker before the widgets go
}

ShootMode CContinuousShootDlg::Mode() const {
    return m_smartRadio->isChecked() ? ShootMode::kSmart : ShootMode::kTimed;
}

void CContinuousShootDlg::SelectMode(ShootMode mode) {
    if (mode == ShootMode::kSmart && m_smartRadio->isEnabled()) {
        m_smartRadio->setChecked(true);
    } else if (mode == ShootMode::kTimed) {
        m_timedRadio->setChecked(true);
    }
}

std::optional<float> CContinuousShootDlg::FieldSeconds() const {
    const QString text = m_intervalEdit->text().trimmed();
    bool ok = false;
    // The UI locale first, then the C locale, so "2,5" works in a comma locale and "2.5" in any;
    // text neither accepts gives nullopt.
    float seconds = QLocale().toFloat(text, &ok);
    if (!ok) seconds = QLocale::c().toFloat(text, &ok);
    if (!ok) return std::nullopt;
    return seconds;
}

float CContinuousShootDlg::IntervalSeconds() const {
    // Unlike ReadInterval, this never rewrites the field.
    return FieldSeconds().value_or(m_shoot->Interval());
}

QString CContinuousShootDlg::CountText() const { return m_countLabel->text(); }

QString CContinuousShootDlg::StatusText() const { return m_statusLabel->text(); }

float CContinuousShootDlg::ReadInterval() {
    if (const std::optional<float> seconds = FieldSeconds()) return *seconds;
    // Unreadable text is replaced by the shoot object's interval: "abc" becomes "2.0" for an
    // interval of 2.
    m_intervalEdit->setText(IntervalText(m_shoot->Interval()));
    return m_shoot->Interval();
}

void CContinuousShootDlg::OnStart() {
    const ShootMode mode = Mode();
    const float interval = ReadInterval();
    // Start stays disabled until Pause turns it back on.
    m_startButton->setEnabled(false);
    const ShootLabels labels = m_shoot->Start(mode, interval);
    // The timer runs only while the shoot object reports timed shooting; smart shooting is driven
    // by the worker's notices.
    if (m_shoot->TimedRunning()) {
        m_tick.start();
    } else {
        m_tick.stop();
    }
    ShowLabels(labels);
    m_pauseButton->setEnabled(true);
}

void CContinuousShootDlg::OnPause() {
    m_tick.stop();
    ShowLabels(m_shoot->Pause());
    m_pauseButton->setEnabled(false);
    m_startButton->setEnabled(true);
}

void CContinuousShootDlg::OnStop() {
    m_tick.stop();
    // Buttons are left as they are; the owner learns of the end through shootingOver.
    m_shoot->Stop();
    emit shootingOver();
}

// Escape and the close button stop shooting and emit shootingOver instead of QDialog's default
// reject handling.
void CContinuousShootDlg::reject() { OnStop(); }

void CContinuousShootDlg::OnTick() {
    const ShootNotice notice = m_shoot->Tick();
    ShowLabels(notice.labels);
    if (notice.takePicture) emit captureRequested();
}

void CContinuousShootDlg::OnNotice(const ShootNotice& notice) {
    if (Running()) {
        ShowLabels(notice.labels);
    } else {
        // Decided before a pause or stop and delivered after it: the count
        // counts, the "click start" line stays.
        ShootLabels labels = notice.labels;
        labels.status = m_labels.status;
        labels.seconds = m_labels.seconds;
        ShowLabels(labels);
    }
    // A picture decided before a pause is still requested.
    if (notice.takePicture) emit captureRequested();
}

void CContinuousShootDlg::ShowLabels(const ShootLabels& labels) {
    m_labels = labels;
    m_countLabel->setText(tr("当前已经拍摄%1张图像").arg(labels.shotCount));
    QString status;
    switch (labels.status) {
        case ShootStatus::kClickStart:
            status = tr("请单击开始连拍");
            break;
        case ShootStatus::kNextShotIn:
            // Seconds shown to one decimal, e.g. 2.0.
            status = tr("%1秒后拍摄下一张图像").arg(labels.seconds, 0, 'f', 1);
            break;
        case ShootStatus::kDetecting:
            status = tr("检测文档图像");
            break;
        case ShootStatus::kNoVideo:
            status = tr("获取视频数据失败");
            break;
        case ShootStatus::kNewDocument:
            status = tr("检测到新文档，采集图像");
            break;
        case ShootStatus::kNoDocument:
            status = tr("视频中没有文档");
            break;
        case ShootStatus::kOldDocument:
            status = tr("视频中有旧文档，请更换拍摄文件");
            break;
    }
    m_statusLabel->setText(status);
}

}  // namespace velmora
