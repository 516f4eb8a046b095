/*
 * Builds the model of the emulated document camera. It parses the option text into UvcOptions,
 * builds the format and control tables of a USB 2.0 document camera, and picks the offered size
 * and frame rate nearest to a request. The tables are rebuilt on each call and returned by value.
 * NearestFrameSize and NearestFrameRate return entries of the tables passed to them.
 */
#include "uvc_model.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace velmora::emulated {

namespace {

// Accepts only a whole decimal number from 0 to 1000000. The empty check is needed because strtol
// leaves end at the start of an empty string, where *end is already '\0'. "12x" fails on its
// trailing character and "-1" on the range.
bool ParseCount(const std::string& text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 1000000) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

// Items are split on commas and empty ones are skipped, so "held,,stats," parses. An item without
// '=' has the value "", flag keys ignore any value, and a key given twice keeps its last value.
// The first bad item ends parsing and is named in *error.
std::optional<UvcOptions> ParseUvcOptions(const std::string& text, std::string* error) {
    UvcOptions options;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        bool ok = true;
        if (key == "vid") {
            options.vid = value;
        } else if (key == "pid") {
            options.pid = value;
        } else if (key == "name") {
            options.name = value;
        } else if (key == "node") {
            ok = ParseCount(value, options.node);
        } else if (key == "scene") {
            options.scene = value;
        } else if (key == "mjpeg-only") {
            options.mjpegOnly = true;
        } else if (key == "keep-dht") {
            options.keepDht = true;
        } else if (key == "busy-open") {
            options.busyOpen = true;
        } else if (key == "held") {
            options.held = true;
        } else if (key == "unplug-after") {
            // Zero is refused for both fault counters: "unplug-after=0" fails, while leaving the
            // key out keeps the default 0.
            ok = ParseCount(value, options.unplugAfter) && options.unplugAfter > 0;
        } else if (key == "torn-every") {
            ok = ParseCount(value, options.tornEvery) && options.tornEvery > 0;
        } else if (key == "ignore-size") {
            options.ignoreSize = true;
        } else if (key == "stats") {
            options.stats = true;
        } else {
            ok = false;
        }
        if (!ok) {
            if (error) *error = "bad option '" + item + "'";
            return std::nullopt;
        }
    }
    // This is checked after all items, so the defaults pass and an empty "vid=" fails here rather
    // than in the loop.
    if (options.vid.size() != 4 || options.pid.size() != 4) {
        if (error) *error = "vid and pid are four hex digits";
        return std::nullopt;
    }
    return options;
}

std::vector<UvcFormat> DocumentCameraFormats(bool mjpegOnly) {
    // Frame rates a camera on a USB 2.0 high-speed link offers: MJPEG is
    // limited by the sensor, YUYV by the isochronous bandwidth (about
    // 24 MB/s, so 2592 x 1944 x 2 bytes runs at 2 fps).
    std::vector<UvcFormat> formats;
    // MJPEG is pushed first, so it always heads the list, and each size keeps its rates fastest
    // first.
    formats.push_back({V4L2_PIX_FMT_MJPEG,
                       "Motion-JPEG",
                       true,
                       {{2592, 1944, {15, 10, 5}},
                        {2048, 1536, {15, 10, 5}},
                        {1600, 1200, {15, 10, 5}},
                        {1280, 960, {15, 10, 5}},
                        {640, 480, {30, 15, 10, 5}}}});
    if (!mjpegOnly) {
        // These rates stay within the bus budget. 1280 x 960 x 2 is 2457600 bytes a frame, so 8
        // fps is about 19.7 MB/s, and 1600 x 1200 at 5 fps is about 19.2 MB/s.
        formats.push_back({V4L2_PIX_FMT_YUYV,
                           "YUYV 4:2:2",
                           false,
                           {{2592, 1944, {2, 1}},
                            {2048, 1536, {3, 1}},
                            {1600, 1200, {5, 3, 1}},
                            {1280, 960, {8, 5, 1}},
                            {640, 480, {30, 15, 10, 5}}}});
    }
    return formats;
}

std::vector<UvcControl> DocumentCameraControls() {
    // Ranges and names as uvcvideo reports a typical document camera. The
    // exposure mode is a menu whose only supported entries are 1 (manual)
    // and 3 (aperture priority); exposure time counts 100 us units; the
    // focus moves in steps of 5.
    std::vector<UvcControl> controls;
    controls.push_back(
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0, {}, 0});
    controls.push_back(
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 64, 1, 32, {}, 32});
    controls.push_back({V4L2_CID_POWER_LINE_FREQUENCY,
                        V4L2_CTRL_TYPE_MENU,
                        "Power Line Frequency",
                        0,
                        2,
                        1,
                        1,
                        {"Disabled", "50 Hz", "60 Hz"},
                        1});
    // Menu indices 0 and 2 have empty names, so only 1 and 3 are offered; the default and value 3
    // start in aperture priority.
    controls.push_back({V4L2_CID_EXPOSURE_AUTO,
                        V4L2_CTRL_TYPE_MENU,
                        "Auto Exposure",
                        1,
                        3,
                        1,
                        3,
                        {"", "Manual Mode", "", "Aperture Priority Mode"},
                        3});
    // The default of 156 units of 100 us is 15.6 ms.
    controls.push_back({V4L2_CID_EXPOSURE_ABSOLUTE,
                        V4L2_CTRL_TYPE_INTEGER,
                        "Exposure Time, Absolute",
                        1,
                        5000,
                        1,
                        156,
                        {},
                        156});
    // From 0 to 250 in steps of 5 gives 51 focus positions.
    controls.push_back(
        {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus, Absolute", 0, 250, 5, 0, {}, 0});
    controls.push_back({V4L2_CID_FOCUS_AUTO,
                        V4L2_CTRL_TYPE_BOOLEAN,
                        "Focus, Automatic Continuous",
                        0,
                        1,
                        1,
                        1,
                        {},
                        1});
    return controls;
}

// The distance is the offered area plus the requested area minus twice their clipped overlap. For
// 1920 x 1080, 2048 x 1536 gives 1072128, 1600 x 1200 gives 537600 and 1280 x 960 gives 844800, so
// 1600 x 1200 wins. On ties the earlier size stays, an exact match stops the search, and an empty
// list gives nullptr.
const UvcFrameSize* NearestFrameSize(const UvcFormat& format, uint32_t width, uint32_t height) {
    const UvcFrameSize* best = nullptr;
    uint64_t bestDistance = UINT64_MAX;
    for (const UvcFrameSize& size : format.sizes) {
        const uint64_t common =
            uint64_t{std::min(size.width, width)} * std::min(size.height, height);
        const uint64_t distance =
            uint64_t{size.width} * size.height + uint64_t{width} * height - 2 * common;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &size;
        }
        if (distance == 0) break;
    }
    return best;
}

// The subtraction is done in double, so an unsigned rate below the request does not wrap. For 7
// fps among 8, 5 and 1 the answer is 8. The rate list must not be empty, since front() is read
// first.
uint32_t NearestFrameRate(const UvcFrameSize& size, double framesPerSecond) {
    uint32_t best = size.framesPerSecond.front();
    for (uint32_t rate : size.framesPerSecond) {
        if (std::abs(rate - framesPerSecond) < std::abs(best - framesPerSecond)) best = rate;
    }
    return best;
}

}  // namespace velmora::emulated
