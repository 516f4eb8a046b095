#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::test {

// What LibreOffice reads from a word-processor document, converted to HTML
// with a private profile in `workFolder`: the body's paragraphs and the
// text set in bold.
struct WordDocumentText {
    int paragraphs = 0;    // <p> elements of the body
    std::string text;      // every character of the body, tags removed,
                           // entities decoded, <br> as "\n"
    std::string boldText;  // only the characters inside <b>
};

// nullopt when LibreOffice is missing or could not read the file.
std::optional<WordDocumentText> ReadWordDocument(const std::filesystem::path& document,
                                                 const std::filesystem::path& workFolder);

}  // namespace velmora::test
