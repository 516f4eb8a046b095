#include <chrono>
#include <optional>
#include <ostream>

#include "batch/continuous_shoot.h"
#include "camera/camera_frame_source.h"
#include "capture/capture_pipeline.h"
#include "capture/capture_queue.h"
#include "cli/camera_options.h"
#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/option_parsing.h"
#include "cli/owner_loop.h"

namespace velmora::cli {

namespace {

// The command line as the person at the station: messages on standard error.
class CCameraPrompts : public ICapturePrompts {
public:
    explicit CCameraPrompts(std::ostream& err) : m_err(err) {}
    void ShowMessage(const std::string& message) override {
        m_err << "velmora-cli: " << message << "\n";
    }

private:
    std::ostream& m_err;
};

// The dialog's interval field takes up to an hour.
constexpr double kMaxInterval = 3600.0;

enum class CaptureMode { kNow, kTimed, kSmart };

struct CaptureOptions {
    CaptureMode mode = CaptureMode::kNow;
    std::optional<int> count;
    std::optional<double> interval;
    std::optional<double> seconds;
};

// The command's own options, checked; nullopt with the reason on `err`.
std::optional<CaptureOptions> ReadCaptureOptions(const CArguments& arguments, std::ostream& err) {
    CaptureOptions options;
    if (arguments.Has("--smart") && arguments.Has("--interval")) {
        err << "velmora-cli capture: --smart and --interval are two different modes; give one\n";
        return std::nullopt;
    }
    if (arguments.Has("--smart")) options.mode = CaptureMode::kSmart;
    if (const std::optional<std::string> text = arguments.Value("--count")) {
        options.count = ParseIntInRange(*text, 1, 1'000'000);
        if (!options.count) {
            err << "velmora-cli capture: --count takes a whole number, 1..1000000\n";
            return std::nullopt;
        }
    }
    if (const std::optional<std::string> text = arguments.Value("--interval")) {
        options.mode = CaptureMode::kTimed;
        options.interval = ParseSeconds(*text, 0, kMaxInterval);
        if (!options.interval) {
            err << "velmora-cli capture: --interval takes seconds, 0..3600\n";
            return std::nullopt;
        }
    }
    if (const std::optional<std::string> text = arguments.Value("--seconds")) {
        options.seconds = ParseSeconds(*text, 0, 86400);
        if (!options.seconds || *options.seconds <= 0) {
            err << "velmora-cli capture: --seconds takes more than 0 and at most 86400\n";
            return std::nullopt;
        }
        // Only the continuous modes run for a while.
        if (options.mode == CaptureMode::kNow) {
            err << "velmora-cli capture: --seconds goes with --smart or --interval\n";
            return std::nullopt;
        }
    }
    return options;
}

// One run of the capture command: captures go through the capture queue
// (the work on its thread, names and results on this one), requested now,
// by the timed mode's ticks or by the smart mode's inspect worker.
class CCaptureRun {
public:
    CCaptureRun(CCommandStation& session, CommandContext& context)
        : m_session(session),
          m_context(context),
          m_source(session.Camera(), CropRectangle(session.Settings().run)),
          m_prompts(context.err),
          m_queue(
              session.Settings().run,
              [this] {
                  CameraSet cameras;
                  cameras.document = &m_source;
                  return cameras;
              },
              m_prompts, m_outputs, [this](std::function<void()> task) { m_loop.Post(task); },
              [this](CaptureKind, const CaptureOutcome& outcome) { OnFinished(outcome); }) {}

    // Takes `count` pictures one after another, each of a newer frame.
    void RunNow(int count) {
        for (int shot = 0; shot < count && !m_loop.Quitting(); ++shot) {
            if (shot > 0) m_session.Camera().WaitForFrames(1, 5000);
            if (CameraGone()) break;
            Request();
            m_loop.Drain([this] { return m_queue.Busy(); });
        }
    }

    // The continuous modes until `count` pictures were asked for, `seconds`
    // have passed, or the operator stops the command.
    void RunContinuous(ShootMode mode, float interval, std::optional<int> count,
                       std::optional<double> seconds) {
        m_limit = count;
        CCaptureDevice& camera = m_session.Camera();
        CContinuousShoot shoot(
            interval, true, [&camera] { return camera.GetCurrentFrame(); },
            [this](const ShootNotice& notice) {
                m_loop.Post([this, notice] { OnNotice(notice); });
            });
        shoot.SetDetectorParams(DetectorParamsOf(m_session.Run()));
        m_shoot = &shoot;
        ShowStatus(shoot.Start(mode, shoot.Interval()));

        using Clock = COwnerLoop::Clock;
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = seconds ? start + std::chrono::duration_cast<Clock::duration>(
                                                            std::chrono::duration<double>(*seconds))
                                              : Clock::time_point::max();
        Clock::time_point tick = start + std::chrono::seconds(1);
        while (!m_loop.Quitting() && Clock::now() < end && !CameraGone()) {
            // The smart mode wakes up now and then to see whether the camera
            // is still there.
            m_loop.RunUntil(mode == ShootMode::kTimed
                                ? std::min(tick, end)
                                : std::min(end, Clock::now() + std::chrono::milliseconds(250)));
            if (mode == ShootMode::kTimed && Clock::now() >= tick && !m_loop.Quitting()) {
                OnNotice(shoot.Tick());
                // Like a window's timer: a tick held up by a capture's last
                // step is late, and the ones it missed are not made up.
                for (const Clock::time_point now = Clock::now(); tick <= now;) {
                    tick += std::chrono::seconds(1);
                }
            }
        }
        shoot.Stop();
        m_shoot = nullptr;
        // Notices the worker posted before it stopped, and captures under way.
        m_loop.Drain([this] { return m_queue.Busy(); });
    }

    int Status() const { return m_status; }

private:
    static std::optional<IntRect> CropRectangle(const SystemSettings& run) {
        if (run.cutPageType != CropMode::kCustomRect) return std::nullopt;
        return run.documentRect;
    }

    // True once the camera went away; says so once. Captures already asked
    // for still finish on the last frame, so no page is lost.
    bool CameraGone() {
        if (!m_session.CameraLost()) return false;
        if (!m_lostReported) {
            m_lostReported = true;
            m_context.err << "velmora-cli capture: " << kCameraLostMessage << "\n";
            m_status = 1;
        }
        return true;
    }

    void Request() {
        ++m_requested;
        m_queue.Submit(CaptureKind::kCapture);
    }

    void OnNotice(const ShootNotice& notice) {
        if (m_shoot == nullptr) return;  // posted just before the stop
        ShowStatus(notice.labels);
        if (!notice.takePicture) return;
        if (!m_limit || m_requested < *m_limit) Request();
        if (m_limit && m_requested >= *m_limit) m_loop.Quit();
    }

    // The status line as the dialog would show it, when it changes.
    void ShowStatus(const ShootLabels& labels) {
        const std::string text = labels.StatusText();
        if (text == m_lastStatus) return;
        m_lastStatus = text;
        m_context.err << "velmora-cli capture: " << text << "\n";
    }

    void OnFinished(const CaptureOutcome& outcome) {
        ++m_finished;
        for (const std::string& path : outcome.outputPaths) m_context.out << path << "\n";
        m_context.out.flush();
        for (const std::string& failure : outcome.failures) {
            m_context.err << "velmora-cli capture: a page could not be written: " << failure
                          << "\n";
        }
        if (outcome.indexRaised && !m_session.StoreRunningNumber()) {
            m_context.err << "velmora-cli capture: cannot store the running number (IMAGE/INDEX)\n";
            m_status = 1;
        }
        const SystemSettings& run = m_session.Settings().run;
        if (outcome.pageCount == 0) {
            m_context.err << "velmora-cli capture: capture " << m_finished << " gave no page\n";
            m_status = 1;
        } else if (outcome.pageCount > outcome.savedPaths.size()) {
            m_context.err << "velmora-cli capture: "
                          << (outcome.pageCount - outcome.savedPaths.size())
                          << " page(s) could not be written under " << run.currentFolder << "\n";
            m_status = 1;
        }
    }

    CCommandStation& m_session;
    CommandContext& m_context;
    CCameraFrameSource m_source;
    CCameraPrompts m_prompts;
    ICaptureOutputs m_outputs;
    COwnerLoop m_loop;
    CCaptureQueue m_queue;

    CContinuousShoot* m_shoot = nullptr;
    std::optional<int> m_limit;
    int m_requested = 0;
    int m_finished = 0;
    int m_status = 0;
    bool m_lostReported = false;
    std::string m_lastStatus;
};

}  // namespace

int RunCapture(CommandContext& context) {
    int status = 0;
    std::optional<CommandSetup> setup = SetUpCommand(
        context, "capture",
        CameraOptionSpecs({{"--smart", OptionKind::kFlag},
                           {"--count", OptionKind::kValue},
                           {"--interval", OptionKind::kValue},
                           {"--seconds", OptionKind::kValue}}),
        // The modes and limits are checked here, before the settings file
        // is read or created and before any camera starts.
        [&context](const CArguments& a) {
            return a.Operands().empty() && ReadCaptureOptions(a, context.err).has_value();
        },
        SettingsUse::kStored, status);
    if (!setup) return status;
    const std::optional<CaptureOptions> options = ReadCaptureOptions(setup->arguments, context.err);

    std::unique_ptr<CCommandStation> session = OpenCommandStation(
        TakeCameraOptions(setup->arguments), std::move(setup->settings), "capture", context.err);
    if (!session) return 1;
    const SystemSettings& run = session->Run();
    if (run.merge || run.pdfOrTif != DocumentMode::kNone) {
        context.err << "velmora-cli capture: merge and document modes collect pages in the desktop "
                       "program; switch them off for the command line\n";
        return 2;
    }

    {
        // Ctrl-C ends the continuous modes as their stop button does.
        InterruptGuard interrupts;
        CCaptureRun capture(*session, context);
        switch (options->mode) {
            case CaptureMode::kNow:
                capture.RunNow(options->count.value_or(1));
                break;
            case CaptureMode::kTimed:
                capture.RunContinuous(ShootMode::kTimed, static_cast<float>(*options->interval),
                                      options->count, options->seconds);
                break;
            case CaptureMode::kSmart:
                capture.RunContinuous(ShootMode::kSmart, 0.0f, options->count, options->seconds);
                break;
        }
        status = capture.Status();
    }
    session->StopCamera();
    if (!session->SaveSettings()) {
        context.err << "velmora-cli capture: cannot write the settings file\n";
        status = 1;
    }
    return status;
}

}  // namespace velmora::cli
