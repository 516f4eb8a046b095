#include <chrono>
#include <ostream>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "recognition/barcode_scanner.h"

namespace velmora::cli {

namespace {

// One field of an output line: a tab, a line break or a carriage return in
// the data would split the line, so they (and the backslash that escapes
// them) are written as \t, \n, \r and \\; any other control byte (an
// escape sequence would drive the terminal) as \xHH.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7F) {
                    static const char kHex[] = "0123456789abcdef";
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace

// velmora-cli barcode [--time] IMAGE...: one line "TYPE<TAB>DATA" per code,
// "IMAGE<TAB>TYPE<TAB>DATA" with several images; --time adds
// "time_ms<TAB>MS<TAB>IMAGE" on standard error with the time spent decoding
// (comparison scripts use it).
int RunBarcode(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "barcode", {{"--time", OptionKind::kFlag}},
        [](const CArguments& a) { return !a.Operands().empty(); }, SettingsUse::kReadOnly, status);
    if (!setup) return status;
    const bool showTime = setup->arguments.Has("--time");
    const std::vector<std::string>& images = setup->arguments.Operands();
    const bool label = images.size() > 1;
    for (const std::string& path : images) {
        const cv::Mat page = ReadFrame(path, "barcode", context.err);
        if (page.empty()) {
            status = 1;
            continue;
        }
        std::vector<std::string> results;
        const auto start = std::chrono::steady_clock::now();
        const bool scanned = ScanBarcodes(page, results, BarcodeParameters{}, false);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!scanned) status = 1;
        for (size_t i = 0; i + 1 < results.size(); i += 2) {
            if (label) context.out << Escaped(path) << '\t';
            context.out << Escaped(results[i]) << '\t' << Escaped(results[i + 1]) << '\n';
        }
        if (showTime) {
            context.err << "time_ms\t" << std::chrono::duration<double, std::milli>(elapsed).count()
                        << '\t' << path << '\n';
        }
    }
    return status;
}

}  // namespace velmora::cli
