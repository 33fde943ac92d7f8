/*
 * Carries single Optomux exchanges over a byte line and turns each outcome into a status, 0
 * meaning success. Both transactions send their frame through one helper that also takes the
 * acknowledgement, and the first non-zero status ends the exchange. RunAttempts wraps such an
 * exchange and decides from its status whether to repeat it. The caller's configured word
 * remembers between calls which positions ConfigurePositions has already set up.
 */
#include "servers/serial/velbrin/protocol/optomux_transaction.h"

#include <array>

#include "servers/serial/velbrin/protocol/optomux_frames.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"
#include "servers/serial/velbrin/protocol/optomux_status.h"

namespace qy::optomux {
namespace {

// A request acknowledged with nothing but the acknowledgement: configuration requests.
DWORD Acknowledged(OptomuxLine& line, std::string_view frame) {
    if (const DWORD sent = line.Send(frame); sent != 0) {
        return sent;
    }
    return ReadOptomuxAck(line);
}

}  // namespace

// No pause follows the first character: every receive waits for all it needs until the line's deadline.
DWORD ReadOptomuxAck(OptomuxLine& line) {
    std::array<char, 1> first{};
    if (const DWORD received = line.Receive(first); received != 0) {
        return received;
    }
    if (first[0] == 'A') {
        return 0;
    }
    if (first[0] != 'N') {
        return status::kUnknownReply;
    }
    // The two code characters and the terminator are read together so the terminator does not stay
    // behind on the line. Only the first two are decoded: "02" gives 32898.
    std::array<char, 3> code{};
    if (const DWORD received = line.Receive(code); received != 0) {
        return received;
    }
    return NakStatus(std::string_view(code.data(), 2));
}

DWORD ReadTransaction(OptomuxLine& line, std::string_view frame, std::size_t dataLength,
                      const std::function<DWORD(std::string_view data)>& parse) {
    if (const DWORD acknowledged = Acknowledged(line, frame); acknowledged != 0) {
        return acknowledged;
    }
    std::string reply(dataLength + 3, '\0');
    if (const DWORD received = line.Receive(reply); received != 0) {
        return received;
    }
    if (const DWORD checked = CheckOptomuxReplyChecksum(reply); checked != 0) {
        return checked;
    }
    if (const DWORD parsed = parse(std::string_view(reply).substr(0, dataLength)); parsed != 0) {
        return parsed;
    }
    // parse has already run here, so anything it stored stays stored even when this check fails
    // the transaction.
    return CheckOptomuxTerminator(reply.back());
}

DWORD WriteTransaction(OptomuxLine& line, std::string_view frame) {
    if (const DWORD acknowledged = Acknowledged(line, frame); acknowledged != 0) {
        return acknowledged;
    }
    std::array<char, 1> terminator{};
    if (const DWORD received = line.Receive(terminator); received != 0) {
        return received;
    }
    return CheckOptomuxTerminator(terminator[0]);
}

DWORD ConfigurePositions(OptomuxLine& line, WORD address, std::int32_t moduleType, WORD mask, WORD& configured) {
    // Nothing is sent when every wanted position is already held: mask 0x0004 against configured
    // 0x0006 returns at once.
    if ((mask & configured) == mask) {
        return 0;
    }
    line.Purge();
    // The purge after each acknowledgement drops the terminator that follows "A" (and the rest of an "N").
    const auto step = [&line](const std::string& frame) {
        const DWORD result = Acknowledged(line, frame);
        line.Purge();
        return result;
    };
    // A clear makes the unit forget all positions, so it goes out only while none is recorded.
    // Sent later, it would leave configured claiming positions the unit has lost.
    if (configured == 0) {
        if (const DWORD cleared = step(PowerUpClearFrame(address)); cleared != 0) {
            return cleared;
        }
    }
    // With mask 0x0006 and configured 0x0002 only 0x0004 is sent.
    const WORD fresh = static_cast<WORD>(mask & ~configured);
    if (const DWORD set = step(ConfigurePositionsFrame(address, moduleType, fresh)); set != 0) {
        return set;
    }
    if (IsTemperature(moduleType)) {
        if (const DWORD probe = step(ProbeTypeFrame(address, moduleType, fresh)); probe != 0) {
            return probe;
        }
    }
    // Reached only after each step succeeded. After an earlier return the same positions still
    // count as fresh, so the next call sends them again.
    configured = static_cast<WORD>(configured | mask);
    return 0;
}

DWORD RunAttempts(OptomuxLine& line, std::int32_t retryCount, const std::function<DWORD()>& transaction,
                  const std::function<void()>& reconfigure) {
    DWORD result = 0;
    for (std::int32_t counter = 0; counter <= retryCount;) {
        line.Purge();
        result = transaction();
        if (result == status::kPowerUpClearExpected) {
            line.Purge();
            // reconfigure returns no status, so a failure in it can show only through a later
            // transaction. It runs after the last permitted attempt too, while 32896 is still what
            // the caller gets.
            reconfigure();
            ++counter;
        } else if (result == status::kUnitChecksumFailed || result == status::kChecksumMismatch) {
            ++counter;
        } else {
            break;
        }
    }
    return result;
}

}  // namespace qy::optomux
