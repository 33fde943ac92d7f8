/*
 * Keeps simulated slaves in memory and plays both ends of a Modbus transaction. Open turns a
 * routing path into a handle; Send has the slave behind it answer at once and queues the reply
 * with the time it falls due; Receive waits for that time and copies the reply out. Between the
 * two a path is marked outstanding and takes no second request. One mutex guards the slaves,
 * paths, counters and injected statuses, and one condition variable wakes waiting receives when a
 * reply is queued or paths go away. The control calls change the same state, so tests can delay,
 * alter, withhold or refuse replies.
 */
#include "platform/netlib/netlib_state.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/netlib/netlib_control.h"

namespace qy::netlib {

namespace {

constexpr std::uint8_t kExceptionFlag = 0x80;
constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;
constexpr std::size_t kMaxRoutes = 5;
// Send refuses longer requests. The longest one Answer accepts is 253 bytes: 7 of header and 246
// of data.
constexpr std::size_t kMaxRequest = 256;

// High byte first: the bytes 0x01, 0x02 give 0x0102. Nothing is checked here, so the caller must
// know that at + 1 is inside the span.
std::uint16_t Field(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Byte 0 is 0 in each reply, so the function code sits at index 1 as it does in a request.
// Function 3 refused for its address gives {0, 0x83, 2}.
Bytes Exception(std::uint8_t function, std::uint8_t code) {
    return {0, static_cast<std::uint8_t>(function | kExceptionFlag), code};
}

// These names must stay the same as those Open, Close, Send and Receive pass to Injected, or an
// injection would be accepted and never fall due.
bool KnownEntry(std::string_view entry) {
    return entry == "open" || entry == "close" || entry == "send" || entry == "receive";
}

}  // namespace

// The separator at index 2 is skipped unread, so "Dm 1" and "DM.1" both give "DM.1.0.0.0.0". The
// result serves as part of the slave's key, so all spellings of a route must end in the same text.
std::optional<std::string> NormalisedPath(std::string_view path) {
    if (path.size() < 4 || std::toupper(static_cast<unsigned char>(path[0])) != 'D' ||
        std::toupper(static_cast<unsigned char>(path[1])) != 'M') {
        return std::nullopt;
    }
    std::array<unsigned, kMaxRoutes> routes{};
    std::size_t count = 0;
    std::size_t at = 3;
    while (true) {
        unsigned value = 0;
        std::size_t digits = 0;
        // Stopping after four digits keeps value at 9999 or less, so a long run of digits cannot
        // overflow it. A fifth digit is then refused below because it is not a dot.
        while (at < path.size() && std::isdigit(static_cast<unsigned char>(path[at])) && digits < 4) {
            value = value * 10 + static_cast<unsigned>(path[at] - '0');
            ++at;
            ++digits;
        }
        // The count is tested before the store, so a sixth route is refused instead of written
        // past the array. No digits covers "DM.1." and "DM.-1".
        if (digits == 0 || value > 255 || count == kMaxRoutes) return std::nullopt;
        routes[count++] = value;
        if (at == path.size()) break;
        if (path[at] != '.') return std::nullopt;
        ++at;
    }
    std::string normalised = "DM";
    for (unsigned route : routes) normalised += "." + std::to_string(route);
    return normalised;
}

// Wipes the memory as well as sizing it. The four vectors must all hold exactly units cells,
// because the range checks look at units alone.
void Slave::Resize(std::uint32_t count) {
    units = count;
    coils.assign(count, 0);
    inputs.assign(count, 0);
    inputRegisters.assign(count, 0);
    holdingRegisters.assign(count, 0);
}

// Reads request[1] unchecked, so the caller must pass at least two bytes; Send sees to that. Each
// refusal returns before the first write, so a refused request leaves memory as it was. Counts are
// judged before addresses: a read of 126 registers answers code 3 even where the range would not
// fit either.
Bytes Slave::Answer(std::span<const std::uint8_t> request) {
    const std::uint8_t function = request[1];
    if (function < 1 || (function > 6 && function != 15 && function != 16)) return Exception(function, kIllegalFunction);
    if (request.size() < 6) return Exception(function, kIllegalValue);
    const std::uint32_t first = Field(request, 2);
    const std::uint32_t field = Field(request, 4);
    // Both numbers come from 16-bit fields and are added in 32 bits, so the sum cannot wrap. With
    // 100 units, first 99 and count 2 make 101 and are refused.
    const auto inRange = [this, first](std::uint32_t count) { return first + count <= units; };
    switch (function) {
        case 1:
        case 2: {
            if (field < 1 || field > 2000) return Exception(function, kIllegalValue);
            if (!inRange(field)) return Exception(function, kIllegalAddress);
            const auto& bits = function == 1 ? coils : inputs;
            // Rounded up to whole bytes: 10 bits take 2. The limit of 2000 bits gives 250, which
            // still fits the one-byte count.
            Bytes reply{0, function, static_cast<std::uint8_t>((field + 7) / 8)};
            reply.resize(3 + reply[2]);
            for (std::uint32_t i = 0; i < field; ++i) {
                // The first bit asked for goes into the lowest bit of the first data byte; the
                // tenth (i = 9) goes into bit 1 of reply[4].
                if (bits[first + i] != 0) reply[3 + i / 8] |= static_cast<std::uint8_t>(1 << (i % 8));
            }
            return reply;
        }
        case 3:
        case 4: {
            if (field < 1 || field > 125) return Exception(function, kIllegalValue);
            if (!inRange(field)) return Exception(function, kIllegalAddress);
            const auto& registers = function == 3 ? holdingRegisters : inputRegisters;
            Bytes reply{0, function, static_cast<std::uint8_t>(field * 2)};
            for (std::uint32_t i = 0; i < field; ++i) {
                reply.push_back(static_cast<std::uint8_t>(registers[first + i] >> 8));
                reply.push_back(static_cast<std::uint8_t>(registers[first + i] & 0xFF));
            }
            return reply;
        }
        case 5:
            if (field != 0xFF00 && field != 0x0000) return Exception(function, kIllegalValue);
            if (!inRange(1)) return Exception(function, kIllegalAddress);
            coils[first] = field != 0 ? 1 : 0;
            break;
        case 6:
            if (!inRange(1)) return Exception(function, kIllegalAddress);
            holdingRegisters[first] = static_cast<std::uint16_t>(field);
            break;
        case 15: {
            const std::uint32_t bytes = (field + 7) / 8;
            // The size test has to stand before request[6] is read. The byte count must agree with
            // both the number of coils and the real length: 9 coils need 2 data bytes and a
            // request of 9 bytes.
            if (field < 1 || field > 1968 || request.size() < 7 || request[6] != bytes ||
                request.size() != 7 + bytes) {
                return Exception(function, kIllegalValue);
            }
            if (!inRange(field)) return Exception(function, kIllegalAddress);
            for (std::uint32_t i = 0; i < field; ++i) coils[first + i] = (request[7 + i / 8] >> (i % 8)) & 1;
            break;
        }
        case 16: {
            if (field < 1 || field > 123 || request.size() < 7 || request[6] != field * 2 ||
                request.size() != 7 + field * 2) {
                return Exception(function, kIllegalValue);
            }
            if (!inRange(field)) return Exception(function, kIllegalAddress);
            for (std::uint32_t i = 0; i < field; ++i) holdingRegisters[first + i] = Field(request, 7 + 2 * i);
            break;
        }
        default: break;
    }
    // A write is confirmed with its first six bytes. For 5 and 6 those are the whole command; for
    // 15 and 16 the byte count and data are left off.
    return Bytes(request.begin(), request.begin() + 6);
}

NetlibState& NetlibState::Get() {
    static NetlibState state;
    return state;
}

// nextHandle_ is left running, so a handle from before the reset does not soon name a new path.
// The notification makes a blocked Receive look its handle up again and answer kNetlibPathClosed.
void NetlibState::Reset() {
    std::lock_guard lock(mutex_);
    slaves_.clear();
    paths_.clear();
    latency_ = std::chrono::microseconds(0);
    timeoutUnit_ = std::chrono::microseconds(500000);
    calls_.clear();
    injections_.clear();
    receiveHook_ = nullptr;
    receiveHookContext_ = nullptr;
    changed_.notify_all();
}

void NetlibState::SetReceiveHook(void (*hook)(void*), void* context) {
    std::lock_guard lock(mutex_);
    receiveHook_ = hook;
    receiveHookContext_ = context;
}

void NetlibState::RunReceiveHook() {
    void (*hook)(void*) = nullptr;
    void* context = nullptr;
    {
        // The hook is copied under the lock and called without it, because mutex_ is not recursive
        // and a hook that called back into the state would deadlock.
        std::lock_guard lock(mutex_);
        hook = receiveHook_;
        context = receiveHookContext_;
    }
    if (hook != nullptr) hook(context);
}

Slave* NetlibState::SlaveOf(std::int32_t adapter, const char* path) {
    if (path == nullptr || (adapter != 0 && adapter != 1)) return nullptr;
    const auto normalised = NormalisedPath(path);
    if (!normalised) return nullptr;
    const std::string key = std::to_string(adapter) + ":" + *normalised;
    // A slave comes into being the first time it is named; an existing one is left untouched. The
    // pointer holds until Reset clears the map, so it is used only while mutex_ is held.
    return &slaves_.try_emplace(key).first->second;
}

bool NetlibState::Injected(std::string_view entry, std::int32_t& status) {
    // The call is counted before the comparison, so an injected call counts too. A match is erased
    // and therefore fires once.
    const unsigned call = ++calls_[std::string(entry)];
    const auto due = std::find_if(injections_.begin(), injections_.end(),
                                  [&](const Injection& i) { return i.entry == entry && i.dueCall == call; });
    if (due == injections_.end()) return false;
    status = due->status;
    injections_.erase(due);
    return true;
}

std::uint32_t NetlibState::Open(const char* path, std::int32_t adapter) {
    std::lock_guard lock(mutex_);
    std::int32_t status = 0;
    // Open has only a handle to return, so the injected status is dropped and the caller sees 0,
    // the sign of failure.
    if (Injected("open", status)) return 0;
    // Passing this check also proves that the path normalises, which the dereference below depends
    // on.
    if (SlaveOf(adapter, path) == nullptr) return 0;
    const std::uint32_t handle = nextHandle_++;
    // After the counter wraps, 0 is skipped because it means a failed open.
    if (nextHandle_ == 0) nextHandle_ = 1;
    paths_[handle].slave = std::to_string(adapter) + ":" + *NormalisedPath(path);
    return handle;
}

std::int32_t NetlibState::Close(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    std::int32_t status = 0;
    // An injected status leaves the path open, so a later Close can still succeed.
    if (Injected("close", status)) return status;
    if (paths_.erase(handle) == 0) return kNetlibPathClosed;
    changed_.notify_all();
    return 0;
}

// The slave carries the request out here, not when the reply is received: a write is in memory as
// soon as Send returns, and latency delays only the reply.
std::int32_t NetlibState::Send(std::uint32_t handle, std::int32_t length, const std::uint8_t* request,
                               std::uint8_t /*timeout*/) {
    std::lock_guard lock(mutex_);
    std::int32_t status = 0;
    if (Injected("send", status)) return status;
    const auto found = paths_.find(handle);
    if (found == paths_.end()) return kNetlibPathClosed;
    if (request == nullptr || length < 2 || static_cast<std::size_t>(length) > kMaxRequest) return kNetlibBadLength;
    Path& path = found->second;
    if (path.outstanding) return kNetlibBusy;
    Slave& slave = slaves_[path.slave];
    const std::span<const std::uint8_t> bytes(request, static_cast<std::size_t>(length));
    slave.requests.emplace_back(bytes.begin(), bytes.end());
    if (slave.requests.size() > kRecordedRequests) slave.requests.pop_front();
    path.outstanding = true;
    // The request is already recorded and the path outstanding, so the next Send is busy until a
    // receive gives up. A pending exception, alteration or late reply is kept for a request that
    // does get answered.
    if (slave.silent) return 0;
    Bytes reply;
    // Used up by one request, which is not carried out, so a write answered this way changes
    // nothing.
    if (slave.exception) {
        reply = Exception(bytes[1], static_cast<std::uint8_t>(*slave.exception));
        slave.exception.reset();
    } else {
        reply = slave.Answer(bytes);
    }
    if (slave.alter) {
        const auto [index, value] = *slave.alter;
        if (index < kReplyArea) {
            // An index past the end lengthens the reply with zeros: index 9 on a 5-byte reply
            // makes it 10 bytes.
            if (reply.size() <= index) reply.resize(index + 1);
            reply[index] = static_cast<std::uint8_t>(value);
        }
        slave.alter.reset();
    }
    const bool late = slave.lateReplies > 0;
    if (late) --slave.lateReplies;
    path.inFlight.push_back({std::move(reply), Clock::now() + latency_, late});
    // A Receive may already be waiting on this path and has to work out its wake time again.
    changed_.notify_all();
    return 0;
}

void NetlibState::Settle(Path& path, Clock::time_point now) {
    // Only the front is looked at, so replies arrive in the order sent. When one is already held,
    // the next to arrive is discarded; this is how a late reply displaces the one to the following
    // request.
    while (!path.inFlight.empty() && !path.inFlight.front().late && path.inFlight.front().readyAt <= now) {
        if (!path.held) path.held = std::move(path.inFlight.front().reply);
        path.inFlight.pop_front();
    }
}

std::int32_t NetlibState::Receive(std::uint32_t handle, std::uint8_t* reply, std::uint8_t timeout) {
    std::unique_lock lock(mutex_);
    std::int32_t status = 0;
    if (Injected("receive", status)) {
        // The library gives the command up: the path's transaction, its reply included, is dropped.
        if (const auto found = paths_.find(handle); found != paths_.end()) {
            Path& path = found->second;
            path.outstanding = false;
            path.inFlight.clear();
            path.held.reset();
        }
        return status;
    }
    if (reply == nullptr) return kNetlibBadLength;
    const bool forever = timeout == 0;
    // At the default unit a timeout of 2 is one second. For 0 the deadline is computed but not
    // consulted.
    const Clock::time_point deadline = Clock::now() + timeout * timeoutUnit_;
    while (true) {
        // Looked up afresh on each round, because the wait releases the lock and Close or Reset
        // may have removed the path meanwhile.
        const auto found = paths_.find(handle);
        if (found == paths_.end()) return kNetlibPathClosed;
        Path& path = found->second;
        const Clock::time_point now = Clock::now();
        Settle(path, now);
        // Tested before the deadline, so a reply that is ready when the time runs out still
        // counts. The whole area is cleared first, leaving zeros after a short reply.
        if (path.held) {
            std::memset(reply, 0, kReplyArea);
            std::memcpy(reply, path.held->data(), std::min(path.held->size(), kReplyArea));
            path.held.reset();
            path.outstanding = false;
            return 0;
        }
        if (!forever && now >= deadline) {
            // What is late comes in just after the wait has ended, for the next receive to find.
            for (InFlight& flight : path.inFlight) {
                if (flight.late) {
                    flight.late = false;
                    flight.readyAt = now;
                }
            }
            Settle(path, now);
            // Frees the path for the next Send even though a late reply may now be held, which the
            // next Receive will then return.
            path.outstanding = false;
            return kNetlibTimedOut;
        }
        Clock::time_point wake = forever ? Clock::time_point::max() : deadline;
        for (const InFlight& flight : path.inFlight) {
            if (!flight.late) wake = std::min(wake, flight.readyAt);
        }
        // No deadline and nothing on its way: only a notification from Send, Close or Reset can
        // change matters.
        if (wake == Clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, wake);
        }
    }
}

int NetlibState::SetSlaveSize(std::int32_t adapter, const char* path, std::uint32_t units) {
    return WithSlave(adapter, path, [units](Slave& slave) {
        // Capped at 65536, as many cells as a 16-bit address can reach.
        slave.Resize(std::min<std::uint32_t>(units, kDefaultUnits));
        return 0;
    });
}

int NetlibState::Memory(std::int32_t adapter, const char* path, int kind, std::uint32_t first, std::uint32_t count,
                        void* data, bool write) {
    return WithSlave(adapter, path, [&](Slave& slave) {
        // Written as a subtraction so that a huge count cannot wrap; the test of first before it
        // keeps the subtraction from going below zero.
        if (data == nullptr || first > slave.units || count > slave.units - first) return -1;
        const auto copy = [&](auto& cells) {
            using Cell = typename std::remove_reference_t<decltype(cells)>::value_type;
            // Counts are in cells, so data must have room for count bytes for bits but twice that
            // for registers, which are copied in the machine's own byte order.
            Cell* at = cells.data() + first;
            if (write) {
                std::memcpy(at, data, count * sizeof(Cell));
            } else {
                std::memcpy(data, at, count * sizeof(Cell));
            }
            return 0;
        };
        switch (kind) {
            case 0: return copy(slave.coils);
            case 1: return copy(slave.inputs);
            case 3: return copy(slave.inputRegisters);
            case 4: return copy(slave.holdingRegisters);
            default: return -1;
        }
    });
}

void NetlibState::SetLatency(unsigned microseconds) {
    std::lock_guard lock(mutex_);
    // Applies to replies queued from now on; those in flight keep their time.
    latency_ = std::chrono::microseconds(microseconds);
}

void NetlibState::SetTimeoutUnit(unsigned microseconds) {
    std::lock_guard lock(mutex_);
    timeoutUnit_ = std::chrono::microseconds(microseconds);
}

int NetlibState::Inject(const char* entry, unsigned nth, std::int32_t status) {
    if (entry == nullptr || !KnownEntry(entry) || nth == 0) return -1;
    std::lock_guard lock(mutex_);
    // nth counts from now: after three sends, nth 1 falls due on the fourth.
    injections_.push_back({entry, calls_[entry] + nth, status});
    return 0;
}

unsigned NetlibState::Calls(const char* entry) {
    std::lock_guard lock(mutex_);
    if (entry != nullptr) {
        const auto found = calls_.find(std::string_view(entry));
        return found != calls_.end() ? found->second : 0;
    }
    unsigned total = 0;
    for (const auto& [name, count] : calls_) total += count;
    return total;
}

unsigned NetlibState::OpenPaths() {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(paths_.size());
}

}  // namespace qy::netlib
