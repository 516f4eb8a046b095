#pragma once

#include <functional>
#include <string>

namespace velmora {

// Diagnostics of the camera layer (failed V4L2 calls with their errno and
// the like). By default they go to standard error; the desktop program
// routes them into its log file.
using CameraLogSink = std::function<void(const std::string& line)>;
void SetCameraLogSink(CameraLogSink sink);
void LogCamera(const std::string& line);
// "<what>: <strerror(errorNumber)> (errno N)".
void LogCameraErrno(const std::string& what, int errorNumber);

}  // namespace velmora
