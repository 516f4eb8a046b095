/*
 * Reads a word-processor document back by converting it to HTML with LibreOffice and walking the
 * body. Tags are dropped except for counting paragraphs, tracking bold and turning <br> into
 * newlines. Entities are decoded.
 */
#include "support/word_reader.h"

#include "support/temp_dir.h"

namespace velmora::test {

namespace {

// The character an HTML entity stands for, for the few LibreOffice writes.
std::string Entity(const std::string& name) {
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "quot") return "\"";
    if (name == "nbsp") return " ";
    if (name == "#9") return "\t";
    // Any other name stays as written, with its & and ;.
    return "&" + name + ";";
}

}  // namespace

std::optional<WordDocumentText> ReadWordDocument(const std::filesystem::path& document,
                                                 const std::filesystem::path& workFolder) {
    if (!HaveProgram("soffice")) return std::nullopt;
    const std::filesystem::path out = workFolder / "read-back";
    std::filesystem::create_directories(out);
    int status = 0;
    // The profile under workFolder keeps this LibreOffice run on a user profile of its own. The
    // HTML goes to workFolder/read-back and is named after the document's stem.
    RunCommand(
        "soffice -env:UserInstallation=file://" + ShellQuote((workFolder / "profile").string()) +
            " --headless --norestore --convert-to html --outdir " + ShellQuote(out.string()) + " " +
            ShellQuote(document.string()) + " >/dev/null 2>&1",
        &status);
    const std::string html = ReadFileBytes(out / (document.stem().string() + ".html"));
    const size_t body = html.find("<body");
    const size_t end = html.find("</body>");
    // A nonzero exit status, or HTML without both body tags, gives nullopt.
    if (status != 0 || body == std::string::npos || end == std::string::npos) return std::nullopt;

    WordDocumentText result;
    int bold = 0;
    // Starts after the '>' that closes the <body ...> tag and stops before </body>.
    for (size_t i = html.find('>', body) + 1; i < end;) {
        if (html[i] == '<') {
            const size_t close = html.find('>', i);
            std::string tag = html.substr(i + 1, close - i - 1);
            i = close + 1;
            // The name runs to the first space or slash, so <p class=...> counts as p and <br/> as
            // br.
            const std::string name = tag.substr(0, tag.find_first_of(" /"));
            if (name == "p") ++result.paragraphs;
            if (name == "b") ++bold;
            if (name == "/b") --bold;
            if (name == "br") {
                result.text += "\n";
                if (bold > 0) result.boldText += "\n";
            }
            continue;
        }
        std::string piece(1, html[i]);
        if (html[i] == '&') {
            const size_t semicolon = html.find(';', i);
            // The entity is cut at the next ';' and replaced by Entity's text.
            piece = Entity(html.substr(i + 1, semicolon - i - 1));
            i = semicolon + 1;
        } else {
            ++i;
        }
        // Source line breaks of the HTML file are not text.
        if (piece == "\n") continue;
        result.text += piece;
        if (bold > 0) result.boldText += piece;
    }
    return result;
}

}  // namespace velmora::test
