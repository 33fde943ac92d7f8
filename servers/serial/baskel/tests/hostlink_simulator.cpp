/*
 * Plays the controllers' side of a Host Link line for tests. Answer takes one received frame,
 * checks it, gathers the frames of a long command and passes the whole to Execute, which works on
 * the unit's memory and builds its answer through Reply and Finish. An empty string means silence.
 * The frames of a long reply wait in pendingFrames_ until the master asks for each with a CR.
 * Tests queue faults under the mutex that Answer holds throughout, so the helpers it calls take no
 * lock themselves.
 */
#include "servers/serial/baskel/tests/hostlink_simulator.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace baskel_test {
namespace {

// The area each command header names, with its kind of command.
struct Command {
    enum class Kind { Read, Write } kind;
    const char* area;
};
std::optional<Command> CommandOf(const std::string& header) {
    static const std::map<std::string, Command> table{
        {"RR", {Command::Kind::Read, "IR"}},  {"RD", {Command::Kind::Read, "DM"}},
        {"RH", {Command::Kind::Read, "HR"}},  {"RJ", {Command::Kind::Read, "AR"}},
        {"RL", {Command::Kind::Read, "LR"}},  {"RG", {Command::Kind::Read, "TC"}},
        {"RC", {Command::Kind::Read, "PV"}},  {"WR", {Command::Kind::Write, "IR"}},
        {"WD", {Command::Kind::Write, "DM"}}, {"WH", {Command::Kind::Write, "HR"}},
        {"WJ", {Command::Kind::Write, "AR"}}, {"WL", {Command::Kind::Write, "LR"}},
        {"WG", {Command::Kind::Write, "TC"}}, {"WC", {Command::Kind::Write, "PV"}},
    };
    const auto found = table.find(header);
    return found == table.end() ? std::nullopt : std::optional<Command>(found->second);
}

// The area of a force operand ("CIO ", "HR  ", ...).
const char* ForceArea(const std::string& operand) {
    // The trailing blanks are part of the operand and must match exactly. DM and TC have no entry,
    // so forcing them ends in the entry-number end code.
    if (operand == "CIO ") return "IR";
    if (operand == "HR  ") return "HR";
    if (operand == "AR  ") return "AR";
    if (operand == "LR  ") return "LR";
    if (operand == "PV  ") return "PV";
    return nullptr;
}

// Stricter than atol alone: an empty field, a sign or a blank gives nothing, so a malformed
// operand is refused and not read as 0.
std::optional<long> Decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return std::atol(text.c_str());
}

// The value 564 becomes "0234" in most areas but "0564" in PV, and "1" in TC. A PV cell has to
// stay at or below 9999 to keep to four characters.
std::string Element(const std::string& area, std::uint16_t value) {
    char text[8];
    if (area == "TC") return value != 0 ? "1" : "0";
    std::snprintf(text, sizeof text, area == "PV" ? "%04u" : "%04X", static_cast<unsigned>(value));
    return text;
}

// EndCodeStatus turns these four into 33015, 33017, 32997 and 33016, in this order.
constexpr int kEndFcs = 0x13;
constexpr int kEndEntry = 0x15;
constexpr int kEndRunMode = 0x01;
constexpr int kEndFormat = 0x14;

}  // namespace

SimController::SimController() {
    for (const char* area : {"IR", "DM", "HR", "AR", "LR", "TC", "PV"}) areas[area].assign(kWords, 0);
}

// Answering starts in the constructor's body, when the members that Answer uses already exist.
HostLinkSimulator::HostLinkSimulator(int fd) : LineSimulator(fd) { StartAnswering(); }

// Stops here and not later, because those members are destroyed as soon as this body ends.
HostLinkSimulator::~HostLinkSimulator() { Stop(); }

// Each queued code replaces the result of one reply. The command has been executed by then, so a
// write answered with an injected code has still changed the memory.
void HostLinkSimulator::InjectEndCode(int code, std::size_t count) {
    std::lock_guard lock(mutex_);
    endCodes_.insert(endCodes_.end(), count, code);
}

void HostLinkSimulator::InjectBadFcs(std::size_t count) {
    std::lock_guard lock(mutex_);
    badFcs_ += count;
}

// A later call replaces an earlier one, and 0 means no cut; a reply that is missing altogether
// needs InjectSilence.
void HostLinkSimulator::InjectCut(std::size_t keep) {
    std::lock_guard lock(mutex_);
    cutAt_ = keep;
}

// Counts every incoming request, a CR or an abort included. A silenced request is dropped before
// it is parsed, so it has no effect on the memory.
void HostLinkSimulator::InjectSilence(std::size_t count) {
    std::lock_guard lock(mutex_);
    silent_ += count;
}

// The exclusive-or of all characters as two upper-case hex digits: for "@00" the two zeros cancel
// out and "40" remains.
std::string HostLinkSimulator::Fcs(const std::string& text) {
    unsigned value = 0;
    for (char c : text) value ^= static_cast<unsigned char>(c);
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    return digits;
}

// A frame's FCS and terminator, with the injections applied.
std::string HostLinkSimulator::Finish(std::string frame) {
    // A trailing '*' is the callers' mark for a last frame. It is taken off first because the FCS
    // does not cover it.
    const bool last = frame.size() >= 1 && frame.back() == '*';
    if (last) frame.pop_back();
    std::string fcs = Fcs(frame);
    if (badFcs_ > 0) {
        --badFcs_;
        // Changes one digit to another valid one, so the frame keeps its length and form and fails
        // on the checksum alone.
        fcs[1] = fcs[1] == '0' ? '1' : '0';
    }
    frame += fcs + (last ? "*\r" : "\r");
    // The cut applies to the finished frame, FCS and terminator included. The waiting frames go
    // too, so a CR after a cut reply gets no answer.
    if (cutAt_ > 0) {
        frame.resize(std::min(frame.size(), cutAt_));
        cutAt_ = 0;
        pendingFrames_.clear();
    }
    return frame;
}

std::string HostLinkSimulator::Reply(int unit, const std::string& header, int endCode, const std::string& data) {
    char head[16];
    std::snprintf(head, sizeof head, "@%02d%s%02X", unit, header.c_str(), static_cast<unsigned>(endCode));
    if (!endCodes_.empty()) {
        const int injected = endCodes_.front();
        endCodes_.pop_front();
        std::snprintf(head, sizeof head, "@%02d%s%02X", unit, header.c_str(), static_cast<unsigned>(injected));
        return Finish(std::string(head) + "*");
    }
    if (endCode != 0 || data.size() <= 120) return Finish(std::string(head) + data + "*");
    // A long reply: the first frame and every later one as the master asks for them.
    const bool flags = header == "RG";
    // Word frames hold multiples of four characters, so no element is split here: 40 words are 160
    // characters, sent as 120 and 40. Flags take one character each, and 246 of them fill 121 and
    // 125 exactly, which calls for the extra empty frame.
    const std::size_t first = flags ? 121 : 120;
    const std::size_t next = flags ? 125 : 124;
    std::vector<std::string> frames{std::string(head) + data.substr(0, first)};
    for (std::size_t at = first; at < data.size(); at += next) frames.push_back(data.substr(at, next));
    // Flags that fill their last frame exactly are followed by one more, empty, frame.
    if (flags && (data.size() - first) % next == 0) frames.push_back("");
    // The mark must be set before the frames are queued, since Finish recognises the last one by
    // it when it is sent.
    frames.back() += "*";
    for (std::size_t i = 1; i < frames.size(); ++i) pendingFrames_.push_back(frames[i]);
    return Finish(frames[0]);
}

std::string HostLinkSimulator::Answer(const std::string& request) {
    std::lock_guard lock(mutex_);
    if (silent_ > 0) {
        --silent_;
        return {};
    }
    if (request == "\r") {
        if (pendingFrames_.empty()) return {};
        std::string frame = pendingFrames_.front();
        pendingFrames_.pop_front();
        return Finish(frame);
    }
    // Any request other than a CR gives up the rest of an earlier long reply, so its frames cannot
    // answer a later CR.
    pendingFrames_.clear();
    // The length test also keeps the subtraction for body below from wrapping round.
    if (request.size() < 3 || request.rfind("@**", 0) == 0) return {};  // the initialisation, a stray byte
    const bool last = request.size() >= 4 && request.substr(request.size() - 2) == "*\r";
    const std::size_t body = request.size() - (last ? 4 : 3);
    const std::string text = request.substr(0, body);
    const bool fcsGood = request.substr(body, 2) == Fcs(text);
    // Continuation frames carry no unit or header, so the unit is remembered from the first frame
    // and the text is appended as it comes.
    if (!incoming_.empty()) {  // a continuation frame of a long write
        if (!fcsGood) {
            incoming_.clear();
            return Reply(incomingUnit_, "WD", kEndFcs, "");
        }
        incoming_ += text;
        if (!last) return "\r";
        std::string whole;
        // Empties incoming_ before executing, so the next frame is read as a new command.
        whole.swap(incoming_);
        const auto found = stations_.find(incomingUnit_);
        return Execute(incomingUnit_, found->second, whole.substr(3, 2), whole.substr(5));
    }
    if (request[0] != '@' || body < 5) return {};
    const auto unit = Decimal(request.substr(1, 2));
    // A unit that is not on the line gives no answer at all, which the master sees as a time-out.
    if (!unit || stations_.find(static_cast<int>(*unit)) == stations_.end()) return {};
    const std::string header = request.substr(3, 2);
    if (!fcsGood) return Reply(static_cast<int>(*unit), header, kEndFcs, "");
    if (!last) {
        incoming_ = text;
        incomingUnit_ = static_cast<int>(*unit);
        return "\r";
    }
    return Execute(static_cast<int>(*unit), stations_.at(static_cast<int>(*unit)), header, text.substr(5));
}

std::string HostLinkSimulator::Execute(int unit, SimController& controller, const std::string& header,
                                       const std::string& text) {
    // The abort has no reply, and Abort on the master's side does not wait for one.
    if (header == "XZ") return {};
    if (header == "SC") {
        // All three modes are accepted, but only "02" allows the writes and forces below.
        if (text != "02" && text != "03" && text != "00") return Reply(unit, header, kEndFormat, "");
        controller.monitorMode = text == "02";
        ++controller.modeChanges;
        return Reply(unit, header, 0, "");
    }
    if (header == "KC") return Reply(unit, header, controller.monitorMode ? 0 : kEndRunMode, "");
    if (header == "KS" || header == "KR" || header == "FK") {
        // Four characters of area, four of word, then a two-digit bit or a 16-character mask: "HR
        // 001005" is bit 5 of HR word 10.
        const char* area = text.size() >= 4 ? ForceArea(text.substr(0, 4)) : nullptr;
        const auto word = text.size() >= 8 ? Decimal(text.substr(4, 4)) : std::nullopt;
        if (area == nullptr || !word || *word >= static_cast<long>(SimController::kWords)) {
            return Reply(unit, header, kEndEntry, "");
        }
        if (!controller.monitorMode) return Reply(unit, header, kEndRunMode, "");
        std::uint16_t& value = controller.Area(area)[static_cast<std::size_t>(*word)];
        if (header == "FK") {
            const std::string mask = text.substr(8);
            if (mask.size() != 16) return Reply(unit, header, kEndFormat, "");
            for (int i = 0; i < 16; ++i) {
                // The mask's first character stands for bit 15. A '3' sets the bit, a '2' clears
                // it and any other character leaves it as it is.
                const auto bit = static_cast<std::uint16_t>(1u << (15 - i));
                if (mask[static_cast<std::size_t>(i)] == '3') value |= bit;
                if (mask[static_cast<std::size_t>(i)] == '2') value &= static_cast<std::uint16_t>(~bit);
            }
            return Reply(unit, header, 0, "");
        }
        const auto bit = text.size() == 10 ? Decimal(text.substr(8, 2)) : std::nullopt;
        if (!bit || *bit > 15) return Reply(unit, header, kEndFormat, "");
        const auto mask = static_cast<std::uint16_t>(1u << *bit);
        value = header == "KS" ? static_cast<std::uint16_t>(value | mask) : static_cast<std::uint16_t>(value & ~mask);
        return Reply(unit, header, 0, "");
    }
    const std::optional<Command> command = CommandOf(header);
    // This reply has no end code, so it bypasses Reply and leaves the injected codes queued; a bad
    // FCS or a cut still applies.
    if (!command) return Finish("@" + std::string(unit < 10 ? "0" : "") + std::to_string(unit) + "IC*");
    const std::string area = command->area;
    const auto word = text.size() >= 4 ? Decimal(text.substr(0, 4)) : std::nullopt;
    if (!word) return Reply(unit, header, kEndFormat, "");
    std::vector<std::uint16_t>& memory = controller.Area(area);
    if (command->kind == Command::Kind::Read) {
        const auto count = text.size() == 8 ? Decimal(text.substr(4, 4)) : std::nullopt;
        if (!count) return Reply(unit, header, kEndFormat, "");
        if (*word + *count > static_cast<long>(memory.size())) return Reply(unit, header, kEndEntry, "");
        std::string data;
        for (long i = 0; i < *count; ++i) data += Element(area, memory[static_cast<std::size_t>(*word + i)]);
        return Reply(unit, header, 0, data);
    }
    if (!controller.monitorMode) return Reply(unit, header, kEndRunMode, "");
    const std::string data = text.substr(4);
    const std::size_t width = area == "TC" ? 1 : 4;
    if (data.size() % width != 0) return Reply(unit, header, kEndFormat, "");
    // Checked before the first cell is stored, so a write that runs past the area changes nothing.
    if (*word + static_cast<long>(data.size() / width) > static_cast<long>(memory.size())) {
        return Reply(unit, header, kEndEntry, "");
    }
    for (std::size_t i = 0; i < data.size() / width; ++i) {
        const std::string field = data.substr(i * width, width);
        // The number bases mirror Element, so a value written and read back gives the same
        // characters.
        const unsigned long value = std::strtoul(field.c_str(), nullptr, area == "PV" || area == "TC" ? 10 : 16);
        memory[static_cast<std::size_t>(*word) + i] = static_cast<std::uint16_t>(value);
    }
    return Reply(unit, header, 0, "");
}

}  // namespace baskel_test
