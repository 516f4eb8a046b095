#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// The settings file accessor: an INI file of "[section]" headers and
// "key=value" lines, with the semantics of the classic profile-file API.
// Section and key names match without regard to ASCII case; the first of
// duplicate sections or keys wins.
//
// A write changes the one value it writes and nothing else: every other
// byte of the file (comments, other keys and sections, CR LF line ends, a
// missing last line end) stays as it was. Each write reads the file afresh
// under a lock on its folder, so that two programs sharing the file never
// undo each other's changes, and leaves a complete file on disk: the new
// text goes to a temporary file beside it which then replaces the old one.
// A settings file that is a link is written through to its target. Several
// writes can go together as one change of the file (WriteStrings): one lock,
// one fresh read and at most one replacement, so a program that stores all
// its keys pays for one file on the disk rather than one per key.
//
// A file that is not text (NUL or other control bytes, lines without end,
// megabytes) is no settings file: it reads empty and is never written. Nor
// is a text file of other lines (a link to /etc/passwd, a letter): it is
// read as the profile API would, but only a file whose every line is a
// section, a key, a comment or blank, that belongs to the user running and
// has its owner's write bit set is ever written, whoever runs (root too).
// A UTF-8 byte-order mark at the start is read past and kept.
class IniFile {
public:
    // Longest value a read returns, in characters (the classic 260-character
    // read buffer less its terminator).
    static constexpr size_t kMaxValueChars = 259;

    // Why a file cannot serve as settings.
    enum class Problem { kNone, kNotText, kTooLarge, kUnreadable };

    IniFile() = default;
    explicit IniFile(std::filesystem::path path);

    // Remembers the path, creating an empty file when none exists. False when
    // the file still does not exist afterwards.
    bool EnsureFile(const std::filesystem::path& path);

    // Re-reads the file from disk (a missing file reads empty).
    void Reload();

    // What is wrong with the file as read last; kNone for a usable one.
    Problem GetProblem() const;
    // The problem in words, after the file's name ("holds binary data ...");
    // "" for a usable file.
    std::string ProblemText() const;

    // Why a write would leave the file alone, in words after the file's name
    // ("is not a settings file: line 3 is ...", "belongs to another user",
    // "is read-only"); "" when it may be written (or does not exist yet).
    std::string WriteRefusal() const;

    // The stored value, cut to kMaxValueChars characters, or "" when missing.
    // `wasCut` (when given) says whether the stored value was longer.
    std::string ReadString(const std::string& section, const std::string& key,
                           bool* wasCut = nullptr) const;

    // Writes one key. With overwriteOnly a missing key is left alone and the
    // call succeeds. The result says whether the file now holds the value.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value,
                     bool overwriteOnly);

    // One key of a WriteStrings call.
    struct Write {
        std::string section;
        std::string key;
        std::string value;
        bool overwriteOnly = false;
    };

    // The writes in their order, each with exactly the meaning of WriteString,
    // made as one change of the file: a key that already holds its value (as
    // last read) is left as it is, and when no key needs a change the file is
    // not touched at all. Element i of the result says whether the file now
    // holds write i's value. A write CanHold refuses fails alone; any other
    // failure (no file to write, not text, read-only, the disk) is the whole
    // file's, and then no write that needed a change is made.
    std::vector<bool> WriteStrings(const std::vector<Write>& writes);

    // Whether a line "key=value" in section `section` can be written so that
    // it reads back as written and leaves the file text: no line breaks or
    // control bytes, no "=" in the key or "]" in the section, no blanks
    // around the names, and a line of reasonable length.
    static bool CanHold(const std::string& section, const std::string& key,
                        const std::string& value);

    const std::filesystem::path& Path() const { return m_path; }

    // A copy of the file as read that lives in memory only: its writes change
    // the copy and never reach a disk (settings given for one run).
    IniFile DetachedCopy() const;
    bool IsDetached() const { return m_detached; }

private:
    struct Line {
        std::string text;     // the line as read, without its line end
        std::string end;      // its line end as read: "\n", "\r\n" or "" (last line)
        std::string section;  // for a header: its name; empty otherwise
        std::string key;      // for a key line: its name as written
        bool isHeader = false;
        bool isKey = false;
    };

    struct Content {
        std::vector<Line> lines;
        Problem problem = Problem::kNone;
        std::string byteOrderMark;  // a leading UTF-8 BOM, written back as found
        size_t strayLine = 0;       // 1-based number of the first line that is no
                                    // section, key, comment or blank; 0 for none
    };

    static Line ParseLine(std::string text, std::string end);
    static Content Parse(const std::string& bytes);
    static Content ReadContent(const std::filesystem::path& path);
    // Why the file `target` as read in `content` must not be written; "" when
    // it may be.
    static std::string RefusalOf(const std::filesystem::path& target, const Content& content);
    void LoadIfNeeded() const;
    // Index of the first section header named `section` in `lines`, or -1.
    static long FindSection(const std::vector<Line>& lines, const std::string& section);
    // Index of the key line in the first section named `section`, or -1.
    static long FindKey(const std::vector<Line>& lines, const std::string& section,
                        const std::string& key);
    // `lines` with the key set to `value`.
    // Whether `lines` already give what `write` asks: its key holds the
    // value, or an overwrite-only write finds no key to overwrite.
    static bool Holds(const std::vector<Line>& lines, const Write& write);
    static void Apply(std::vector<Line>& lines, const std::string& section, const std::string& key,
                      const std::string& value);

    std::filesystem::path m_path;
    bool m_detached = false;
    // Copies of a settings record share the parsed file until one of them
    // writes, so copying the record into every job stays cheap.
    mutable std::shared_ptr<const Content> m_content;
};

}  // namespace velmora
