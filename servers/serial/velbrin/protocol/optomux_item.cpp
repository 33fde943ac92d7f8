/*
 * Looks up the traits of Optomux module types, splits item addresses into fields, and checks and
 * corrects item settings. Most numbers are read by LeadingDecimal, which takes a number from the
 * front of a text and ignores what follows it. The check reports a bad module and a bad position
 * with different codes, and the correction uses the code to choose which field to reset before it
 * checks again.
 */
#include "servers/serial/velbrin/protocol/optomux_item.h"

#include <charconv>
#include <cctype>
#include <limits>

namespace qy::optomux {
namespace {

constexpr WORD kModuleRefused = 2;
constexpr WORD kPositionRefused = 3;
constexpr std::int32_t kNotAModule = -1;

std::string_view SkipBlanks(std::string_view text) {
    // isspace is undefined for negative arguments, hence the cast for characters above 0x7F.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

std::optional<ModuleInfo> FindModule(std::int32_t moduleType, bool optionOn) noexcept {
    // Only analog inputs and temperatures use this value; the option changes nothing for the other
    // types.
    const WORD averaging = optionOn ? 2 : 0;
    switch (moduleType) {
        case module::kDigitalInput: return ModuleInfo{device_type::kDigital, VT_BOOL, 0, 2};
        case module::kDigitalOutput: return ModuleInfo{device_type::kDigital, VT_BOOL, 2, 2};
        case module::kPulseDurationCounter:
        case module::kPulseEventCounter: return ModuleInfo{device_type::kDigital, VT_I4, 2, 4};
        case module::kDigitalLatch: return ModuleInfo{device_type::kDigital, VT_I2, 2, 2};
        case module::kAnalogInput: return ModuleInfo{device_type::kAnalog, VT_I4, averaging, 4};
        case module::kAnalogOutput:
        case module::kMinimumValue:
        case module::kMaximumValue: return ModuleInfo{device_type::kAnalog, VT_I4, 2, 4};
        default: break;
    }
    if (IsTemperature(moduleType)) {
        return ModuleInfo{device_type::kAnalog, VT_R4, averaging, 4};
    }
    return std::nullopt;
}

std::optional<std::int32_t> LeadingDecimal(std::string_view text) noexcept {
    text = SkipBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    // One sign at most, directly before the digits: "-5" is read, while "+-5" and "- 5" give
    // nothing.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + (text[digits] - '0');
        // The bound is one above the largest 32-bit value so that -2147483648 still passes; the
        // positive 2147483648 is refused after the sign is applied. Stopping here also keeps a
        // long run of digits from overflowing the 64-bit sum.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

ItemFields SplitItemAddress(std::string_view address) {
    ItemFields fields;
    std::string_view parts[3];
    std::size_t found = 0;
    for (; found < 3; ++found) {
        const std::size_t colon = address.find(':');
        parts[found] = address.substr(0, colon);
        if (colon == std::string_view::npos) {
            // The last part has no colon after it and must still be counted: "3:5" gives two parts
            // and "3:5:1" three. Anything after a third colon is dropped.
            ++found;
            break;
        }
        address.remove_prefix(colon + 1);
    }
    // A code too large for 32 bits is no module; a field without digits is module 0.
    const auto digitsOf = [](std::string_view text) {
        const std::string_view trimmed = SkipBlanks(text);
        const bool hasDigit = trimmed.find_first_of("0123456789") != std::string_view::npos;
        return std::pair{LeadingDecimal(text), hasDigit};
    };
    if (const auto [code, hasDigit] = digitsOf(parts[0]); code) {
        fields.moduleType = *code;
    } else {
        // "99999999999" has digits but no 32-bit value, and "x5" has a digit but no leading
        // number; both become kNotAModule. An empty field becomes 0.
        fields.moduleType = hasDigit ? kNotAModule : 0;
    }
    if (found >= 2) {
        // Stays text, because a position can be written in decimal or as a hexadecimal mask, which
        // PositionMask and HexMask read differently.
        fields.position = std::string(parts[1]);
    }
    if (found >= 3) {
        const auto option = LeadingDecimal(parts[2]);
        fields.optionOn = option.value_or(0) != 0;
    }
    return fields;
}

WORD PositionMask(std::string_view position) noexcept {
    const std::int32_t value = LeadingDecimal(position).value_or(0);
    // Position "5" gives 1 << 5, or 0x0020. Text without a number, or a number outside 0 to 15,
    // falls back to the bit of position 0.
    return value >= 0 && value <= 15 ? static_cast<WORD>(1u << value) : WORD{1};
}

std::optional<WORD> HexMask(std::string_view text) noexcept {
    text = SkipBlanks(text);
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    unsigned value = 0;
    // from_chars accepts neither blanks nor a "0x" prefix, which is why both are removed first. It
    // stops at the first character that is not a hex digit, and the rest is ignored.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end == text.data() || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<WORD>(value);
}

WORD CheckOptomuxItemSettings(std::int16_t deviceType, std::int32_t moduleType, std::string_view position) {
    const auto info = FindModule(moduleType);
    if (!info || info->deviceType != deviceType) {
        return kModuleRefused;
    }
    // Decimal wins wherever the text starts with a number: "10" is position 10, and "16" is
    // refused without being tried as hexadecimal. Only text such as "FF" reaches the hexadecimal
    // test.
    if (const auto decimal = LeadingDecimal(position)) {
        return *decimal >= 0 && *decimal <= 15 ? 0 : kPositionRefused;
    }
    // "%X" reads any leading hexadecimal digits (optionally after "0x"), whatever their number.
    std::string_view hex = SkipBlanks(position);
    if (hex.starts_with("0x") || hex.starts_with("0X")) {
        hex.remove_prefix(2);
    }
    return !hex.empty() && std::isxdigit(static_cast<unsigned char>(hex.front())) != 0 ? 0 : kPositionRefused;
}

WORD CorrectOptomuxItemSettings(std::int16_t deviceType, std::int32_t& moduleType, std::string& position,
                                const std::function<void(WORD code)>& corrected) {
    // One correction per field at most: after both, a further refusal cannot be corrected.
    WORD code = CheckOptomuxItemSettings(deviceType, moduleType, position);
    for (int pass = 0; pass < 2 && code != 0; ++pass) {
        // Called before the field is changed, so the caller's moduleType and position still hold
        // the refused values at that moment.
        if (corrected) {
            corrected(code);
        }
        // The check looks at the position only once the module is accepted. With both wrong, the
        // first pass resets the module and the second the position.
        if (code == kModuleRefused) {
            moduleType = deviceType == device_type::kDigital ? module::kDigitalInput : module::kAnalogInput;
        } else {
            position = "0";
        }
        code = CheckOptomuxItemSettings(deviceType, moduleType, position);
    }
    // Still the module code when deviceType is neither digital nor analog, as no default module
    // can match it.
    return code;
}

}  // namespace qy::optomux
