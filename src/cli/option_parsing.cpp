/*
 * Turns command-line text into values: strict whole-number, range, colour and seconds parsers, and
 * CArguments, which sorts a command's arguments into options and operands by a list of
 * OptionSpecs. Parse keeps options as name-value pairs in the order given, so repeated options
 * keep every occurrence. Has, Value and Values answer by scanning that list. Every parser gives
 * nullopt rather than a partial result.
 */
#include "cli/option_parsing.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmora::cli {

std::optional<int> ParseIntArgument(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // Requiring `next == end` makes "12x" fail, since from_chars stops at the first non-digit;
    // text beyond the int range fails through the error code.
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

std::optional<int> ParseIntInRange(const std::string& text, int minimum, int maximum) {
    const std::optional<int> value = ParseIntArgument(text);
    if (!value || *value < minimum || *value > maximum) return std::nullopt;
    return value;
}

std::optional<ColorMode> ParseColourArgument(const std::string& text) {
    const std::optional<int> value = ParseIntInRange(text, 0, 2);
    if (!value) return std::nullopt;
    // The range check means the cast only ever meets 0, 1 or 2.
    return static_cast<ColorMode>(*value);
}

std::optional<double> ParseSeconds(const std::string& text, double minimum, double maximum) {
    // strtod's grammar without its words: digits, one point, no exponent
    // ("1e308" is a number of seconds nobody means).
    if (text.empty()) return std::nullopt;
    bool digits = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Only digits and at most one point pass, so signs, exponents, "nan" and "inf" fail
            // before strtod sees them. "." alone fails the digit test, while "5." and ".5" pass.
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    // A long enough run of digits still overflows to infinity in strtod, which isfinite refuses.
    if (!std::isfinite(value) || value < minimum || value > maximum) return std::nullopt;
    return value;
}

std::vector<OptionSpec> WithCommonOptions(std::vector<OptionSpec> specs) {
    specs.push_back({"--config", OptionKind::kValue});
    specs.push_back({"--set", OptionKind::kValue});
    return specs;
}

std::optional<CArguments> CArguments::Parse(const std::vector<std::string>& args,
                                            const std::vector<OptionSpec>& specs,
                                            std::string& error) {
    CArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is an operand, even text starting with a dash.
        if (arg == "--") {
            parsed.m_operands.insert(parsed.m_operands.end(),
                                     args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // A lone "-" and any text not starting with '-' is an operand.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.m_operands.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        // The name is the text before the first '=', or the whole argument when there is none:
        // "--gap=4" gives "--gap".
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : specs) {
            // There is no break, so with duplicate specs the last match wins.
            if (candidate.name == name) spec = &candidate;
        }
        if (spec == nullptr) {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        std::string value;
        switch (spec->kind) {
            case OptionKind::kFlag:
                if (equals != std::string::npos) {
                    error = "option '" + name + "' takes no value";
                    return std::nullopt;
                }
                break;
            case OptionKind::kOptionalValue:
                // An optional value is never taken from the next argument, so in "--name file" the
                // file stays an operand and the value is "".
                if (equals != std::string::npos) value = arg.substr(equals + 1);
                break;
            case OptionKind::kValue:
                if (equals != std::string::npos) {
                    value = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    // The next argument is taken even when it starts with '-', so "--gap -1" hands
                    // "-1" on to the range check.
                    value = args[++i];
                } else {
                    error = "option '" + name + "' needs a value";
                    return std::nullopt;
                }
                break;
        }
        parsed.m_options.emplace_back(name, value);
    }
    return parsed;
}

bool CArguments::Has(const std::string& name) const {
    for (const auto& option : m_options) {
        if (option.first == name) return true;
    }
    return false;
}

std::optional<std::string> CArguments::Value(const std::string& name) const {
    // Every match overwrites `value`, so the last one wins: "--gap 1 --gap 2" gives "2".
    std::optional<std::string> value;
    for (const auto& option : m_options) {
        if (option.first == name) value = option.second;
    }
    return value;
}

std::vector<std::string> CArguments::Values(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& option : m_options) {
        if (option.first == name) values.push_back(option.second);
    }
    return values;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // Only raw text is compared, so "-o -h" counts as a help request, while a "-h" after "--"
        // does not.
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

}  // namespace velmora::cli
