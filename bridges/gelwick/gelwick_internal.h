#pragma once
// The proxy's own settings for tests and host programs that run it in-process.
#include <cstdint>

namespace qy::bridges::gelwick {

// The host time (seconds since 1904-01-01) that stamps notices and failure records of the host's calls;
// null restores the system clock.
using HostClock = double (*)();
void SetHostClock(HostClock clock);

// Writes started and not yet completed, across every server.
std::int32_t PendingWrites();
// Waits until completions have brought the writes pending down to count or fewer, at most timeoutMs
// milliseconds; true when they have. A completion's count has changed once it returns.
bool WaitForPendingWrites(std::int32_t count, std::uint32_t timeoutMs);

}  // namespace qy::bridges::gelwick
