/*
 * Turns UTF-8 text into a Word 97 document through an external converter. The text is decoded one
 * code point at a time, XML-escaped, and wrapped in a flat OpenDocument file with runs of spaces,
 * tabs and line breaks written as ODF elements. Run keeps a fixed order: find the program, make a
 * private folder, write the input there, run the converter with a profile inside that folder,
 * check that a non-empty page.doc appeared, then copy it into place through AtomicFile. The
 * ConversionFolder object owns the folder and removes it whenever Run returns, on every path.
 */
#include "output/word_document.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "base/log.h"
#include "output/child_process.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A private folder for one conversion, removed with everything in it.
class ConversionFolder {
public:
    // mkdtemp fills in the XXXXXX inside the buffer itself, so the string must be writable. A
    // TMPDIR that is unset or not absolute falls back to /tmp. On failure m_path stays empty,
    // which Run checks before using the folder.
    ConversionFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp != nullptr && *tmp == '/' ? std::string(tmp) : "/tmp");
        pattern += "/velmora-doc-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~ConversionFolder() {
        // The error_code overload keeps the destructor from throwing; a folder that cannot be
        // removed is left behind silently.
        std::error_code error;
        if (!m_path.empty()) fs::remove_all(m_path, error);
    }
    // Copying is deleted so that only one object ever removes the folder.
    ConversionFolder(const ConversionFolder&) = delete;
    ConversionFolder& operator=(const ConversionFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A file path as a file:// URL: every byte outside the unreserved set and
// "/" percent-encoded.
std::string FileUrl(const fs::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The next code point of UTF-8 text at `i` (advanced past it); U+FFFD for
// a malformed sequence, which is skipped one byte at a time.
char32_t NextCodePoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t cp = 0;
    // Leads 0xC0 and 0xC1 fall into the last branch because they can only begin overlong two-byte
    // forms. For example, C3 A9 gives cp 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off at the end of the text consumes only its lead byte. Its remaining bytes
    // are then read as stray continuation bytes, and each becomes U+FFFD.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            // Only one byte is consumed, so a valid lead byte sitting where a continuation was
            // expected is decoded on the next call.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are malformed.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

// The input comes from NextCodePoint, so it is at most 0x10FFFF and never a surrogate; four length
// classes cover it.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The paragraph's content: ODF collapses plain white space, so spaces are
// written as counted space marks, tabs and line breaks as their elements.
std::string ParagraphContent(const std::string& utf8) {
    std::string out;
    size_t spaces = 0;
    // Every run of spaces is flushed before any other character and once more at the end. For
    // example, "a   b" becomes a<text:s text:c="3"/>b.
    const auto flushSpaces = [&] {
        if (spaces == 1) out += "<text:s/>";
        if (spaces > 1) out += "<text:s text:c=\"" + std::to_string(spaces) + "\"/>";
        spaces = 0;
    };
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp == ' ') {
            ++spaces;
            continue;
        }
        flushSpaces();
        switch (cp) {
            case '\r':
                // A "\r\n" pair produces a single line break, and a lone "\r" produces one as
                // well.
                if (i < utf8.size() && utf8[i] == '\n') ++i;
                out += "<text:line-break/>";
                break;
            case '\n':
                out += "<text:line-break/>";
                break;
            case '\t':
                out += "<text:tab/>";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // U+FFFD from malformed input is kept, so bad bytes still show up in the document.
            default:
                // What XML 1.0 cannot hold at all is left out.
                if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) break;
                AppendUtf8(out, cp);
        }
    }
    flushSpaces();
    return out;
}

// Checking the stream after close reports both write failures and close failures.
bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

// The automatic style P1 is what makes the single paragraph bold.
std::string FlatOdtDocument(const std::string& utf8) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document"
           " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
           " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
           " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
           " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           "<office:automatic-styles>\n"
           "<style:style style:name=\"P1\" style:family=\"paragraph\">"
           "<style:text-properties fo:font-weight=\"bold\" style:font-weight-asian=\"bold\""
           " style:font-weight-complex=\"bold\"/></style:style>\n"
           "</office:automatic-styles>\n"
           "<office:body><office:text>\n"
           "<text:p text:style-name=\"P1\">" +
           ParagraphContent(utf8) +
           "</text:p>\n"
           "</office:text></office:body>\n"
           "</office:document>\n";
}

// Available uses the same lookup as Run, so a true result means Run will at least find the
// program.
bool CAutoWord::Available() const { return !FindProgram(m_options.program).empty(); }

bool CAutoWord::Run() {
    if (m_fileName.empty()) return false;
    const std::string program = FindProgram(m_options.program);
    if (program.empty()) {
        LogDiagnostic("word document: " + m_options.program + " is not installed");
        return false;
    }
    // The folder is destroyed at every return below, including after Commit, so the converted copy
    // never stays behind.
    ConversionFolder folder;
    if (folder.Path().empty()) {
        LogDiagnostic("word document: no temporary folder");
        return false;
    }
    const fs::path input = folder.Path() / "page.fodt";
    const fs::path outFolder = folder.Path() / "out";
    std::error_code error;
    // The error from create_directory is checked together with the input write in the next
    // condition.
    fs::create_directory(outFolder, error);
    if (error || !WriteFile(input, FlatOdtDocument(m_text))) {
        LogDiagnostic("word document: cannot write the conversion's input");
        return false;
    }
    // The converter names its output after the input's stem, so page.fodt comes out as page.doc in
    // outFolder. A profile inside the private folder keeps simultaneous runs apart.
    const ChildResult result =
        RunChildProcess(program,
                        {"-env:UserInstallation=" + FileUrl(folder.Path() / "profile"),
                         "--headless", "--norestore", "--nologo", "--nolockcheck", "--convert-to",
                         "doc:MS Word 97", "--outdir", outFolder.string(), input.string()},
                        m_options.timeout);
    const fs::path converted = outFolder / "page.doc";
    // A missing or empty output counts as failure even when the child exits successfully.
    if (!result.Succeeded() || !fs::is_regular_file(converted, error) ||
        fs::file_size(converted, error) == 0) {
        // The message tells apart a converter that never started, one that timed out, and one that
        // simply failed.
        LogDiagnostic("word document: the conversion " +
                      std::string(!result.started   ? "could not start"
                                  : result.timedOut ? "ran out of time"
                                                    : "failed") +
                      " for " + m_fileName);
        return false;
    }
    // Copied beside the final name and renamed there: the document appears
    // complete or not at all, also when the temporary folder is on another
    // file system.
    AtomicFile target(m_fileName);
    // When no temporary path can be had, Run returns false without logging a diagnostic.
    if (target.TempPath().empty()) return false;
    fs::copy_file(converted, target.TempPath(), fs::copy_options::overwrite_existing, error);
    // A failed copy returns before Commit, so the final name is never touched.
    if (error) return false;
    return target.Commit();
}

}  // namespace velmora
