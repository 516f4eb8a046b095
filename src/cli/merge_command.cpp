/*
 * Runs the merge command. It reads the options, refuses bad --gap and --color values with status
 * 2, then checks the output name and both inputs before joining the two images. The extension
 * follows the colour mode: .tif for black-and-white, .jpg otherwise. It is added before the output
 * is compared with the inputs, so the comparison sees the file that will really be written.
 */
#include <ostream>

#include "cli/command_setup.h"
#include "cli/commands.h"
#include "cli/image_input.h"
#include "output/image_limits.h"
#include "output/merge.h"

namespace velmora::cli {

// velmora-cli merge [--side-by-side] [--gap N] [--color 0|1|2] A B BASE:
// A above B (or A left of B), written as BASE.jpg or, black-and-white,
// BASE.tif.
int RunMerge(CommandContext& context) {
    int status = 0;
    const std::optional<CommandSetup> setup = SetUpCommand(
        context, "merge",
        {{"--side-by-side", OptionKind::kFlag},
         {"--gap", OptionKind::kValue},
         {"--color", OptionKind::kValue}},
        [](const CArguments& a) { return a.Operands().size() == 3; }, SettingsUse::kReadOnly,
        status);
    if (!setup) return status;
    const CArguments& arguments = setup->arguments;
    SystemSettings settings = setup->settings.run;
    // Colour is the default here whatever the configuration says; only --color changes it.
    settings.color = ColorMode::kColor;
    int gap = 0;
    if (const std::optional<std::string> text = arguments.Value("--gap")) {
        // The gap is bounded by the largest image side: "12" gives 12, while "-3" and "12px" are
        // refused.
        const std::optional<int> value = ParseIntInRange(*text, 0, static_cast<int>(kMaxImageSide));
        if (!value) {
            context.err << "velmora-cli merge: --gap takes a whole number of pixels, 0.."
                        << kMaxImageSide << "\n";
            return 2;
        }
        gap = *value;
    }
    if (const std::optional<std::string> text = arguments.Value("--color")) {
        const std::optional<ColorMode> value = ParseColourArgument(*text);
        if (!value) {
            context.err << "velmora-cli merge: --color takes 0, 1 or 2\n";
            return 2;
        }
        settings.color = *value;
    }
    const std::vector<std::string>& operands = arguments.Operands();
    // The setup predicate allows exactly three operands, so the first two are the inputs and
    // operands[2] is the output base name.
    const std::vector<std::string> inputs(operands.begin(), operands.begin() + 2);
    const std::string output =
        operands[2] + (settings.color == ColorMode::kBlackWhite ? ".tif" : ".jpg");
    // Runs before any image is read, so an input is never replaced by the result.
    if (OutputIsAnInput(output, inputs, "merge", context.err)) return 1;
    if (!CheckImageInputs(inputs, "merge", context.err)) return 1;
    std::string why;
    const std::string written =
        MergeImages(settings, inputs[0], inputs[1], operands[2], settings.color, gap,
                    !arguments.Has("--side-by-side"), NameClash::kReplace, &why);
    if (written.empty()) {
        context.err << "velmora-cli merge: could not merge " << inputs[0] << " and " << inputs[1]
                    << ": " << why << "\n";
        return 1;
    }
    context.out << written << "\n";
    return 0;
}

}  // namespace velmora::cli
