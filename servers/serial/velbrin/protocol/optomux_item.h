#pragma once
// Optomux item addresses: the module-type codes and what each implies, the item address text
// "<module type>:<position>[:<option>]" and its check. The device server and the configuration library
// build from this one source. Pure functions: thread-safe.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

namespace qy::optomux {

namespace device_type {
constexpr std::int32_t kDigital = 0;
constexpr std::int32_t kAnalog = 1;
}  // namespace device_type

namespace module {
constexpr std::int32_t kDigitalInput = 0;
constexpr std::int32_t kDigitalOutput = 1;
constexpr std::int32_t kPulseDurationCounter = 2;
constexpr std::int32_t kPulseEventCounter = 3;
constexpr std::int32_t kDigitalLatch = 4;
constexpr std::int32_t kAnalogInput = 16;
constexpr std::int32_t kAnalogOutput = 17;
constexpr std::int32_t kMinimumValue = 19;
constexpr std::int32_t kMaximumValue = 20;
constexpr std::int32_t kTemperatureFirst = 32;  // 32 + probe type 0 to 9
constexpr std::int32_t kTemperatureLast = 41;
}  // namespace module

constexpr bool IsTemperature(std::int32_t moduleType) {
    return moduleType >= module::kTemperatureFirst && moduleType <= module::kTemperatureLast;
}

// What a module type is: its device type, the VARTYPE and access an item of it reports, and the width in
// bytes of one value as the unit stores it. Access is 2 for averaging inputs only when the option is on.
struct ModuleInfo {
    std::int32_t deviceType;
    VARTYPE nativeType;
    WORD access;
    DWORD valueWidth;
};

// Nothing for a code that belongs to no device type.
std::optional<ModuleInfo> FindModule(std::int32_t moduleType, bool optionOn = false) noexcept;

// The address text split into its fields (at most three; text after a fourth ":" is ignored).
struct ItemFields {
    std::int32_t moduleType = 0;  // leading decimal number of field 1 (none: 0; out of range: -1)
    std::string position;         // field 2 as written; empty when there is none
    bool optionOn = false;        // field 3's leading number is not 0
};
ItemFields SplitItemAddress(std::string_view address);

// The leading decimal number of text (optional sign, then digits), as scanf's "%d" reads it: nothing when
// there is no digit or it does not fit in 32 bits.
std::optional<std::int32_t> LeadingDecimal(std::string_view text) noexcept;

// The position mask of an ordinary item: 1 << the leading decimal number of field 2 (none: position 0). Only
// for a position that passed CheckOptomuxItemSettings.
WORD PositionMask(std::string_view position) noexcept;
// A batch item's field 2: a hexadecimal 16-bit mask, or nothing.
std::optional<WORD> HexMask(std::string_view text) noexcept;

// 0 when moduleType belongs to deviceType and position is a decimal 0-15 (or, failing a decimal reading,
// a hexadecimal number: the batch items' masks); 2 for a module type that does not belong; 3 for a position
// that is neither.
WORD CheckOptomuxItemSettings(std::int16_t deviceType, std::int32_t moduleType, std::string_view position);

// The correction the item dialog applies to a stored item that fails the check: code 2 takes the device
// type's default module (Digital Input, else Analog Input), code 3 position "0". The loop is bounded: a
// device type that no default satisfies (neither digital nor analog) ends it with the check's last code
// instead of repeating for ever. Returns that code, 0 when the item is now accepted. corrected, when given,
// hears each refusal's code just before its correction (the dialog tells the user of each).
WORD CorrectOptomuxItemSettings(std::int16_t deviceType, std::int32_t& moduleType, std::string& position,
                                const std::function<void(WORD code)>& corrected = {});

}  // namespace qy::optomux
