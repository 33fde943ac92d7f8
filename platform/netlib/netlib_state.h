#pragma once
// The simulated Modbus Plus network behind the netlib.dll stand-in: slaves by (adapter, routing path), the
// open paths with their request in flight and the reply each holds, and the test controls. One instance per
// loaded library (NetlibState::Get); every member is thread-safe.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qy::netlib {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReplyArea = 256;
constexpr std::uint32_t kDefaultUnits = 65536;
constexpr std::size_t kRecordedRequests = 4096;

// "DM", one separator character, then one to five routes of 0 to 255 separated by dots, nothing after:
// "DM" and the five routes, missing ones 0 ("DM.20.0.0.0.0"). nullopt for any other text.
std::optional<std::string> NormalisedPath(std::string_view path);

struct Slave {
    std::uint32_t units = kDefaultUnits;
    std::vector<std::uint8_t> coils = std::vector<std::uint8_t>(kDefaultUnits);
    std::vector<std::uint8_t> inputs = std::vector<std::uint8_t>(kDefaultUnits);
    std::vector<std::uint16_t> inputRegisters = std::vector<std::uint16_t>(kDefaultUnits);
    std::vector<std::uint16_t> holdingRegisters = std::vector<std::uint16_t>(kDefaultUnits);
    bool silent = false;
    unsigned lateReplies = 0;
    std::optional<int> exception;
    std::optional<std::pair<unsigned, int>> alter;  // byte index, value
    std::deque<Bytes> requests;

    void Resize(std::uint32_t count);
    // The reply to one request, as Modbus defines it (an exception reply for what the slave refuses).
    Bytes Answer(std::span<const std::uint8_t> request);
};

struct InFlight {
    Bytes reply;
    Clock::time_point readyAt;
    bool late = false;  // arrives only when the receive waiting for it gives up
};

struct Path {
    std::string slave;  // key of slaves: adapter digit, ':', normalised path
    bool outstanding = false;  // sent, and the receive has not answered yet
    std::deque<InFlight> inFlight;
    std::optional<Bytes> held;  // a reply that has arrived and not been received
};

class NetlibState {
public:
    static NetlibState& Get();

    void Reset();
    std::uint32_t Open(const char* path, std::int32_t adapter);
    std::int32_t Close(std::uint32_t handle);
    std::int32_t Send(std::uint32_t handle, std::int32_t length, const std::uint8_t* request, std::uint8_t timeout);
    std::int32_t Receive(std::uint32_t handle, std::uint8_t* reply, std::uint8_t timeout);

    // Controls.
    int SetSlaveSize(std::int32_t adapter, const char* path, std::uint32_t units);
    int Memory(std::int32_t adapter, const char* path, int kind, std::uint32_t first, std::uint32_t count, void* data,
               bool write);
    void SetLatency(unsigned microseconds);
    void SetTimeoutUnit(unsigned microseconds);
    int Inject(const char* entry, unsigned nth, std::int32_t status);
    // Acts on the slave of (adapter, path), made when missing; -1 for an unreadable adapter or path.
    template <typename Fn>
    int WithSlave(std::int32_t adapter, const char* path, Fn fn) {
        std::lock_guard lock(mutex_);
        Slave* slave = SlaveOf(adapter, path);
        if (slave == nullptr) return -1;
        return fn(*slave);
    }
    // fn(key, slave) for every slave, key as SlaveOf makes it ("0:DM.12.0.0.0.0"), under the state's lock.
    template <typename Fn>
    void ForEachSlave(Fn fn) {
        std::lock_guard lock(mutex_);
        for (const auto& [key, slave] : slaves_) fn(key, slave);
    }
    unsigned Calls(const char* entry);
    // The hook every receive calls first, outside the state's lock (null: none).
    void SetReceiveHook(void (*hook)(void*), void* context);
    void RunReceiveHook();
    unsigned OpenPaths();

private:
    Slave* SlaveOf(std::int32_t adapter, const char* path);  // mutex_ held
    // Counts the call and answers an injected status when one falls due; mutex_ held.
    bool Injected(std::string_view entry, std::int32_t& status);
    // Moves the replies whose time has come into the path's hold (one at most; the others are lost).
    void Settle(Path& path, Clock::time_point now);

    struct Injection {
        std::string entry;
        unsigned dueCall;
        std::int32_t status;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Slave, std::less<>> slaves_;
    std::map<std::uint32_t, Path> paths_;
    std::uint32_t nextHandle_ = 1;
    std::chrono::microseconds latency_{0};
    std::chrono::microseconds timeoutUnit_{500000};
    std::map<std::string, unsigned, std::less<>> calls_;
    std::vector<Injection> injections_;
    void (*receiveHook_)(void*) = nullptr;
    void* receiveHookContext_ = nullptr;
};

}  // namespace qy::netlib
