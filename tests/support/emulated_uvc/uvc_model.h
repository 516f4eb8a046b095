#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::emulated {

// One frame size of a format with the frame rates the camera offers for it,
// fastest first (UVC lists its frame intervals shortest first).
struct UvcFrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> framesPerSecond;
};

// One format descriptor of the camera's streaming interface.
struct UvcFormat {
    uint32_t fourcc = 0;
    const char* description = "";
    bool compressed = false;
    std::vector<UvcFrameSize> sizes;
};

// One control as uvcvideo maps it onto V4L2.
struct UvcControl {
    uint32_t id = 0;
    uint32_t type = 0;  // V4L2_CTRL_TYPE_*
    const char* name = "";
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    // Menu entries by index; an empty name is an index the camera does not
    // support (uvcvideo skips it: VIDIOC_QUERYMENU answers EINVAL).
    std::vector<std::string> menu;
    int32_t value = 0;
};

// What the camera is told to be and which faults it shows, from the option
// text "key=value,key=value,...":
//   vid=3c4d pid=1a2b name=TEXT node=N scene=FILE
//   mjpeg-only        the camera offers no YUYV at all
//   keep-dht          MJPEG frames carry their Huffman tables (most cameras
//                     leave them out and rely on the standard ones)
//   busy-open         a second open of the node fails with EBUSY
//   held              another program holds the camera: streaming is refused
//                     with EBUSY, as uvcvideo does for a second file handle
//   unplug-after=N    pulled out after N frames: the node and its sysfs entry
//                     go, VIDIOC_DQBUF answers ENODEV
//   torn-every=N      every Nth MJPEG frame is cut short (no end marker)
//   ignore-size       VIDIOC_S_FMT for a size the camera lacks changes nothing
//                     (instead of picking the nearest size)
//   stats             prints the emulation's own CPU time at exit
struct UvcOptions {
    std::string vid = "3c4d";
    std::string pid = "1a2b";
    std::string name = "USB Document Camera";
    int node = 0;
    std::string scene;
    bool mjpegOnly = false;
    bool keepDht = false;
    bool busyOpen = false;
    bool held = false;
    int unplugAfter = 0;
    int tornEvery = 0;
    bool ignoreSize = false;
    bool stats = false;
};

// Parses the option text; nullopt (with the reason in *error) on an unknown
// key or a bad number.
std::optional<UvcOptions> ParseUvcOptions(const std::string& text, std::string* error);

// The formats of a USB 2.0 document camera: MJPEG up to 15 fps at the large
// sizes, YUYV at what the bus carries (about 2 fps at 2592 x 1944).
std::vector<UvcFormat> DocumentCameraFormats(bool mjpegOnly);

// Its controls in id order, at their defaults.
std::vector<UvcControl> DocumentCameraControls();

// uvcvideo's choice for a size the camera lacks: the frame size with the
// smallest area difference after clipping to the request.
const UvcFrameSize* NearestFrameSize(const UvcFormat& format, uint32_t width, uint32_t height);

// The offered frame rate nearest to the request (fastest first on ties).
uint32_t NearestFrameRate(const UvcFrameSize& size, double framesPerSecond);

}  // namespace velmora::emulated
