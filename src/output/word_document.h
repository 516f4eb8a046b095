#pragma once

#include <chrono>
#include <string>

namespace velmora {

// Writes recognised text into a word-processor document (Word 97 ".doc")
// as one bold paragraph, through LibreOffice Writer running headless: the
// text goes into a flat OpenDocument file in a private temporary folder,
// `soffice` converts it there with a profile of its own (two conversions
// sharing a profile fail silently), and the finished ".doc" is moved into
// place only when it is complete. The temporary folder is removed in every
// case. Without LibreOffice, Run reports failure and the caller writes a
// text file instead.
//
// A conversion takes seconds (about 10 on a loaded machine, more on the
// first run): call Run off the window's thread.
class CAutoWord {
public:
    struct Options {
        // The converter, found on $PATH.
        std::string program = "soffice";
        // Past this the conversion is killed and Run fails.
        std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    };

    CAutoWord() = default;
    explicit CAutoWord(Options options) : m_options(std::move(options)) {}

    // The document's path (its extension is kept as given) and its UTF-8
    // text; line breaks stay line breaks inside the one paragraph.
    void SetFileName(std::string path) { m_fileName = std::move(path); }
    void SetText(std::string utf8) { m_text = std::move(utf8); }

    // Writes the document; false when LibreOffice is missing, the conversion
    // failed or ran out of time, or the file could not be put in place (no
    // file is left under the name then, but an older file of that name stays).
    bool Run();

    // LibreOffice can be run.
    bool Available() const;

private:
    Options m_options;
    std::string m_fileName;
    std::string m_text;
};

// One bold paragraph of `utf8` as a flat OpenDocument text file: XML
// special characters escaped, runs of spaces, tabs and line breaks kept as
// ODF marks them, and characters XML cannot hold dropped.
std::string FlatOdtDocument(const std::string& utf8);

}  // namespace velmora
