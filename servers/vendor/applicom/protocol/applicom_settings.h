#pragma once
// The two settings strings of an Applicom configuration: a communication resource's
// "Board ID=%d;Channel Number=%d;Mode=%d;Protocol=%d" (note the order: board, channel, mode, protocol) and a
// device's "Mode=%d;Syntax=%d". Pure functions: thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::applicom {

// A new record holds values the range checks refuse, so that a field a text does not give is never taken for
// a configured one.
struct ApplicomResourceParams {
    std::int32_t boardId = 0;         // 1 to 8
    std::int32_t channelNumber = -1;  // 0 to 3
    std::int32_t protocol = -1;       // masterinfo's code; 255 for none
    std::int32_t mode = -1;           // 0 local, 1 image

    friend bool operator==(const ApplicomResourceParams&, const ApplicomResourceParams&) = default;
};

struct ApplicomDeviceParams {
    std::int32_t mode = -1;
    std::int32_t syntax = -1;  // 0 standard

    friend bool operator==(const ApplicomDeviceParams&, const ApplicomDeviceParams&) = default;
};

std::string FormatApplicomResourceParams(const ApplicomResourceParams& params);
std::string FormatApplicomDeviceParams(const ApplicomDeviceParams& params);

// Reads the fields in the text's order, as far as the text matches: each key (a blank of the key matching any
// run of blanks), then a decimal number (blanks before it, a sign, digits that fit 32 bits). True only when every field was read; the fields read
// before a mismatch are stored, the others keep their values. Text after the last number is not looked at.
bool ParseApplicomResourceParams(std::string_view text, ApplicomResourceParams& out);
bool ParseApplicomDeviceParams(std::string_view text, ApplicomDeviceParams& out);

// What a resource's settings text makes of it, starting from a new record: 0; 32911 for a text that does not
// parse or a mode other than 0 and 1; 32912 for a board outside 1 to 8; 32913 for an image resource whose
// channel is outside 0 to 3 (a local resource is the board's own database and has no channel).
DWORD ApplicomResourceFromText(std::string_view text, ApplicomResourceParams& out);

}  // namespace qy::applicom
