#include <ostream>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "output/pdf_writer.h"

namespace velmora::cli {

// velmora-cli pdf OUT.pdf IMAGE...: one page per image, in order.
int RunPdf(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "pdf", {}, [](const CArguments& a) { return a.Operands().size() >= 2; },
        SettingsUse::kReadOnly, status);
    if (!setup) return status;
    const std::vector<std::string>& operands = setup->arguments.Operands();
    const std::string output = ReplaceExtension(operands[0], ".pdf");
    const std::vector<std::string> pages(operands.begin() + 1, operands.end());
    if (OutputIsAnInput(output, pages, "pdf", context.err)) return 1;
    if (!CheckImageInputs(pages, "pdf", context.err)) return 1;
    std::string why;
    const std::string written = WritePdfDocument(output, pages, NameClash::kReplace, &why);
    if (written.empty()) {
        context.err << "velmora-cli pdf: could not write " << output << ": " << why << "\n";
        return 1;
    }
    context.out << written << "\n";
    return 0;
}

}  // namespace velmora::cli
