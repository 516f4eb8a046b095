#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/system_settings.h"

namespace velmora::cli {

// A whole decimal number, or nullopt when the text is anything else.
std::optional<int> ParseIntArgument(const std::string& text);

// A whole number in [minimum, maximum], or nullopt ("2x", "", "-1" for a
// minimum of 1 ...).
std::optional<int> ParseIntInRange(const std::string& text, int minimum, int maximum);

// A colour mode argument: 0 colour, 1 grey, 2 black-and-white.
std::optional<ColorMode> ParseColourArgument(const std::string& text);

// A number of seconds: a finite decimal number in [minimum, maximum], the
// whole text ("abc", "nan", "inf", "1e308", "2s" are refused).
std::optional<double> ParseSeconds(const std::string& text, double minimum, double maximum);

// How an option is written.
enum class OptionKind {
    kFlag,           // --side-by-side
    kValue,          // --count N or --count=N
    kOptionalValue,  // --virtual-camera or --virtual-camera=SOURCE
};

struct OptionSpec {
    std::string name;  // "--count", "-o"
    OptionKind kind = OptionKind::kFlag;
};

// The options every command takes besides its own: --config FILE and
// --set SECTION/Key=VALUE (repeatable).
std::vector<OptionSpec> WithCommonOptions(std::vector<OptionSpec> specs);

// A command's arguments, sorted into options and operands. Anything that
// looks like an option but is none of the command's is an error, so a
// mistyped option never becomes a file name; "--" ends the options, and a
// lone "-" is an operand.
class CArguments {
public:
    // nullopt with `error` set for an unknown option or a missing value.
    static std::optional<CArguments> Parse(const std::vector<std::string>& args,
                                           const std::vector<OptionSpec>& specs,
                                           std::string& error);

    bool Has(const std::string& name) const;
    // The last value given for the option (an optional value given without
    // one is "").
    std::optional<std::string> Value(const std::string& name) const;
    // Every value, in order (for --set).
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Operands() const { return m_operands; }

private:
    std::vector<std::pair<std::string, std::string>> m_options;  // name, value
    std::vector<std::string> m_operands;
};

// Whether the arguments ask for help (--help or -h before any "--").
bool AsksForHelp(const std::vector<std::string>& args);

}  // namespace velmora::cli
