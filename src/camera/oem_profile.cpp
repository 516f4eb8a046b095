#include "camera/oem_profile.h"

#include <cstring>
#include <optional>

#include "base/file_reader.h"

namespace velmora {

namespace {

// Owner and second text are limited in the profile's own layout; a longer
// text is cut rather than refused.
constexpr size_t kMaxOwnerText = 255;

// One running position through the file. Every read checks the remaining
// length first, so a hostile length can neither read past the end nor make
// us allocate more than the file itself holds.
class CProfileReader {
public:
    explicit CProfileReader(std::string_view bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    size_t Remaining() const { return m_bytes.size() - m_pos; }

    std::optional<int32_t> ReadInt32() {
        if (Remaining() < 4) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos);
        uint32_t value =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_pos += 4;
        return static_cast<int32_t>(value);
    }

    std::optional<std::string> ReadScrambledText() {
        std::optional<int32_t> length = ReadInt32();
        if (!length || *length < 0) return std::nullopt;
        const size_t n = static_cast<size_t>(*length);
        // Two int32 arrays of n values must fit in what is left.
        if (n > Remaining() / 8) return std::nullopt;
        const char* a = m_bytes.data() + m_pos;
        const char* b = a + n * 4;
        std::string text(n, '\0');
        for (size_t i = 0; i < n; ++i) {
            int32_t ai = 0;
            int32_t bi = 0;
            std::memcpy(&ai, a + i * 4, 4);
            std::memcpy(&bi, b + i * 4, 4);
            // Wrapping subtraction: the character is the low byte either way.
            text[i] = static_cast<char>(static_cast<uint32_t>(bi) - static_cast<uint32_t>(ai));
        }
        m_pos += n * 8;
        // A text is terminated at its first zero byte, as it was on display.
        text.resize(std::strlen(text.c_str()));
        return text;
    }

    // Height, width and padded bottom-up rows of 24-bit pixels. A height of 0
    // with allowEmpty means "no image" and occupies only the height field.
    std::optional<cv::Mat> ReadImage(bool allowEmpty) {
        std::optional<int32_t> height = ReadInt32();
        if (!height || *height < 0) return std::nullopt;
        if (*height == 0 && allowEmpty) return cv::Mat();
        std::optional<int32_t> width = ReadInt32();
        if (!width || *width < 0) return std::nullopt;
        const uint64_t rowBytes = (static_cast<uint64_t>(*width) * 3 + 3) / 4 * 4;
        const uint64_t total = rowBytes * static_cast<uint64_t>(*height);
        if (total > Remaining()) return std::nullopt;
        cv::Mat image;
        if (*height > 0 && *width > 0) {
            image.create(*height, *width, CV_8UC3);
            for (int y = 0; y < *height; ++y) {
                // Rows are stored bottom-up, as in a bitmap.
                const char* row =
                    m_bytes.data() + m_pos + rowBytes * static_cast<uint64_t>(*height - 1 - y);
                std::memcpy(image.ptr(y), row, static_cast<size_t>(*width) * 3);
            }
        }
        m_pos += static_cast<size_t>(total);
        return image;
    }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

}  // namespace

std::vector<std::string> SplitDeviceTable(const std::string& text) {
    std::vector<std::string> entries;
    if (text.empty()) return entries;
    size_t start = 0;
    while (true) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) {
            entries.push_back(text.substr(start));
            break;
        }
        entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

void COemProfile::Clear() { *this = COemProfile(); }

int COemProfile::LoadProfile(const std::string& path, std::string* why) {
    if (path.empty()) {
        if (why != nullptr) *why = "is no file name";
        return -1;
    }
    const std::optional<std::string> bytes = ReadRegularFile(path, kMaxProfileBytes, why);
    if (!bytes) return -1;
    return LoadProfileBytes(*bytes);
}

int COemProfile::LoadProfileBytes(std::string_view bytes) {
    Clear();
    CProfileReader reader(bytes);
    // Each field is read only when the ones before it were whole; a damaged
    // field ends the reading there and keeps what was read so far.
    std::optional<cv::Mat> first = reader.ReadImage(false);
    if (!first) return 0;
    m_firstImage = *first;
    std::optional<std::string> title = reader.ReadScrambledText();
    if (!title) return 0;
    m_title = *title;
    std::optional<cv::Mat> splash = reader.ReadImage(true);
    if (!splash) return 0;
    m_splashImage = *splash;
    std::optional<std::string> table = reader.ReadScrambledText();
    if (!table) return 0;
    m_deviceTable = SplitDeviceTable(*table);

    if (reader.AtEnd()) return 0;
    if (reader.Remaining() < 4) return 0;
    std::optional<int32_t> flags = reader.ReadInt32();
    const uint32_t flagBytes = static_cast<uint32_t>(*flags);
    m_showOwnerLine = (flagBytes & 0xFF) != ((flagBytes >> 8) & 0xFF);

    if (reader.AtEnd()) return 0;
    std::optional<std::string> reserved = reader.ReadScrambledText();
    if (!reserved) return 0;
    m_reservedText = *reserved;
    if (reader.AtEnd()) return 0;
    std::optional<std::string> owner = reader.ReadScrambledText();
    if (!owner) return 0;
    m_ownerText = owner->substr(0, kMaxOwnerText);
    if (reader.AtEnd()) return 0;
    std::optional<std::string> second = reader.ReadScrambledText();
    if (!second) return 0;
    m_secondText = second->substr(0, kMaxOwnerText);
    return 0;
}

}  // namespace velmora
