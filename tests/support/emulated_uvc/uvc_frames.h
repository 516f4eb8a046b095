#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::emulated {

// One frame as the camera sends it over the wire.
using FramePayload = std::shared_ptr<const std::vector<uint8_t>>;

// The scene picture in the formats the camera streams, made once per size
// and kept: the camera's own cost per frame is then one copy.
class CSceneFrames {
public:
    // The scene file; a grey test card when it cannot be read.
    CSceneFrames(std::string scenePath, bool keepHuffmanTables);

    // The scene fitted to the size: YUYV 4:2:2 (BT.601, limited range) or a
    // baseline 4:2:2 JPEG as camera encoders write it.
    FramePayload Frame(uint32_t fourcc, uint32_t width, uint32_t height);

private:
    std::string m_scenePath;
    bool m_keepHuffmanTables;
    struct Entry {
        uint32_t fourcc;
        uint32_t width;
        uint32_t height;
        FramePayload payload;
    };
    std::vector<Entry> m_cache;
};

// The JPEG without its DHT segments: most UVC cameras leave the Huffman
// tables out of MJPEG frames, and decoders use the standard ones.
std::vector<uint8_t> StripHuffmanTables(const std::vector<uint8_t>& jpeg);

}  // namespace velmora::emulated
