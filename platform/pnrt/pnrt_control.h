#pragma once
// The stand-in's side for tests and host programs: which host it reports, and what it was handed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pnrt/pnrt_database.h"

namespace qy::pnrt {

struct PostedMessage {
    double time = 0.0;
    std::string text;
    std::int32_t flag = 0;
};

struct QueuedRecord {
    std::array<std::uint8_t, sizeof(PnInputQueueRecord)> bytes{};  // as handed over
    PnInputQueueRecord record{};                                    // the same bytes decoded
    std::optional<std::string> text;                                // a text handle's text, when one came
};

// True: PNEStat reports Pontrel from its next call on; false (the default): Graphlon.
void SetPontrelHost(bool pontrel);
// Everything handed over since the last Clear, in order.
std::vector<PostedMessage> Messages();
std::vector<QueuedRecord> Records();
void Clear();
// Waits until at least count records are kept, at most timeoutMs milliseconds; true when they are.
bool WaitForRecords(std::size_t count, std::uint32_t timeoutMs);

}  // namespace qy::pnrt
