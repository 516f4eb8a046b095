#include <ostream>

#include "cli/commands.h"
#include "output/pdf_writer.h"

namespace velmora::cli {

// velmora-cli pdf OUT.pdf IMAGE...: one page per image, in order.
int RunPdf(CommandContext& context) {
    if (context.args.size() < 2) {
        context.err << "usage: velmora-cli pdf OUT.pdf IMAGE...\n";
        return 2;
    }
    const std::string& output = context.args[0];
    const std::vector<std::string> pages(context.args.begin() + 1, context.args.end());
    if (!WriteMultiPagePdf(output, pages)) {
        context.err << "velmora-cli pdf: could not write " << output << "\n";
        return 1;
    }
    context.out << ReplaceExtension(output, ".pdf") << "\n";
    return 0;
}

}  // namespace velmora::cli
