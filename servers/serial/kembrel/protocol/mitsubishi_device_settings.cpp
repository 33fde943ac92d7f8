/*
 * Turns a device's settings text into its four fields and checks or repairs a device before use.
 * The parser walks a Reader along the text from left to right. Each successful read moves the
 * shared position, and a failed one leaves it where it was. The check is independent of the parser
 * and works in place on its own struct.
 */
#include "servers/serial/kembrel/protocol/mitsubishi_device_settings.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

namespace qy::mitsubishi {
namespace {

// Milliseconds. A request carries the wait in tens as one hexadecimal digit, so 150 goes out as F
// and 160 would not fit.
constexpr int kLongestWait = 150;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool Literal(std::string_view literal) {
        if (text_.substr(at_, literal.size()) != literal) {
            return false;
        }
        at_ += literal.size();
        return true;
    }

    // One or two hexadecimal characters, as two: "5" and " 5" (a blank-padding writer's) both give "05".
    std::optional<std::string> HexPair() {
        const bool blank = at_ < text_.size() && text_[at_] == ' ';
        const std::size_t start = blank ? at_ + 1 : at_;
        std::size_t end = start;
        // After a blank only one digit is taken, so " 5A" yields "05" and leaves the A, on which
        // the next Literal fails.
        while (end < text_.size() && end - start < (blank ? 1u : 2u) &&
               std::isxdigit(static_cast<unsigned char>(text_[end])) != 0) {
            ++end;
        }
        if (end == start) {
            return std::nullopt;
        }
        at_ = end;
        std::string pair(text_.substr(start, end - start));
        return pair.size() == 1 ? "0" + pair : pair;
    }

    // A decimal number as a scan for one would read it: blanks, a sign, digits.
    std::optional<int> Number() {
        std::size_t end = at_;
        while (end < text_.size() && std::isspace(static_cast<unsigned char>(text_[end])) != 0) ++end;
        const std::size_t sign = end;
        if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
        const std::size_t digits = end;
        // Nine digits at most, so atoi's result fits an int; a tenth digit stays unread.
        while (end < text_.size() && end - digits < 9 && std::isdigit(static_cast<unsigned char>(text_[end])) != 0) {
            ++end;
        }
        if (end == digits) {
            return std::nullopt;
        }
        const int value = std::atoi(std::string(text_.substr(sign, end - sign)).c_str());
        at_ = end;
        return value;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

MitsubishiDeviceSettings ParseMitsubishiDeviceSettings(std::string_view text) {
    Reader reader(text);
    std::optional<std::string> station;
    std::optional<std::string> pc;
    std::optional<int> wait;
    std::optional<int> batch;
    // The order matters, as each read starts where the last one ended. An optional holding 0 still
    // counts as read, so "Wait=0" does not end the chain. Text after the batch number is ignored.
    if (reader.Literal("Station=") && (station = reader.HexPair()) && reader.Literal(";PC=") &&
        (pc = reader.HexPair()) && reader.Literal(";Wait=") && (wait = reader.Number()) &&
        reader.Literal(";Batch=") && (batch = reader.Number())) {
        return {*station, *pc, *wait, *batch};
    }
    return {};
}

DWORD CheckMitsubishiDeviceSettings(DeviceCheck& device, bool repair) {
    if (device.resource.empty()) {
        if (!repair) {
            return status::kResourceInvalid;
        }
        device.resource = "New Resource";
    }
    if (device.wait < 0 || device.wait > kLongestWait) {
        if (!repair) {
            return status::kWaitInvalid;
        }
        device.wait = 0;
    }
    // Runs without repair too, so a plain check may change the wait: 37 becomes 30.
    device.wait -= device.wait % 10;
    return status::kSuccess;
}

}  // namespace qy::mitsubishi
