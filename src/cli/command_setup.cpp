#include "cli/command_setup.h"

#include <ostream>

namespace velmora::cli {

std::optional<CommandSetup> SetUpCommand(CommandContext& context, const char* command,
                                         const std::vector<OptionSpec>& ownOptions,
                                         const std::function<bool(const CArguments&)>& operandsFit,
                                         SettingsUse use, int& status) {
    status = 2;
    std::string error;
    std::optional<CArguments> arguments =
        CArguments::Parse(context.args, WithCommonOptions(ownOptions), error);
    if (!arguments) {
        context.err << "velmora-cli " << command << ": " << error << "\n";
        UsageError(command, context.err);
        return std::nullopt;
    }
    if (!operandsFit(*arguments)) {
        UsageError(command, context.err);
        return std::nullopt;
    }
    std::optional<CommonOptions> common = TakeCommonOptions(*arguments, command, context.err);
    if (!common) return std::nullopt;
    std::optional<CommandSettings> settings =
        LoadCommandSettings(*common, use, command, context.err, status);
    if (!settings) return std::nullopt;
    status = 0;
    return CommandSetup{std::move(*arguments), std::move(*common), std::move(*settings)};
}

}  // namespace velmora::cli
