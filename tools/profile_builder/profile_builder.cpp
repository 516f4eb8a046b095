// Builds the OEM profile data.dat from its readable description.
//
//   velmora_profile_builder DESCRIPTION OUTPUT
//
// The description has one "key = value" per line; "#" starts a comment.
//   title = TEXT            window title (empty keeps the built-in caption)
//   logo = WxH #RRGGBB      logo filled with one colour, or a picture file
//   splash = ...            as logo; empty or absent means no splash picture
//   device = 16 HEX DIGITS  one camera pair per line, in the order tried
//   owner_line = yes|no     show the owner text under the preview
//   reserved = TEXT, owner = TEXT, second = TEXT
// Picture paths are relative to the description's folder. The output is
// deterministic: the scrambling keys come from a fixed-seed generator.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(blanks);
    return text.substr(begin, end - begin + 1);
}

class CProfileWriter {
public:
    void Int32(int32_t value) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    void ScrambledText(const std::string& text) {
        Int32(static_cast<int32_t>(text.size()));
        std::vector<int32_t> keys;
        for (size_t i = 0; i < text.size(); ++i) keys.push_back(NextKey());
        for (int32_t key : keys) Int32(key);
        for (size_t i = 0; i < text.size(); ++i) {
            Int32(keys[i] + static_cast<unsigned char>(text[i]));
        }
    }

    // Bottom-up rows of 24-bit pixels padded to four bytes; an empty picture
    // is written as height 0 when allowEmpty, else as 0 x 0.
    void Image(const cv::Mat& image, bool allowEmpty) {
        if (image.empty()) {
            Int32(0);
            if (!allowEmpty) Int32(0);
            return;
        }
        Int32(image.rows);
        Int32(image.cols);
        const size_t rowBytes = (static_cast<size_t>(image.cols) * 3 + 3) / 4 * 4;
        for (int y = image.rows - 1; y >= 0; --y) {
            std::string row(rowBytes, '\0');
            std::copy(image.ptr<char>(y), image.ptr<char>(y) + image.cols * 3, row.begin());
            m_bytes += row;
        }
    }

    void Raw(const std::string& bytes) { m_bytes += bytes; }
    const std::string& Bytes() const { return m_bytes; }

private:
    int32_t NextKey() {
        // Small keys keep B = A + byte far from overflow.
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<int32_t>((m_state >> 8) & 0xFFFFF);
    }

    std::string m_bytes;
    uint32_t m_state = 20240611u;
};

bool LoadPicture(const std::string& value, const std::filesystem::path& folder, cv::Mat& out) {
    if (value.empty()) {
        out = cv::Mat();
        return true;
    }
    int width = 0;
    int height = 0;
    unsigned int rgb = 0;
    if (std::sscanf(value.c_str(), "%dx%d #%6x", &width, &height, &rgb) == 3) {
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
        out = cv::Mat(height, width, CV_8UC3,
                      cv::Scalar(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
        return true;
    }
    out = cv::imread((folder / value).string(), cv::IMREAD_COLOR);
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: velmora_profile_builder DESCRIPTION OUTPUT\n";
        return 2;
    }
    std::ifstream description(argv[1]);
    if (!description) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::map<std::string, std::string> values;
    std::vector<std::string> devices;
    std::string line;
    int lineNumber = 0;
    while (std::getline(description, line)) {
        ++lineNumber;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        size_t equals = text.find('=');
        if (equals == std::string::npos) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected key = value\n";
            return 1;
        }
        std::string key = Trim(text.substr(0, equals));
        std::string value = Trim(text.substr(equals + 1));
        if (key == "device") {
            bool hex = value.size() == 16 &&
                       value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (!hex) {
                std::cerr << argv[1] << ":" << lineNumber << ": a device is 16 hex digits\n";
                return 1;
            }
            devices.push_back(value);
        } else if (key == "title" || key == "logo" || key == "splash" || key == "owner_line" ||
                   key == "reserved" || key == "owner" || key == "second") {
            values[key] = value;
        } else {
            std::cerr << argv[1] << ":" << lineNumber << ": unknown key " << key << "\n";
            return 1;
        }
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
    cv::Mat logo;
    cv::Mat splash;
    if (!LoadPicture(values["logo"], folder, logo) ||
        !LoadPicture(values["splash"], folder, splash)) {
        std::cerr << "cannot read a picture named in " << argv[1] << "\n";
        return 1;
    }
    if (values["owner"].size() > 255 || values["second"].size() > 255) {
        std::cerr << "owner and second texts hold at most 255 bytes\n";
        return 1;
    }
    std::string table;
    for (size_t i = 0; i < devices.size(); ++i) table += (i ? ";" : "") + devices[i];

    CProfileWriter writer;
    writer.Image(logo, false);
    writer.ScrambledText(values["title"]);
    writer.Image(splash, true);
    writer.ScrambledText(table);
    const bool ownerLine = values["owner_line"] == "yes";
    // Two flag bytes (the owner line shows when they differ) and two of padding.
    writer.Raw(std::string{ownerLine ? '\1' : '\0', '\0', '\0', '\0'});
    writer.ScrambledText(values["reserved"]);
    writer.ScrambledText(values["owner"]);
    writer.ScrambledText(values["second"]);

    const std::string output = argv[2];
    const std::string temporary = output + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(writer.Bytes().data(), static_cast<std::streamsize>(writer.Bytes().size()));
        if (!file) {
            std::cerr << "cannot write " << temporary << "\n";
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::cerr << "cannot write " << output << ": " << error.message() << "\n";
        return 1;
    }
    return 0;
}
