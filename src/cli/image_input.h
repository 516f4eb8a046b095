#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora::cli {

// Whether the file at `path` can be read as an image, judged from its
// header before anything is decoded: on failure says why on `err` as
// "velmora-cli COMMAND: 'PATH' REASON" (does not exist, is a folder, is a
// damaged JPEG file, is 30000 x 30000 pixels ... above the limit ...).
bool CheckImageInput(const std::string& path, const char* command, std::ostream& err);

// CheckImageInput for every path; false when any fails (each is reported).
bool CheckImageInputs(const std::vector<std::string>& paths, const char* command,
                      std::ostream& err);

// The image at `path` as a 3-channel frame, as a camera would hand it over.
// On failure says why on `err` (see CheckImageInput; a file whose header
// passes but whose data does not decode "cannot be decoded (damaged or cut
// short)") and returns an empty image.
cv::Mat ReadFrame(const std::string& path, const char* command, std::ostream& err);

// Whether `output` names the same file as one of `inputs` (the same file
// through another path or a link included). When it does, says so on `err`:
// writing it would destroy an input.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     const char* command, std::ostream& err);

}  // namespace velmora::cli
