/*
 * Sends camera-layer diagnostics to one replaceable sink, or to standard error when none is set.
 * The mutex stays held while the sink runs, so lines never interleave. A sink must therefore not
 * call LogCamera or SetCameraLogSink.
 */
#include "camera/camera_log.h"

#include <cstring>
#include <iostream>
#include <mutex>

namespace velmora {

namespace {
// Guards g_sink and serialises the lines written through it.
std::mutex g_logMutex;
CameraLogSink g_sink;
}  // namespace

void SetCameraLogSink(CameraLogSink sink) {
    std::lock_guard lock(g_logMutex);
    g_sink = std::move(sink);
}

void LogCamera(const std::string& line) {
    std::lock_guard lock(g_logMutex);
    if (g_sink) {
        g_sink(line);
    } else {
        std::cerr << "camera: " << line << "\n";
    }
}

void LogCameraErrno(const std::string& what, int errorNumber) {
    LogCamera(what + ": " + std::strerror(errorNumber) + " (errno " + std::to_string(errorNumber) + ")");
}

}  // namespace velmora
