/*
 * Adds the camera options to a command's option list, reads them back from the parsed arguments,
 * and opens a command station from them.
 */
#include "cli/camera_options.h"

#include "camera/camera_startup.h"

namespace velmora::cli {

std::vector<OptionSpec> CameraOptionSpecs(std::vector<OptionSpec> own) {
    // The command's own option specs come first; the two camera options are appended after them.
    own.push_back({"--virtual-camera", OptionKind::kOptionalValue});
    own.push_back({"--profile", OptionKind::kValue});
    return own;
}

CameraOptions TakeCameraOptions(const CArguments& arguments) {
    CameraOptions options;
    options.virtualSource = arguments.Value("--virtual-camera");
    // Without --profile the path stays empty, and OpenCommandStation substitutes
    // DefaultProfilePath.
    options.profilePath = arguments.Value("--profile").value_or("");
    return options;
}

std::unique_ptr<CCommandStation> OpenCommandStation(const CameraOptions& options,
                                                    CommandSettings settings,
                                                    const std::string& command, std::ostream& err) {
    // The virtual camera is added before the station opens, so that Open can see it.
    if (options.virtualSource) AddVirtualCamera(*options.virtualSource);
    const std::string profilePath =
        options.profilePath.empty() ? DefaultProfilePath() : options.profilePath;
    CCommandStation::Opened opened = CCommandStation::Open(
        profilePath, std::move(settings),
        [&err, &command](SystemSettings& run) { return PrepareOutputFolder(run, command, err); },
        [&err, command](const std::string& m) {
            err << "velmora-cli " << command << ": " << m << "\n";
        });
    // A profile failure names the profile path. A kPrepare failure gets no line here, because the
    // preparing callback was handed err itself.
    if (opened.failure == CCommandStation::Failure::kProfile) {
        err << "velmora-cli " << command << ": the OEM profile '" << profilePath << "' "
            << opened.why << "\n";
    } else if (!opened.station && opened.failure != CCommandStation::Failure::kPrepare) {
        err << "velmora-cli " << command << ": " << opened.why << "\n";
    }
    // The station is null whenever opening failed.
    return std::move(opened.station);
}

}  // namespace velmora::cli
