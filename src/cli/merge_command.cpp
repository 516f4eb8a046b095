#include <ostream>

#include "cli/commands.h"
#include "cli/option_parsing.h"
#include "output/merge.h"

namespace velmora::cli {

// velmora-cli merge [--side-by-side] [--gap N] [--color 0|1|2] A B BASE:
// A above B (or A left of B), written as BASE.jpg or, black-and-white,
// BASE.tif.
int RunMerge(CommandContext& context) {
    SystemSettings settings;
    bool sideBySide = false;
    int gap = 0;
    std::vector<std::string> rest;
    const auto usage = [&context] {
        context.err << "usage: velmora-cli merge [--side-by-side] [--gap N] [--color 0|1|2] A B BASE\n";
        return 2;
    };
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::string& arg = context.args[i];
        if (arg == "--side-by-side") {
            sideBySide = true;
        } else if (arg == "--gap" && i + 1 < context.args.size()) {
            const std::optional<int> value = ParseIntArgument(context.args[++i]);
            if (!value || *value < 0) return usage();
            gap = *value;
        } else if (arg == "--color" && i + 1 < context.args.size()) {
            const std::optional<ColorMode> value = ParseColourArgument(context.args[++i]);
            if (!value) return usage();
            settings.color = *value;
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.size() != 3) return usage();
    const std::string written =
        MergeImages(settings, rest[0], rest[1], rest[2], settings.color, gap, !sideBySide);
    if (written.empty()) {
        context.err << "velmora-cli merge: could not merge " << rest[0] << " and " << rest[1] << "\n";
        return 1;
    }
    context.out << written << "\n";
    return 0;
}

}  // namespace velmora::cli
