#pragma once

// The wire format between the station and its cooperating programs. Plain
// C++ with no Qt, so a cooperating program may take this header as it is.
//
// Every program listens on a Unix-domain stream socket in
// $XDG_RUNTIME_DIR: the station on "Velmora", the companion that may own
// the camera on "TavrixServer", the receiver of captured file names on
// "Image". A message is 12 bytes, three unsigned 32-bit little-endian
// integers: message, wParam, lParam. A sent message is answered with one
// signed 32-bit little-endian integer; a posted one gets no answer. The
// newest file's path travels in the POSIX shared memory block
// "/TavrixImageDataMap" (256 bytes, created by the receiver): UTF-8,
// zero-terminated, cut at 255 bytes but never inside a character.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::handoff {

inline constexpr char kStationSocket[] = "Velmora";
inline constexpr char kCompanionSocket[] = "TavrixServer";
inline constexpr char kReceiverSocket[] = "Image";
inline constexpr char kSharedBlockName[] = "/TavrixImageDataMap";
inline constexpr std::size_t kSharedBlockSize = 256;

// Sent to the station: publish the newest file's path.
inline constexpr std::uint32_t kPublishRequest = 0x500;
// Posted to the receiver: the shared block holds a new path.
inline constexpr std::uint32_t kPathNotice = 0x501;
// Sent to the companion at start: may the station open the camera?
inline constexpr std::uint32_t kCameraCheck = 1109;
// The companion's "yes"; any other answer means the camera is in use.
inline constexpr std::int32_t kCameraFree = 51;

// Answers to kPublishRequest.
inline constexpr std::int32_t kPublished = 0;
inline constexpr std::int32_t kNoSharedBlock = 2;

inline constexpr std::size_t kMessageSize = 12;
inline constexpr std::size_t kAnswerSize = 4;

struct Message {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    bool operator==(const Message&) const = default;
};

inline void PutUint32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t GetUint32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

inline std::array<std::uint8_t, kMessageSize> EncodeMessage(const Message& message) {
    std::array<std::uint8_t, kMessageSize> bytes{};
    PutUint32(bytes.data(), message.message);
    PutUint32(bytes.data() + 4, message.wParam);
    PutUint32(bytes.data() + 8, message.lParam);
    return bytes;
}

inline Message DecodeMessage(const std::uint8_t* bytes) {
    return {GetUint32(bytes), GetUint32(bytes + 4), GetUint32(bytes + 8)};
}

inline std::array<std::uint8_t, kAnswerSize> EncodeAnswer(std::int32_t answer) {
    std::array<std::uint8_t, kAnswerSize> bytes{};
    PutUint32(bytes.data(), static_cast<std::uint32_t>(answer));
    return bytes;
}

inline std::int32_t DecodeAnswer(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(GetUint32(bytes));
}

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a UTF-8 character (a cut never leaves a lone lead or continuation
// byte behind).
inline std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Back up over continuation bytes (10xxxxxx) to the start of the
    // character that would be cut; a character has at most three of them,
    // so bytes that are not UTF-8 are cut where the limit falls.
    std::size_t end = maxBytes;
    while (end > 0 && maxBytes - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = maxBytes;
    return text.substr(0, end);
}

}  // namespace velmora::handoff
