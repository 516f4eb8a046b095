#include <ostream>

#include "cli/commands.h"
#include "cli/option_parsing.h"
#include "output/document_job.h"

namespace velmora::cli {

// velmora-cli tiff [--color 0|1|2] OUT.tif IMAGE...: a multi-page TIF with
// JPEG (colour, grey) or Group 4 (black-and-white) pages.
int RunTiff(CommandContext& context) {
    SystemSettings settings;
    std::vector<std::string> rest;
    for (size_t i = 0; i < context.args.size(); ++i) {
        if (context.args[i] == "--color" && i + 1 < context.args.size()) {
            const std::optional<ColorMode> colour = ParseColourArgument(context.args[++i]);
            if (!colour) {
                context.err << "velmora-cli tiff: --color takes 0, 1 or 2\n";
                return 2;
            }
            settings.color = *colour;
        } else {
            rest.push_back(context.args[i]);
        }
    }
    if (rest.size() < 2) {
        context.err << "usage: velmora-cli tiff [--color 0|1|2] OUT.tif IMAGE...\n";
        return 2;
    }
    CDocumentJob job(rest[0], CDocumentJob::kTif, settings);
    for (size_t i = 1; i < rest.size(); ++i) job.AppendPage(rest[i]);
    if (!job.WriteDocument()) {
        context.err << "velmora-cli tiff: could not write every page to " << rest[0] << "\n";
        return 1;
    }
    context.out << job.DocumentPath() << "\n";
    return 0;
}

}  // namespace velmora::cli
