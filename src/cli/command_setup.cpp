/*
 * Implements the common start of every command and the check on a --name value. SetUpCommand
 * follows a fixed order: parse the arguments, check the operands, take the common options, then
 * load the settings, and it stops at the first stage that fails, leaving a message and a status
 * behind. CheckFreeName turns ValidateFreeFileName's verdict into a reason a user can read.
 */
#include "cli/command_setup.h"

#include <ostream>

#include "base/atomic_file.h"
#include "output/naming.h"

namespace velmora::cli {

std::optional<CommandSetup> SetUpCommand(CommandContext& context, const char* command,
                                         const std::vector<OptionSpec>& ownOptions,
                                         const std::function<bool(const CArguments&)>& operandsFit,
                                         SettingsUse use, int& status) {
    // Status starts at 2, so a failure in parsing, in the operands or in the common options
    // reports wrong arguments. LoadCommandSettings can set a status of its own, and only full
    // success resets it to 0.
    status = 2;
    std::string error;
    std::optional<CArguments> arguments =
        CArguments::Parse(context.args, WithCommonOptions(ownOptions), error);
    if (!arguments) {
        context.err << "velmora-cli " << command << ": " << error << "\n";
        UsageError(command, context.err);
        return std::nullopt;
    }
    // Operands are checked before the settings are loaded, so a wrong call never reads or creates
    // the settings file.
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

bool CheckFreeName(const std::string& name, const char* command, std::ostream& err) {
    // An empty message from ValidateFreeFileName means the name is accepted.
    if (ValidateFreeFileName(name).empty()) return true;
    err << "velmora-cli " << command << ": --name '" << name << "' cannot name a file: ";
    // The reason is chosen in this order: empty, a folder name, a message that mentions UTF-8, the
    // program's reserved temporary-file prefix, and otherwise a forbidden character.
    if (name.empty()) {
        err << "it is empty\n";
    } else if (name == "." || name == "..") {
        err << "it names a folder\n";
    } else if (ValidateFreeFileName(name).find("UTF-8") != std::string::npos) {
        err << "it is not valid UTF-8 text (file names are UTF-8)\n";
    } else if (TakesTempFileName(name)) {
        err << "names beginning with \".velmora-\" belong to the program's temporary files\n";
    } else {
        err << "it holds one of / \\ : * ? < > | or a control character\n";
    }
    return false;
}

}  // namespace velmora::cli
