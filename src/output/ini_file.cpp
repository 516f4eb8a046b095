#include "output/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace velmora {

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Values with blanks at either end, or that look quoted, are written inside
// double quotes so that they read back exactly as written.
std::string EncodeValue(const std::string& value) {
    const bool needsQuotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return needsQuotes ? "\"" + value + "\"" : value;
}

std::string DecodeValue(const std::string& raw) {
    std::string value = Trim(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Cuts a text to at most `limit` characters without splitting a UTF-8
// sequence; a byte that starts no valid sequence counts as one character.
std::string CutToChars(const std::string& text, size_t limit) {
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (chars == limit) return text.substr(0, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        if (i + length > text.size()) length = 1;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        i += length;
        ++chars;
    }
    return text;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool IniFile::EnsureFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream create(path, std::ios::binary | std::ios::app);
    }
    if (!std::filesystem::exists(path, ec)) return false;
    m_path = path;
    Reload();
    return true;
}

void IniFile::Reload() {
    m_lines.reset();
    LoadIfNeeded();
}

void IniFile::LoadIfNeeded() const {
    if (m_lines) return;
    auto lines = std::make_shared<Lines>();
    std::ifstream in(m_path, std::ios::binary);
    std::string text;
    while (in && std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines->push_back(ParseLine(std::move(text)));
    }
    m_lines = std::move(lines);
}

IniFile::Line IniFile::ParseLine(std::string text) {
    Line line;
    const std::string trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        if (close != std::string::npos) {
            line.isHeader = true;
            line.section = Trim(trimmed.substr(1, close - 1));
        }
    } else if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#') {
        const size_t equals = trimmed.find('=');
        if (equals != std::string::npos) {
            line.isKey = true;
            line.key = Trim(trimmed.substr(0, equals));
        }
    }
    line.text = std::move(text);
    return line;
}

long IniFile::FindSection(const std::string& section) const {
    LoadIfNeeded();
    for (size_t i = 0; i < m_lines->size(); ++i) {
        const Line& line = (*m_lines)[i];
        if (line.isHeader && EqualsNoCase(line.section, section)) return static_cast<long>(i);
    }
    return -1;
}

long IniFile::FindKey(const std::string& section, const std::string& key) const {
    const long header = FindSection(section);
    if (header < 0) return -1;
    for (size_t i = static_cast<size_t>(header) + 1; i < m_lines->size(); ++i) {
        const Line& line = (*m_lines)[i];
        if (line.isHeader) break;
        if (line.isKey && EqualsNoCase(line.key, key)) return static_cast<long>(i);
    }
    return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key) const {
    const long index = FindKey(section, key);
    if (index < 0) return "";
    const std::string& text = (*m_lines)[static_cast<size_t>(index)].text;
    return CutToChars(DecodeValue(text.substr(text.find('=') + 1)), kMaxValueChars);
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value, bool overwriteOnly) {
    if (m_path.empty()) return false;
    const long index = FindKey(section, key);
    if (overwriteOnly && index < 0) return true;

    Lines lines = *m_lines;
    if (index >= 0) {
        Line& line = lines[static_cast<size_t>(index)];
        line = ParseLine(line.key + "=" + EncodeValue(value));
    } else {
        const long header = FindSection(section);
        Line entry = ParseLine(key + "=" + EncodeValue(value));
        if (header < 0) {
            // A blank line between sections keeps the file easy to read.
            if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(ParseLine(""));
            lines.push_back(ParseLine("[" + section + "]"));
            lines.push_back(std::move(entry));
        } else {
            // After the section's last non-blank line, before any blank
            // lines that separate it from the next section.
            size_t insertAt = static_cast<size_t>(header) + 1;
            for (size_t i = insertAt; i < lines.size() && !lines[i].isHeader; ++i) {
                if (!Trim(lines[i].text).empty()) insertAt = i + 1;
            }
            lines.insert(lines.begin() + static_cast<long>(insertAt), std::move(entry));
        }
    }
    if (!Persist(lines)) return false;
    m_lines = std::make_shared<const Lines>(std::move(lines));
    return true;
}

bool IniFile::Persist(const Lines& lines) const {
    // Write where a link points, so a linked settings file stays linked.
    std::filesystem::path target = m_path;
    std::error_code ec;
    if (std::filesystem::is_symlink(m_path, ec)) {
        target = std::filesystem::canonical(m_path, ec);
        if (ec) return false;
    }

    mode_t mode = 0644;
    struct stat info{};
    if (::stat(target.c_str(), &info) == 0) {
        // A read-only settings file stays unwritten, as the profile API
        // would leave it, even though replacing it by rename would work.
        if (::access(target.c_str(), W_OK) != 0) return false;
        mode = info.st_mode & 07777;
    }

    std::string text;
    for (const Line& line : lines) {
        text += line.text;
        text += '\n';
    }

    std::string temp = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<size_t>(n);
    }
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace velmora
