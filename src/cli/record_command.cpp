/*
 * Records camera video for a fixed time into an AVI file. The steps run in order. First the
 * arguments are checked: --seconds must be above 0 and at most 86400, and a --name is checked as a
 * free name. Then the command station is opened, the output name is derived, and a temporary file
 * is reserved. Recording is prepared and started on that temporary path, then polled until the
 * deadline passes or the camera is lost. After that, recording stops, the file is committed to its
 * final name, and the settings are saved. The exit status is 0 only when frames were written and
 * the camera stayed present.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

#include "base/atomic_file.h"

#include "cli/camera_options.h"
#include "cli/command_setup.h"
#include "cli/commands.h"
#include "output/naming.h"

namespace velmora::cli {

int RunRecord(CommandContext& context) {
    int status = 0;
    std::optional<CommandSetup> setup = SetUpCommand(
        context, "record",
        CameraOptionSpecs({{"--seconds", OptionKind::kValue},
                           {"--encoder", OptionKind::kValue},
                           {"--name", OptionKind::kValue}}),
        [](const CArguments& a) { return a.Operands().empty() && a.Has("--seconds"); },
        SettingsUse::kStored, status);
    if (!setup) return status;
    const std::optional<double> seconds =
        ParseSeconds(setup->arguments.Value("--seconds").value_or(""), 0, 86400);
    // Zero passes the range given to ParseSeconds but is refused here, since a recording needs
    // some length.
    if (!seconds || *seconds <= 0) {
        context.err
            << "velmora-cli record: --seconds takes seconds, more than 0 and at most 86400\n";
        return 2;
    }
    const std::string encoder =
        setup->arguments.Value("--encoder").value_or(CRecorder::kDefaultEncoder);
    const std::optional<std::string> freeName = setup->arguments.Value("--name");
    if (freeName && !CheckFreeName(*freeName, "record", context.err)) return 2;

    // The settings move into the session; from here on they are read only through session->Run().
    std::unique_ptr<CCommandStation> session = OpenCommandStation(
        TakeCameraOptions(setup->arguments), std::move(setup->settings), "record", context.err);
    if (!session) return 1;
    const SystemSettings& run = session->Run();
    // Index 0 is passed, and the callback supplies --name, which is nullopt when none was given.
    const std::string base = MakeOutputName(run, 0, [&freeName] { return freeName; });
    if (base.empty()) {
        context.err
            << "velmora-cli record: no output name (give --name with the free-name scheme)\n";
        return 1;
    }
    // A new recording, like a capture, never replaces a file. It is written
    // under a hidden temporary name and takes the first free name of
    // BASE.avi only when it is closed, so a recording killed half-way never
    // lies under a final name as a file no player can open.
    AtomicFile file(base + ".avi", NameClash::kNextFreeName);
    if (file.TempPath().empty()) {
        context.err << "velmora-cli record: cannot create " << base
                    << ".avi: " << std::strerror(file.Error()) << "\n";
        return 1;
    }
    CCaptureDevice& camera = session->Camera();
    const RecordPrepareStatus prepared =
        camera.PrepareRecording(0, run.docVid, run.docPid, file.TempPath(), -1, encoder);
    if (prepared != RecordPrepareStatus::kPrepared) {
        context.err << "velmora-cli record: cannot prepare the recording (status "
                    << static_cast<int>(prepared) << ")\n";
        // From here on, every early return leaves the AtomicFile uncommitted, and its destruction
        // removes the temporary file.
        return 1;
    }
    if (!camera.StartRecording()) {
        camera.StopRecording();
        context.err << "velmora-cli record: the recording did not start\n";
        return 1;
    }
    // The recording ends early when the camera goes away; what it wrote stays.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(*seconds));
    while (std::chrono::steady_clock::now() < end && !session->CameraLost()) {
        // Each sleep lasts 100 ms or whatever time remains, whichever is less. So a lost camera is
        // noticed within about 100 ms, and the deadline is not overshot: 250 ms left gives sleeps
        // of 100, 100 and 50.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - std::chrono::steady_clock::now(), std::chrono::milliseconds(100)));
    }
    const bool lost = session->CameraLost();
    if (lost) context.err << "velmora-cli record: " << kCameraLostMessage << "\n";
    camera.StopRecording();
    // The frame count is read before Teardown.
    const int64_t frames = camera.RecordedFrames();
    camera.Teardown();
    if (!file.Commit()) {
        context.err << "velmora-cli record: cannot put the recording in place as " << base
                    << ".avi: " << std::strerror(file.Error()) << "\n";
        return 1;
    }
    // FinalPath is the name the commit actually took, which can differ from BASE.avi when that
    // name was already in use.
    context.out << file.FinalPath() << "\n";
    context.err << "velmora-cli record: " << frames << " frames of " << camera.GetSize().width
                << "x" << camera.GetSize().height << "\n";
    // The settings are saved only once the recording is in place; a failure here returns 1 even
    // though the file is kept.
    if (!session->SaveSettings()) {
        context.err << "velmora-cli record: cannot write the settings file\n";
        return 1;
    }
    // A recording that was cut short or is empty stays on disk but still gives status 1.
    return frames > 0 && !lost ? 0 : 1;
}

}  // namespace velmora::cli
