#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// The settings file accessor: an INI file of "[section]" headers and
// "key=value" lines, with the semantics of the classic profile-file API.
// Section and key names match without regard to ASCII case; the first of
// duplicate sections or keys wins; lines the program does not know (other
// keys, comments, blank lines) are kept as they are on every write.
//
// Every successful WriteString leaves a complete file on disk: the new text
// goes to a temporary file beside it which then replaces the old one, so a
// full disk or a crash never leaves a truncated settings file behind.
class IniFile {
public:
    // Longest value a read returns, in characters (the classic 260-character
    // read buffer less its terminator).
    static constexpr size_t kMaxValueChars = 259;

    IniFile() = default;
    explicit IniFile(std::filesystem::path path);

    // Remembers the path, creating an empty file when none exists. False when
    // the file still does not exist afterwards.
    bool EnsureFile(const std::filesystem::path& path);

    // Re-reads the file from disk (a missing or unreadable file reads empty).
    void Reload();

    // The stored value, cut to kMaxValueChars characters, or "" when missing.
    std::string ReadString(const std::string& section, const std::string& key) const;

    // Writes one key. With overwriteOnly a missing key is left alone and the
    // call succeeds. The result says whether the file now holds the value.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value,
                     bool overwriteOnly);

    const std::filesystem::path& Path() const { return m_path; }

private:
    struct Line {
        std::string text;     // the line as read, without its line break
        std::string section;  // for a header: its name; empty otherwise
        std::string key;      // for a key line: its name as written
        bool isHeader = false;
        bool isKey = false;
    };

    using Lines = std::vector<Line>;

    static Line ParseLine(std::string text);
    void LoadIfNeeded() const;
    // Index of the first section header named `section`, or -1.
    long FindSection(const std::string& section) const;
    // Index of the key line in the first section named `section`, or -1.
    long FindKey(const std::string& section, const std::string& key) const;
    bool Persist(const Lines& lines) const;

    std::filesystem::path m_path;
    // Copies of a settings record share the parsed lines until one of them
    // writes, so copying the record into every job stays cheap.
    mutable std::shared_ptr<const Lines> m_lines;
};

}  // namespace velmora
