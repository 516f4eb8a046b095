#include <ostream>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "output/document_job.h"

namespace velmora::cli {

// velmora-cli tiff [--color 0|1|2] OUT.tif IMAGE...: a multi-page TIF with
// JPEG (colour, grey) or Group 4 (black-and-white) pages.
int RunTiff(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "tiff", {{"--color", OptionKind::kValue}},
        [](const CArguments& a) { return a.Operands().size() >= 2; }, SettingsUse::kReadOnly,
        status);
    if (!setup) return status;
    SystemSettings settings = setup->settings.run;
    settings.color = ColorMode::kColor;
    if (const std::optional<std::string> colour = setup->arguments.Value("--color")) {
        const std::optional<ColorMode> mode = ParseColourArgument(*colour);
        if (!mode) {
            context.err << "velmora-cli tiff: --color takes 0, 1 or 2\n";
            return 2;
        }
        settings.color = *mode;
    }
    const std::vector<std::string>& operands = setup->arguments.Operands();
    const std::vector<std::string> pages(operands.begin() + 1, operands.end());
    if (OutputIsAnInput(operands[0], pages, "tiff", context.err)) return 1;
    if (!CheckImageInputs(pages, "tiff", context.err)) return 1;
    // The file named here is meant to be replaced, but only by a complete
    // document.
    CDocumentJob job(operands[0], CDocumentJob::kTif, settings, NameClash::kReplace);
    for (const std::string& page : pages) job.AppendPage(page);
    if (!job.WriteDocument()) {
        context.err << "velmora-cli tiff: could not write " << operands[0] << ": " << job.Failure()
                    << "\n";
        return 1;
    }
    context.out << job.DocumentPath() << "\n";
    return 0;
}

}  // namespace velmora::cli
