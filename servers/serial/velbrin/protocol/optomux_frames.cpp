/*
 * Builds the request text for Optomux units and checks and decodes their replies. One table gives
 * the read letters and value width of a module type; BuildReadCommand and ParseReply share it, so
 * the request and the expected reply layout agree. A write takes two steps: WritePrefix starts the
 * frame, then AppendWriteCommand adds the body and closes it. ParseReply looks at the data
 * characters alone and leaves the checksum and the terminator to the separate checks. Nothing is
 * kept between calls.
 */
#include "servers/serial/velbrin/protocol/optomux_frames.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "framework/base/status_codes.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"
#include "servers/serial/velbrin/protocol/optomux_status.h"

namespace qy::optomux {
namespace {

constexpr char kStart = '>';
constexpr char kCarriageReturn = '\r';

std::string Hex(unsigned value, int digits, bool upper = true) {
    std::array<char, 16> text{};
    // The precision is a minimum, not a limit: 5 with four digits gives "0005", but a value too
    // large for its digits comes out longer. Callers have to bound the value where the field width
    // matters.
    const int length = std::snprintf(text.data(), text.size(), upper ? "%.*X" : "%.*x", digits, value);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// Closes a request: the checksum of everything after ">" and the carriage return.
std::string Closed(std::string frame) {
    // The frame must already begin with ">", which the sum leaves out. For ">00A" the characters
    // add up to 48 + 48 + 65 = 161, so the closed frame is ">00AA1" and the carriage return.
    frame += OptomuxChecksum(std::string_view(frame).substr(1));
    frame += kCarriageReturn;
    return frame;
}

std::string Request(WORD address, char letter, const std::string& data) {
    // The address has to fit in one byte, or it would take more than its two digits and shift the
    // command letter.
    return Closed(kStart + Hex(address, 2) + letter + data);
}

// The read letters: option off, option on; and whether the request carries the mask.
struct ReadLetters {
    char off;
    char on;
    bool withMask;
    // Characters per value in the reply; the parser steps through the data by this width.
    std::size_t valueChars;
};

// A type without an entry here can be neither requested nor parsed, so a new readable type starts
// with its line in this table.
std::optional<ReadLetters> ReadLettersOf(std::int32_t moduleType) {
    switch (moduleType) {
        case module::kDigitalInput:
        case module::kDigitalOutput: return ReadLetters{'M', 'M', false, 4};
        case module::kPulseDurationCounter: return ReadLetters{'e', 'f', true, 4};
        case module::kPulseEventCounter: return ReadLetters{'W', 'X', true, 4};
        case module::kDigitalLatch: return ReadLetters{'Q', 'R', false, 4};
        case module::kAnalogInput: return ReadLetters{'L', 'U', true, 4};
        case module::kAnalogOutput: return ReadLetters{'K', 'K', true, 3};
        case module::kMinimumValue: return ReadLetters{'a', 'c', true, 4};
        case module::kMaximumValue: return ReadLetters{'d', 'f', true, 4};
        default: break;
    }
    if (IsTemperature(moduleType)) {
        return ReadLetters{'l', 'o', true, 4};
    }
    return std::nullopt;
}

// Exactly the hex digits of text, or nothing.
std::optional<unsigned> HexValue(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Both letter cases are accepted. The value holds eight digits at most; the callers here pass
    // no more than four.
    unsigned value = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<unsigned>(digit);
    }
    return value;
}

// The letter of a counter or latch write by value 0, 1, 2; nothing for any other value.
std::optional<char> ThreeWayLetter(WORD w, const char (&letters)[4]) {
    // The array holds three letters and the closing NUL, so the bound of 2 also keeps the NUL from
    // being sent as a command.
    return w <= 2 ? std::optional<char>(letters[w]) : std::nullopt;
}

// The command and data of a write, or the refusal.
struct WriteBody {
    DWORD status = 0;
    std::string text;
};

WriteBody WriteBodyOf(std::int32_t moduleType, bool optionOn, WORD mask, WORD w, const BYTE* value,
                      std::size_t valueSize) {
    // Every accepted write carries the mask as four digits right after its letter.
    const std::string maskText = Hex(mask, 4);
    const auto threeWay = [&](const char (&letters)[4]) {
        const auto letter = ThreeWayLetter(w, letters);
        return letter ? WriteBody{0, *letter + maskText} : WriteBody{status::kOnlyZeroOneTwo, {}};
    };
    switch (moduleType) {
        case module::kDigitalOutput:
            if (w == 0) return {0, "L" + maskText};
            // 0xFFFF is the 16-bit form of VARIANT_TRUE, so a Boolean true switches the output on
            // just as 1 does.
            if (w == 1 || w == 0xFFFF) return {0, "K" + maskText};
            return {status::kOnlyZeroOrOne, {}};
        case module::kPulseDurationCounter: return threeWay("gbc");
        case module::kPulseEventCounter: return threeWay("YUV");
        case module::kDigitalLatch: return threeWay("SOP");
        case module::kAnalogInput:
            return optionOn ? WriteBody{0, "T" + maskText + Hex(w, 4)} : WriteBody{status::kReadOnly, {}};
        case module::kAnalogOutput:
            // Three digits carry 12 bits: a larger value would make a fourth digit the unit reads as data.
            return w <= 0xFFF ? WriteBody{0, "S" + maskText + Hex(w, 3)} : WriteBody{status::kOverRange, {}};
        case module::kMinimumValue: return w == 0 ? WriteBody{0, "b" + maskText} : WriteBody{status::kOnlyZero, {}};
        case module::kMaximumValue: return w == 0 ? WriteBody{0, "e" + maskText} : WriteBody{status::kOnlyZero, {}};
        default: break;
    }
    // Digital inputs and unknown types also end up here and are refused as read-only; only a
    // temperature with its option on goes further.
    if (!IsTemperature(moduleType) || !optionOn) {
        return {status::kReadOnly, {}};
    }
    float degrees = 0.0F;
    // AppendWriteCommand vouches for two bytes only, so the four of the float need their own check
    // before the copy.
    if (valueSize < sizeof degrees) {
        return {qy::status::kGeneralFailure, {}};
    }
    std::memcpy(&degrees, value, sizeof degrees);
    // Truncated to an integer whose low 16 bits are sent; a value no 32-bit integer holds cannot be.
    if (!std::isfinite(degrees) || degrees <= -2147483648.0F || degrees >= 2147483648.0F) {
        return {status::kOverRange, {}};
    }
    const auto whole = static_cast<std::int32_t>(degrees);
    // The fraction is cut towards zero and negatives go out in two's complement: -2.7 becomes -2
    // and is sent as "FFFE".
    return {0, "T" + maskText + Hex(static_cast<unsigned>(whole) & 0xFFFFu, 4)};
}

}  // namespace

std::string OptomuxChecksum(std::string_view text) {
    unsigned sum = 0;
    for (char c : text) {
        // The cast makes a character above 0x7F add its byte value; a signed char would subtract
        // instead.
        sum += static_cast<unsigned char>(c);
    }
    return Hex(sum & 0xFFu, 2);
}

ReadCommand BuildReadCommand(std::int32_t moduleType, bool optionOn, WORD mask, DWORD count, WORD address) {
    const auto letters = ReadLettersOf(moduleType);
    if (!letters) {
        return {};
    }
    ReadCommand command;
    command.valueChars = letters->valueChars;
    // Analog outputs use three characters per value, so two positions give 6 data characters.
    // Without a mask the length is that of one value, whatever the count.
    command.replyDataLength = letters->withMask ? letters->valueChars * count : letters->valueChars;
    command.frame = Request(address, optionOn ? letters->on : letters->off, letters->withMask ? Hex(mask, 4) : "");
    return command;
}

std::string WritePrefix(WORD address) { return kStart + Hex(address, 2, false); }

DWORD AppendWriteCommand(std::string& frame, std::int32_t moduleType, bool optionOn, WORD mask, const BYTE* value,
                         std::size_t valueSize) {
    // Every type needs at least the first 16 bits, so shorter data is refused before anything is
    // read.
    if (value == nullptr || valueSize < sizeof(WORD)) {
        return qy::status::kGeneralFailure;
    }
    WORD w = 0;
    // For a temperature these two bytes are just part of the float, and WriteBodyOf reads the
    // whole value again from the pointer.
    std::memcpy(&w, value, sizeof w);
    const WriteBody body = WriteBodyOf(moduleType, optionOn, mask, w, value, valueSize);
    if (body.status != 0) {
        return body.status;
    }
    // frame must hold only the prefix, not a closed request, because the checksum runs over its
    // address digits as well. Prefix ">0a" with digital output value 1 and mask 0x0001 becomes
    // ">0aK00019D" and the carriage return: the sum is 413, which is 0x9D modulo 256.
    frame = Closed(frame + body.text);
    return 0;
}

std::string PowerUpClearFrame(WORD address) { return Request(address, 'A', ""); }

std::string ConfigurePositionsFrame(WORD address, std::int32_t moduleType, WORD mask) {
    const bool outputs = moduleType == module::kDigitalOutput || moduleType == module::kAnalogOutput;
    return Request(address, outputs ? 'I' : 'H', Hex(mask, 4));
}

std::string ProbeTypeFrame(WORD address, std::int32_t moduleType, WORD mask) {
    // The type must be a temperature one: the probe number is its distance from the first
    // temperature type, kept to one hex digit.
    const auto probe = static_cast<unsigned>(moduleType - module::kTemperatureFirst) & 0xFu;
    return Request(address, 'k', Hex(mask, 4) + Hex(probe, 1));
}

DWORD CheckOptomuxReplyChecksum(std::string_view reply) {
    constexpr std::size_t kChecksumAndTerminator = 3;
    if (reply.size() < kChecksumAndTerminator) {
        return status::kChecksumMismatch;
    }
    // Cut from the end, so data of any length works. In "1000C1" plus terminator the body "1000"
    // sums to 193, which is 0xC1 and matches.
    const std::string_view body = reply.substr(0, reply.size() - kChecksumAndTerminator);
    const std::string_view received = reply.substr(body.size(), 2);
    return OptomuxChecksum(body) == received ? 0 : status::kChecksumMismatch;
}

DWORD CheckOptomuxTerminator(char terminator) {
    return terminator == '\r' || terminator == '.' ? 0 : status::kBadTerminator;
}

DWORD NakStatus(std::string_view digits) {
    const auto code = HexValue(digits.substr(0, 2));
    // The size test is needed because a single digit such as "5" would convert as well and pass
    // for a complete code.
    return code && digits.size() >= 2 ? status::kNakBase + *code : status::kUnknownReply;
}

ParsedReply ParseReply(std::int32_t moduleType, WORD mask, DWORD count, bool batch, std::string_view data) {
    ParsedReply parsed;
    const auto letters = ReadLettersOf(moduleType);
    if (!letters || count == 0) {
        parsed.status = qy::status::kGeneralFailure;
        return parsed;
    }
    const bool wordRead = !letters->withMask;  // types 0, 1, 4: one word for the whole unit
    const DWORD values = wordRead ? 1 : count;
    const std::size_t width = wordRead ? 2 : 4;
    // Sized and zeroed before the data is looked at, so a failure from here on still returns a
    // buffer of the full length.
    parsed.data.assign(values * width, 0);
    parsed.valueStatuses.assign(values, 0);
    // Only data that is too short is refused; characters beyond the expected values are ignored.
    if (data.size() < values * letters->valueChars) {
        parsed.status = status::kUnknownReply;
        return parsed;
    }
    // Clears the values decoded so far, so a read that fails halfway hands out zeros rather than a
    // mix. The buffer keeps its size.
    const auto fail = [&](DWORD status) {
        parsed.status = status;
        std::fill(parsed.data.begin(), parsed.data.end(), BYTE{0});
        return parsed;
    };
    if (wordRead) {
        const auto bits = HexValue(data.substr(0, 4));
        if (!bits) {
            return fail(status::kUnknownReply);
        }
        const WORD masked = static_cast<WORD>(*bits & mask);
        // With bits 0x0105 and mask 0x0004 the masked word is 0x0004. A batch, or a count above 1,
        // stores it as it is; an ordinary item stores 1.
        const WORD stored = batch || count > 1 ? masked : WORD{masked != 0};
        std::memcpy(parsed.data.data(), &stored, sizeof stored);
        return parsed;
    }
    DWORD rangeStatus = 0;
    for (DWORD j = 0; j < values; ++j) {
        const std::string_view text = data.substr(j * letters->valueChars, letters->valueChars);
        BYTE* out = parsed.data.data() + j * width;
        // Tested before the hex conversion, which would reject "?" and fail a whole batch for one
        // empty position.
        if (text.front() == '?') {
            if (!batch) {
                return fail(status::kNoModule);
            }
            parsed.valueStatuses[j] = status::kNoModule;
            continue;
        }
        const auto raw = HexValue(text);
        const bool ranged = moduleType == module::kAnalogInput || moduleType == module::kMinimumValue ||
                            moduleType == module::kMaximumValue;
        // The first character is a range mark and need not be a hex digit, so only the three after
        // it must convert. The value's bytes stay zero.
        if (ranged && text.front() != '1') {
            if (!HexValue(text.substr(1))) {
                return fail(status::kUnknownReply);
            }
            parsed.valueStatuses[j] = text.front() == '0' ? status::kUnderRange : status::kOverRange;
            rangeStatus = parsed.valueStatuses[j];
            continue;
        }
        if (!raw) {
            return fail(status::kUnknownReply);
        }
        if (ranged) {
            // Removes the leading 1 of the range mark: "1800" is 0x1800, less 0x1000 gives 2048.
            const std::int32_t value = static_cast<std::int32_t>(*raw) - 0x1000;
            std::memcpy(out, &value, sizeof value);
        } else if (IsTemperature(moduleType)) {
            // Going through 16 signed bits restores the sign: "0190" is 400 and gives 25.0
            // degrees, "FFF0" is -16 and gives -1.0.
            const float degrees = static_cast<float>(static_cast<std::int16_t>(*raw)) * 0.0625F;
            std::memcpy(out, &degrees, sizeof degrees);
            // Comparing floats for equality is exact here, since every value is a multiple of 1/16
            // that a float holds without rounding. The two limits arrive as "EEF0" and "7FF0".
            if (degrees == -273.0F || degrees == 2047.0F) {
                parsed.valueStatuses[j] = degrees < 0 ? status::kUnderRange : status::kOverRange;
                rangeStatus = parsed.valueStatuses[j];
            }
        } else {
            const std::uint32_t value = *raw;
            std::memcpy(out, &value, sizeof value);
        }
    }
    // Left at 0 for a batch, whose callers must look at the status of each value instead.
    if (!batch) {
        parsed.status = rangeStatus;
    }
    return parsed;
}

}  // namespace qy::optomux
