/*
 * Turns a controller's reply into an outcome for the request that waits for it. InterpretReply
 * picks the rule by the slot state in the expectation, tests the form byte that tells a refusal
 * from an acceptance, and then copies the reply's data or takes single bytes out of the header.
 * Plain reads go on to ExactRead, which insists on the expected byte count, or to AreaRead, which
 * cuts whatever came to the destination. Nothing is kept between calls.
 */
#include "servers/ge-ethernet/toolkit/reply_interpretation.h"

#include <algorithm>
#include <vector>

#include "servers/ge-ethernet/toolkit/reference_arithmetic.h"

namespace qy::hct {

namespace {

// The service forms the high byte of the status: service 5 with parameter 3 gives 5 * 256 + 3 =
// 1283.
LONG RefusalStatus(const Header& header) { return header[kAtService] * 256 + header[kAtParameter]; }

ReplyOutcome Failed(LONG status) {
    ReplyOutcome outcome;
    outcome.driverStatus = status;
    return outcome;
}

ReplyOutcome Done(std::size_t copied = 0) {
    ReplyOutcome outcome;
    outcome.done = true;
    outcome.copied = copied;
    return outcome;
}

// The smallest of the three sizes wins: 40 source bytes into a 28-byte destination copy 28, and an
// empty span on either side copies nothing and returns 0.
std::size_t CopyBounded(std::span<const BYTE> source, std::span<BYTE> destination, std::size_t limit) {
    const std::size_t n = std::min({source.size(), destination.size(), limit});
    std::copy_n(source.begin(), n, destination.begin());
    return n;
}

// Reads of types 1, 2 and 3: the data that follows, else the six inline bytes, must hold what the request
// asked for; a bit read that starts inside a byte carries one byte more, which the shift folds in.
ReplyOutcome ExactRead(const ReplyExpectation& e, const Header& header, std::span<const BYTE> data,
                       std::span<BYTE> destination) {
    std::span<const BYTE> source = data;
    if (data.empty()) {
        source = std::span<const BYTE>(header).subspan(kAtInline, kInlineBytes);
        // The inline field has a fixed size, so a longer request can only be met by data after the
        // header.
        if (e.expected > kInlineBytes) return Failed(kStatusReplyShort);
    } else if (e.dropListPrefix) {
        // Taking subspan(6) of a shorter reply would be undefined behaviour.
        if (data.size() < 6) return Failed(kStatusReplyShort);
        source = data.subspan(6);
    }
    // Taken from data, not from source: a list reply of just the 6 prefix bytes leaves source
    // empty but must still pass the length tests.
    const bool inlineData = data.empty();
    if (!inlineData && source.size() < e.expected) return Failed(kStatusReplyShort);
    // With 4 bytes expected, a nonzero shift lets 4 or 5 bytes pass, and a shift of 0 only 4.
    const std::size_t allowed = e.expected + (e.shift != 0 ? 1 : 0);
    if (!inlineData && source.size() > allowed) return Failed(kStatusReplyLong);
    if (destination.size() < e.expected) return Failed(kStatusReplyLong);
    // The zeroed byte past the result holds the extra byte of a shifted read; if the reply brings
    // only the expected bytes, the shift finds zeros there.
    std::vector<BYTE> work(e.expected + 1, 0);
    std::copy_n(source.begin(), std::min(source.size(), work.size()), work.begin());
    if (e.shift != 0) ShiftRight(work.data(), e.shift, work.size());
    std::copy_n(work.begin(), e.expected, destination.begin());
    return Done(e.expected);
}

// Reads whose destination is a fixed area (a descriptor, the name list, a type-4 table, the attribute
// buffer): whatever the reply carries, cut to that area.
ReplyOutcome AreaRead(const Header& header, std::span<const BYTE> data, std::span<BYTE> destination,
                      std::size_t inlineLimit) {
    if (!data.empty()) return Done(CopyBounded(data, destination, data.size()));
    // inlineLimit must not reach past the end of the header, since subspan does not check it.
    const auto inlineBytes = std::span<const BYTE>(header).subspan(kAtInline, inlineLimit);
    return Done(CopyBounded(inlineBytes, destination, inlineLimit));
}

}  // namespace

ReplyOutcome InterpretReply(const ReplyExpectation& e, const Header& header, std::span<const BYTE> data,
                            std::span<BYTE> destination) {
    const BYTE status = header[kAtForm];
    switch (e.state) {
        case kSlotRead:
        case kSlotListRead:
            if (status == kReplyRefused) return Failed(RefusalStatus(header));
            if (e.exact) return ExactRead(e, header, data, destination);
            return AreaRead(header, data, destination, kInlineBytes);
        case kSlotLimits:
            if (status == kReplyRefused) return Failed(RefusalStatus(header));
            // A limits reply without data may use the whole rest of the header, not just the
            // inline bytes.
            return AreaRead(header, data, destination, kHeaderSize - kAtInline);
        case kSlotBuffered:
            if (status != kReplyDoneWithData) return Failed(kStatusRefusedSpecial);
            return Done(CopyBounded(data, destination, data.size()));
        case kSlotControllerType:
            if (status != kReplyDoneWithData) return Failed(RefusalStatus(header));
            return Done(CopyBounded(data, destination, data.size()));
        case kSlotControllerState: {
            if (status == kReplyRefused) return Failed(kStatusRefusedSpecial);
            // The state sits in the upper four bits and is returned as a word, low byte first:
            // 0x35 gives the bytes 3 and 0.
            const BYTE value[2] = {static_cast<BYTE>(header[kAtState] >> 4), 0};
            return Done(CopyBounded(value, destination, 2));
        }
        case kSlotDefineFirst: {
            if (status != kReplyDone) return Failed(RefusalStatus(header));
            // 254 and 255 mark refused and free entries of the session's list table: a list cannot carry them.
            if (header[kAtInline] >= 254) return Failed(kStatusUnknownState);
            ReplyOutcome outcome = Done();
            outcome.listNumber = header[kAtInline];
            return outcome;
        }
        case kSlotModeChange1:
        case kSlotModeChange4: {
            if (status != kReplyDone) return Failed(RefusalStatus(header));
            ReplyOutcome outcome = Done();
            outcome.setLinkByte = true;
            // The doubled value is cut to a byte: 3 gives 6, while 200 gives 400 - 256 = 144.
            outcome.linkByte = e.state == kSlotModeChange1 ? static_cast<BYTE>(2 * header[kAtModeValue]) : 14;
            return outcome;
        }
        case kSlotDefineSecond:
        case kSlotDelete:
        case kSlotWrite:
        case kSlotPrivilege:
            if (status != kReplyDone) return Failed(RefusalStatus(header));
            return Done();
        // Idle, done, failed and timed-out slots wait for no reply, so one interpreted in such a
        // state ends here.
        default:
            return Failed(kStatusUnknownState);
    }
}

}  // namespace qy::hct
