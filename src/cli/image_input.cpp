/*
 * Checks image files by their headers before any decoding and reports each failure on `err` as
 * "velmora-cli COMMAND: 'PATH' ...", so every command words its input errors the same way.
 * ReadFrame decodes only after the header check passes. OutputIsAnInput is called before anything
 * is written.
 */
#include "cli/image_input.h"

#include <filesystem>

#include "output/image_file.h"
#include "output/image_probe.h"

namespace velmora::cli {

bool CheckImageInput(const std::string& path, const char* command, std::ostream& err) {
    const ImageFileInfo info = ProbeImageFile(path);
    if (info.problem == ImageFileProblem::kNone) return true;
    err << "velmora-cli " << command << ": '" << path << "' " << DescribeImageProblem(info) << "\n";
    return false;
}

bool CheckImageInputs(const std::vector<std::string>& paths, const char* command,
                      std::ostream& err) {
    bool all = true;
    // The check comes before `&& all` so every path is probed and reported even after one has
    // failed; swapped, the first failure would hide the rest.
    for (const std::string& path : paths) all = CheckImageInput(path, command, err) && all;
    return all;
}

cv::Mat ReadFrame(const std::string& path, const char* command, std::ostream& err) {
    if (!CheckImageInput(path, command, err)) return {};
    cv::Mat frame = ReadImageFile(path, ImageReadMode::kColor);
    if (frame.empty()) {
        const std::string problem = LastImageReadProblem();
        err << "velmora-cli " << command << ": '" << path << "' cannot be decoded ("
            << (problem.empty() ? "damaged, cut short, or of a format nothing here reads"
                                : "damaged or cut short: " + problem)
            << ")\n";
    }
    return frame;
}

bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     const char* command, std::ostream& err) {
    for (const std::string& input : inputs) {
        std::error_code error;
        // The error_code overload does not throw; an output that does not exist yet sets `error`
        // and gives false, so it counts as a different file.
        if (std::filesystem::equivalent(output, input, error)) {
            err << "velmora-cli " << command << ": the output '" << output << "' is the input '"
                << input << "'; refusing to overwrite it\n";
            return true;
        }
    }
    return false;
}

}  // namespace velmora::cli
