#include "output/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/atomic_file.h"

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

// A settings file is a few kilobytes of text; anything else given as one
// (a photo, a program) must be refused before it is parsed or written.
constexpr size_t kMaxFileBytes = 8u << 20;
constexpr size_t kMaxLineBytes = 64u << 10;

bool IsTextByte(unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Holds an exclusive lock on the folder of the settings file while it lives,
// so that one read-change-replace is not interleaved with another. Where no
// lock can be had (a folder that cannot be opened), writing goes on without.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& file) {
        std::filesystem::path folder = file.parent_path();
        if (folder.empty()) folder = ".";
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// The file a write goes to: the target of a link, so a linked settings file
// stays linked.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::path() : target;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool IniFile::EnsureFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
    }
    if (!std::filesystem::exists(path, ec)) return false;
    m_path = path;
    Reload();
    return true;
}

void IniFile::Reload() {
    if (m_detached) return;
    m_content.reset();
    LoadIfNeeded();
}

IniFile IniFile::DetachedCopy() const {
    LoadIfNeeded();
    IniFile copy(*this);
    copy.m_detached = true;
    return copy;
}

void IniFile::LoadIfNeeded() const {
    if (m_content) return;
    m_content = std::make_shared<const Content>(ReadContent(m_path));
}

IniFile::Content IniFile::ReadContent(const std::filesystem::path& path) {
    Content content;
    if (path.empty()) return content;
    // Non-blocking: a pipe given as the settings file must not keep the
    // program waiting for a writer; it is then refused as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) content.problem = Problem::kUnreadable;
        return content;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        content.problem = Problem::kUnreadable;
        return content;
    }
    if (static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) {
        ::close(fd);
        content.problem = Problem::kTooLarge;
        return content;
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        content.problem = Problem::kUnreadable;
        return content;
    }
    return Parse(bytes);
}

IniFile::Content IniFile::Parse(const std::string& text) {
    Content content;
    // Editors on the operator's other systems may start the file with a
    // byte-order mark; it belongs to the file, not to the first section.
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    std::string bytes = text;
    if (bytes.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        content.byteOrderMark = kByteOrderMark;
        bytes.erase(0, kByteOrderMark.size());
    }
    for (const char c : bytes) {
        if (!IsTextByte(static_cast<unsigned char>(c))) {
            content.problem = Problem::kNotText;
            return content;
        }
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t newline = bytes.find('\n', start);
        const size_t stop = newline == std::string::npos ? bytes.size() : newline;
        if (stop - start > kMaxLineBytes) {
            content.problem = Problem::kNotText;
            content.lines.clear();
            return content;
        }
        size_t textEnd = stop;
        std::string end;
        if (newline != std::string::npos) {
            end = "\n";
            if (textEnd > start && bytes[textEnd - 1] == '\r') {
                --textEnd;
                end = "\r\n";
            }
        }
        content.lines.push_back(ParseLine(bytes.substr(start, textEnd - start), end));
        const Line& line = content.lines.back();
        const std::string trimmed = Trim(line.text);
        const bool settingsLine = line.isHeader || line.isKey || trimmed.empty() ||
                                  trimmed.front() == ';' || trimmed.front() == '#';
        if (!settingsLine && content.strayLine == 0) content.strayLine = content.lines.size();
        start = newline == std::string::npos ? bytes.size() : newline + 1;
    }
    return content;
}

IniFile::Problem IniFile::GetProblem() const {
    LoadIfNeeded();
    return m_content->problem;
}

std::string IniFile::ProblemText() const {
    switch (GetProblem()) {
        case Problem::kNone:
            return "";
        case Problem::kNotText:
            return "is not a settings file: it is not text (it holds NUL or other control bytes, "
                   "or lines without end); it was left unchanged";
        case Problem::kTooLarge:
            return "is not a settings file: it is larger than 8 MiB; it was left unchanged";
        case Problem::kUnreadable:
            return "cannot be read as a settings file";
    }
    return "";
}

std::string IniFile::RefusalOf(const std::filesystem::path& target, const Content& content) {
    if (content.strayLine != 0) {
        return "is not a settings file: line " + std::to_string(content.strayLine) +
               " is no section, key, comment or blank line; it is never written";
    }
    struct stat info {};
    if (target.empty() || ::stat(target.c_str(), &info) != 0) return "";
    if (!S_ISREG(info.st_mode)) return "is not a regular file; it is never written";
    // Checked on the file itself, not with access(): root passes every
    // permission check, and a settings file must not become a way for a
    // privileged run to change another user's file or one made read-only.
    if (info.st_uid != ::geteuid()) {
        return "belongs to another user (uid " + std::to_string(info.st_uid) +
               "); it is never written";
    }
    if ((info.st_mode & S_IWUSR) == 0) return "is read-only; it is never written";
    if (::access(target.c_str(), W_OK) != 0 && errno == EACCES) {
        return "may not be written (permission denied)";
    }
    return "";
}

std::string IniFile::WriteRefusal() const {
    if (m_detached || m_path.empty()) return "";
    LoadIfNeeded();
    if (m_content->problem != Problem::kNone) return ProblemText();
    return RefusalOf(WriteTarget(m_path), *m_content);
}

IniFile::Line IniFile::ParseLine(std::string text, std::string end) {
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
    line.end = std::move(end);
    return line;
}

long IniFile::FindSection(const std::vector<Line>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isHeader && EqualsNoCase(lines[i].section, section))
            return static_cast<long>(i);
    }
    return -1;
}

long IniFile::FindKey(const std::vector<Line>& lines, const std::string& section,
                      const std::string& key) {
    const long header = FindSection(lines, section);
    if (header < 0) return -1;
    for (size_t i = static_cast<size_t>(header) + 1; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.isHeader) break;
        if (line.isKey && EqualsNoCase(line.key, key)) return static_cast<long>(i);
    }
    return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                bool* wasCut) const {
    LoadIfNeeded();
    if (wasCut != nullptr) *wasCut = false;
    const long index = FindKey(m_content->lines, section, key);
    if (index < 0) return "";
    const std::string& text = m_content->lines[static_cast<size_t>(index)].text;
    const std::string value = DecodeValue(text.substr(text.find('=') + 1));
    std::string cut = CutToChars(value, kMaxValueChars);
    if (wasCut != nullptr) *wasCut = cut.size() != value.size();
    return cut;
}

void IniFile::Apply(std::vector<Line>& lines, const std::string& section, const std::string& key,
                    const std::string& value) {
    // New lines end as the file's lines do.
    std::string end = "\n";
    for (const Line& line : lines) {
        if (line.end == "\r\n") end = "\r\n";
        if (!line.end.empty()) break;
    }
    const long index = FindKey(lines, section, key);
    if (index >= 0) {
        // Only the value changes: the key as spelt, the blanks around "="
        // and the line end stay.
        Line& line = lines[static_cast<size_t>(index)];
        size_t valueStart = line.text.find('=') + 1;
        while (valueStart < line.text.size() && IsBlank(line.text[valueStart])) ++valueStart;
        line = ParseLine(line.text.substr(0, valueStart) + EncodeValue(value), line.end);
        return;
    }
    auto insert = [&lines, &end](size_t at, Line line) {
        // The line before gains an end if it had none (a file without a last
        // line end).
        if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = end;
        if (at < lines.size() && line.end.empty()) line.end = end;
        lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
    };
    Line entry = ParseLine(key + "=" + EncodeValue(value), end);
    const long header = FindSection(lines, section);
    if (header < 0) {
        // A blank line between sections keeps the file easy to read.
        if (!lines.empty() && !Trim(lines.back().text).empty())
            insert(lines.size(), ParseLine("", end));
        insert(lines.size(), ParseLine("[" + section + "]", end));
        insert(lines.size(), std::move(entry));
        return;
    }
    // After the section's last non-blank line, before any blank lines that
    // separate it from the next section.
    size_t insertAt = static_cast<size_t>(header) + 1;
    for (size_t i = insertAt; i < lines.size() && !lines[i].isHeader; ++i) {
        if (!Trim(lines[i].text).empty()) insertAt = i + 1;
    }
    insert(insertAt, std::move(entry));
}

bool IniFile::Holds(const std::vector<Line>& lines, const Write& write) {
    const long known = FindKey(lines, write.section, write.key);
    if (known < 0) return write.overwriteOnly;
    const std::string& text = lines[static_cast<size_t>(known)].text;
    return DecodeValue(text.substr(text.find('=') + 1)) == write.value;
}

bool IniFile::CanHold(const std::string& section, const std::string& key,
                      const std::string& value) {
    const auto fitsOnALine = [](const std::string& text) {
        for (const char c : text) {
            if (c == '\n' || c == '\r' || !IsTextByte(static_cast<unsigned char>(c))) return false;
        }
        return true;
    };
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value)) return false;
    // Names the parser would read differently from how they are written
    // could never be found again: each write would add another line.
    if (Trim(section) != section || Trim(key) != key) return false;
    if (section.find(']') != std::string::npos || key.find('=') != std::string::npos) return false;
    if (!key.empty() && (key.front() == '[' || key.front() == ';' || key.front() == '#'))
        return false;
    // Room for the quotes a value may get; a longer line makes the file one
    // that reads as no settings file.
    return section.size() + 2 <= kMaxLineBytes && key.size() + value.size() + 3 <= kMaxLineBytes;
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value, bool overwriteOnly) {
    return WriteStrings({Write{section, key, value, overwriteOnly}}).front();
}

std::vector<bool> IniFile::WriteStrings(const std::vector<Write>& writes) {
    std::vector<bool> held(writes.size(), false);
    if (m_path.empty() && !m_detached) return held;
    LoadIfNeeded();
    if (m_content->problem != Problem::kNone) return held;

    // What still needs writing, after the keys that already hold their
    // value as last read: Load saves every key straight after reading it,
    // and a key left alone keeps what another program wrote since.
    std::vector<size_t> pending;
    // A key an earlier write of the batch changes is judged after it, when
    // the file is read afresh.
    const auto changedBefore = [&writes, &pending](const Write& write) {
        for (const size_t i : pending) {
            if (EqualsNoCase(writes[i].section, write.section) &&
                EqualsNoCase(writes[i].key, write.key))
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write& write = writes[i];
        if (!CanHold(write.section, write.key, write.value)) continue;
        if (changedBefore(write)) {
            pending.push_back(i);
            continue;
        }
        if (Holds(m_content->lines, write)) {
            held[i] = true;
            continue;
        }
        pending.push_back(i);
    }
    if (pending.empty()) return held;

    if (m_detached) {
        Content changed = *m_content;
        for (const size_t i : pending) {
            Apply(changed.lines, writes[i].section, writes[i].key, writes[i].value);
            held[i] = true;
        }
        m_content = std::make_shared<const Content>(std::move(changed));
        return held;
    }

    const std::filesystem::path target = WriteTarget(m_path);
    if (target.empty()) return held;
    const FolderLock lock(target);
    // Read afresh under the lock: what another program changed since this
    // one read the file stays.
    Content fresh = ReadContent(target);
    if (fresh.problem != Problem::kNone) {
        m_content = std::make_shared<const Content>(std::move(fresh));
        return held;
    }
    // Only a settings file of the user's own with write bits is changed.
    if (!RefusalOf(target, fresh).empty()) {
        m_content = std::make_shared<const Content>(std::move(fresh));
        return held;
    }
    // Each write as WriteString would make it, in order, on the fresh text.
    std::vector<size_t> changes;
    for (const size_t i : pending) {
        const Write& write = writes[i];
        if (Holds(fresh.lines, write)) {
            held[i] = true;
        } else {
            Apply(fresh.lines, write.section, write.key, write.value);
            changes.push_back(i);
        }
    }
    if (changes.empty()) {
        // Another program wrote the same values meanwhile: nothing to do.
        m_content = std::make_shared<const Content>(std::move(fresh));
        return held;
    }

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    std::string text = fresh.byteOrderMark;
    for (const Line& line : fresh.lines) {
        text += line.text;
        text += line.end;
    }
    // Never leave behind a file that would read as no settings file.
    if (text.size() > kMaxFileBytes) return held;

    // A new file gets the umask's mode, a replaced one keeps its mode.
    AtomicFile file(target.string());
    if (file.TempPath().empty() || !WriteBytes(file.TempPath(), text)) return held;
    if (exists && ::chmod(file.TempPath().c_str(), info.st_mode & 07777) != 0) return held;
    // The group may differ from the writer's own (a setgid folder); the owner
    // is the writer, or the file was refused above.
    if (exists && info.st_gid != ::getegid()) {
        [[maybe_unused]] const int ignored = ::chown(file.TempPath().c_str(), -1, info.st_gid);
    }
    if (!file.Commit()) return held;
    for (const size_t i : changes) held[i] = true;
    m_content = std::make_shared<const Content>(std::move(fresh));
    return held;
}

}  // namespace velmora
