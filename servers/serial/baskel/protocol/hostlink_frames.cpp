/*
 * Builds the text frames of Host Link commands and turns reply characters back into values. Reads,
 * bit writes, the mode change and the abort go through CommandFrame; word and flag writes are
 * encoded by EncodeWriteData and then cut up by WriteFrames. ReplyFrames works out in advance how
 * a reply will be cut, using the same FrameCount arithmetic with its own capacities.
 */
#include "servers/serial/baskel/protocol/hostlink_frames.h"

#include <algorithm>
#include <cstdio>

#include "platform/com/oleauto.h"

namespace qy::hostlink {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string TwoDigits(int unit) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", unit);
    return text;
}

// Data characters per frame: a lone frame, the first of several, every later one.
struct Capacity {
    std::size_t single;
    std::size_t first;
    std::size_t next;
    // Flags count one character short of what the frames hold: a flag transfer that would fill its last
    // frame exactly takes one more, empty, frame (the controller sends one; we never do, see WriteFrames).
    std::size_t slack;
};
constexpr Capacity kReplyWords{120, 120, 124, 0};
constexpr Capacity kReplyFlags{120, 121, 125, 1};
constexpr Capacity kWriteWords{116, 116, 124, 0};
constexpr Capacity kWriteFlags{118, 119, 125, 1};

// Frames for total characters: one when they fit a lone frame, else the fewest n (at least 2) with
// total <= first + (n - 1) x next - slack.
std::size_t FrameCount(const Capacity& c, std::size_t total) {
    if (total <= c.single) return 1;
    // In all four capacities first - slack equals single, so this is at least 1 here and cannot
    // wrap. A reply of 124 word characters leaves 4 beyond the first frame and takes 2 frames; one
    // of 246 flags gives 126 and takes 3, the last of them empty.
    const std::size_t beyondFirst = total + c.slack - c.first;
    return std::max<std::size_t>(2, 1 + (beyondFirst + c.next - 1) / c.next);
}

int Digit(char c, int base) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string Fcs(std::string_view text) {
    unsigned value = 0;
    // For "@00XZ" the two zeros cancel out and 40 ^ 58 ^ 5A (hex) leaves 42, so the whole abort
    // frame is "@00XZ42*\r".
    for (char c : text) value ^= static_cast<unsigned char>(c);
    return {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
}

bool CheckFcs(std::string_view frame, std::size_t n) noexcept {
    // The size test comes first because both check characters are indexed directly below.
    if (frame.size() < n + 2) return false;
    const std::string expected = Fcs(frame.substr(0, n));
    return frame[n] == expected[0] && frame[n + 1] == expected[1];
}

std::string CommandFrame(int unit, std::string_view header, std::string_view text) {
    std::string frame = "@" + TwoDigits(unit);
    frame += header;
    frame += text;
    frame += Fcs(frame);
    frame += "*\r";
    return frame;
}

std::string Operand(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%04lu", static_cast<unsigned long>(value));
    return text;
}

std::string ReadCommand(int unit, Area area, long word, long count) {
    return CommandFrame(unit, InfoOf(area).readHeader, Operand(word) + Operand(count));
}

std::string MonitorCommand(int unit) { return CommandFrame(unit, "SC", "02"); }

std::string AbortCommand(int unit) { return CommandFrame(unit, "XZ", ""); }

// The length is given explicitly because a view made from the bare literal would stop at the zero
// byte and lose it.
std::string_view InitializationString() noexcept { return std::string_view("@**\r\0", 5); }

std::vector<ReplyFrame> ReplyFrames(ItemKind kind, std::size_t dataChars) {
    const Capacity& c = kind == ItemKind::Flag ? kReplyFlags : kReplyWords;
    const std::size_t n = FrameCount(c, dataChars);
    if (n == 1) {
        return {ReplyFrame{dataChars + kShortReply, kReplyHead, dataChars, true}};
    }
    std::vector<ReplyFrame> frames;
    frames.push_back({kReplyHead + c.first + 3, kReplyHead, c.first, false});
    for (std::size_t i = 1; i + 1 < n; ++i) frames.push_back({c.next + 3, 0, c.next, false});
    // What the first and middle frames leave over. For 124 word characters the frames are 130
    // characters (7 head, 120 data, 3 trailer) and 8 (4 data, 4 trailer). For 121 flags the rest
    // is 0 and the last frame is its trailer alone.
    const std::size_t rest = dataChars - c.first - c.next * (n - 2);
    frames.push_back({rest + 4, 0, rest, true});
    return frames;
}

BitAction BitActionOf(std::span<const BYTE> value) noexcept {
    if (value.empty()) return BitAction::Reset;
    const unsigned first = value[0] | (value.size() > 1 ? static_cast<unsigned>(value[1]) << 8 : 0u);
    // A boolean true (0xFFFF) sets the bit: read by its first byte alone it would cancel every force, the
    // opposite of what the caller asked. Any other value whose first byte is neither 0 nor 1 still cancels.
    if (first == static_cast<std::uint16_t>(VARIANT_TRUE)) return BitAction::Set;
    if (value[0] != 0 && value[0] != 1) return BitAction::Cancel;
    // The first byte is 0 or 1 by now, but the second still counts: bytes 00 01 make 256 and set
    // the bit.
    return first != 0 ? BitAction::Set : BitAction::Reset;
}

std::string BitWriteFrame(int unit, Area area, long word, int bit, long forceMode, BitAction action) {
    // Cancel is handled before the area is looked at, since KC carries no address; it therefore
    // works in areas without a force header and under either force mode.
    if (action == BitAction::Cancel) return CommandFrame(unit, "KC", "");
    const AreaInfo& info = InfoOf(area);
    if (forceMode != 0) {
        const std::string_view header = action == BitAction::Set ? info.setHeader : info.resetHeader;
        if (header.empty()) return {};
        return CommandFrame(unit, header, Operand(word) + TwoDigits(bit));
    }
    if (info.maskHeader.empty()) return {};
    std::string mask(16, '0');
    // Bit 15 is the leftmost character, so setting bit 3 changes index 12 and gives
    // "0000000000003000". The bit must be within 0..15 or the index leaves the mask.
    mask[static_cast<std::size_t>(15 - bit)] = action == BitAction::Set ? '3' : '2';
    return CommandFrame(unit, info.maskHeader, Operand(word) + mask);
}

DWORD EncodeWriteData(Area area, ItemKind kind, std::span<const std::uint16_t> values, std::string& out) {
    std::string text;
    char element[8];
    for (std::uint16_t value : values) {
        if (kind == ItemKind::Flag) {
            // Only 0 and 1 mean anything to a flag; any other value sets it.
            text += value != 0 ? '1' : '0';
            continue;
        }
        if (area == Area::PV) {
            // Four decimal digits hold no more than 9999. The text is built in a local, so a
            // refusal part-way through the values leaves out as it was.
            if (value > 9999) return 32910;
            std::snprintf(element, sizeof element, "%04u", static_cast<unsigned>(value));
        } else {
            std::snprintf(element, sizeof element, "%04X", static_cast<unsigned>(value));
        }
        text += element;
    }
    out = std::move(text);
    return 0;
}

std::size_t WriteFrameCount(ItemKind kind, std::size_t elements) {
    if (kind == ItemKind::Bit) return 1;
    const Capacity& c = kind == ItemKind::Flag ? kWriteFlags : kWriteWords;
    // Uses the same capacities and arithmetic as WriteFrames, so the two agree; change them
    // together.
    return FrameCount(c, elements * CharsPerElement(kind));
}

std::vector<std::string> WriteFrames(int unit, Area area, long word, ItemKind kind, std::string_view data) {
    const std::string head = "@" + TwoDigits(unit) + std::string(InfoOf(area).writeHeader) + Operand(word);
    const Capacity& c = kind == ItemKind::Flag ? kWriteFlags : kWriteWords;
    const std::size_t n = FrameCount(c, data.size());
    std::vector<std::size_t> lengths;
    if (n == 1) {
        lengths.push_back(data.size());
    } else {
        lengths.push_back(c.first);
        for (std::size_t i = 1; i + 1 < n; ++i) lengths.push_back(c.next);
        lengths.push_back(data.size() - c.first - c.next * (n - 2));
        // With 244 flags the lengths start as 119, 125 and 0, and become 119, 124 and 1. With 119
        // flags they go from 119 and 0 to 118 and 1.
        if (lengths.back() == 0) {
            --lengths[n - 2];
            lengths.back() = 1;
        }
    }
    std::vector<std::string> frames;
    std::size_t at = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string frame = i == 0 ? head : std::string();
        frame += data.substr(at, lengths[i]);
        at += lengths[i];
        // Each frame has its own check sequence: the first covers the head and its data, a later
        // one just its own data.
        frame += Fcs(frame);
        frame += i + 1 == lengths.size() ? "*\r" : "\r";
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool DecodeElement(Area area, ItemKind kind, std::string_view chars, std::uint16_t& out) noexcept {
    if (kind == ItemKind::Flag) {
        if (chars.size() != 1) return false;
        out = chars[0] == '0' ? 0 : 1;
        return true;
    }
    if (chars.size() != 4) return false;
    // "0031" is 31 in PV and 49 elsewhere, while "001F" is refused in PV. Four digits reach at
    // most 65535, so the narrowing below loses nothing, and a refusal leaves out untouched.
    const int base = area == Area::PV ? 10 : 16;
    unsigned value = 0;
    for (char c : chars) {
        const int digit = Digit(c, base);
        if (digit < 0) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace qy::hostlink
