#pragma once
// A relay between two pseudo-terminal pairs that logs every byte and injects faults, so a protocol test
// can put a bad line between the code under test and a peer:
//
//   code under test --opens--> OursPath()  [pair "ours"] <== relay thread ==> [pair "peer"] <--opens-- PeerPath() -- peer
//
// Bytes from our side travel ToPeer, the peer's travel ToOurs. Each direction is cut into frames (by the
// FrameRule, and a frame also ends when the other direction speaks, which is where a request and its
// reply meet). Rules pick bytes by direction, frame and index in the frame, and may be replaced while the
// relay runs. The relay thread is the only one that touches the descriptors; every public call is
// thread-safe.
//
// The code under test opens our end by a link (OursPath()) that the relay owns, as a port is opened by a
// device name: Replug takes the port away as an unplugged USB adapter goes (the server's end hangs up and
// the name names nothing) and, after a pause, puts a new pseudo-terminal behind the same name.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/serialkit/frame_assembler.h"
#include "tests/serialkit/pty_pair.h"

namespace serialkit {

enum class Direction { ToPeer = 0, ToOurs = 1 };

enum class Fault : unsigned {
    Delay = 1u << 0,      // hold each chosen byte for `pause` after it arrived (later bytes keep their order)
    Drop = 1u << 1,       // never forward the chosen bytes
    Duplicate = 1u << 2,  // forward each chosen byte twice
    Corrupt = 1u << 3,    // forward the byte XOR `mask`
    Split = 1u << 4,      // keep the line quiet for `pause` before forwarding the chosen byte
};

inline constexpr std::size_t kEveryByte = std::numeric_limits<std::size_t>::max();

struct RelayRule {
    Direction direction = Direction::ToPeer;
    Fault fault = Fault::Drop;
    // Only this frame, counted from 0 at the first frame that starts after the rule is set; every frame
    // that starts after it is set when empty.
    std::optional<std::size_t> frame{};
    std::size_t from = 0;          // index in the frame of the first byte chosen
    std::size_t count = kEveryByte;  // bytes chosen from `from`
    Milliseconds pause{0};           // Delay, Split
    std::uint8_t mask = 0x01;        // Corrupt
};

struct RelayLogEntry {
    Direction direction;
    std::uint8_t byte;  // as received
    std::chrono::steady_clock::time_point received;
    std::size_t frame;  // counted from 0 since the relay started
    std::size_t index;  // in its frame
    unsigned faults;    // Fault bits applied to it
    bool Has(Fault f) const { return (faults & static_cast<unsigned>(f)) != 0; }
};

class PtyRelay {
public:
    explicit PtyRelay(FrameRule frames = {});  // starts relaying; throws std::system_error
    ~PtyRelay();
    PtyRelay(const PtyRelay&) = delete;
    PtyRelay& operator=(const PtyRelay&) = delete;

    const std::string& OursPath() const { return link_; }            // for the code under test
    const std::string& PeerPath() const { return peer_.slavePath(); }  // for the peer

    // Unplugs our end: the link goes, then the pair, so the code under test sees a hang-up and cannot open
    // the name again; what the peer sends meanwhile is lost (logged as dropped). After `pause` a new pair
    // stands behind the link. Returns once it does (false when the relay failed to make it in time).
    bool Replug(Milliseconds pause);

    // Replaces every rule. Frame numbers of the new rules count from the next frame in their direction.
    void SetRules(std::vector<RelayRule> rules);

    std::vector<RelayLogEntry> Log() const;
    // Forgets the log (a long run's log would grow without end); counts and Received start again from here.
    void ClearLog();
    Bytes Received(Direction direction) const;  // every byte received in that direction, in order
    // Waits until at least `count` bytes have been received in that direction.
    bool WaitForReceived(Direction direction, std::size_t count, Milliseconds limit = kGenerous) const;

private:
    struct ActiveRule {
        RelayRule rule;
        std::size_t firstFrame;  // absolute number of the rule's frame 0
    };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::uint8_t byte;
    };
    struct Lane {
        explicit Lane(const FrameRule& rule) : frames(rule) {}
        FrameAssembler frames;
        std::deque<Pending> out;
        std::chrono::steady_clock::time_point lastDue{};
    };

    void Run();
    void Unplug(Milliseconds pause);  // relay thread
    void Plug();                      // relay thread
    void Receive(Direction direction, int from);
    void Route(Direction direction, std::uint8_t byte, std::chrono::steady_clock::time_point when);
    void Forward(std::chrono::steady_clock::time_point now);
    int NextTimeoutMs() const;
    int To(Direction direction) const;
    Lane& LaneOf(Direction direction) { return lanes_[static_cast<int>(direction)]; }

    std::string linkFolder_;
    std::string link_;
    std::unique_ptr<PtyPair> ours_;  // relay thread once it runs; none while unplugged
    PtyPair peer_;
    StopSignal stop_;
    UniqueFd wake_;  // an eventfd: a Replug asked for
    std::optional<std::chrono::steady_clock::time_point> plugAt_;  // relay thread: when unplugged
    Lane lanes_[2];  // relay thread only

    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::vector<ActiveRule> rules_;      // guarded by mutex_
    std::vector<RelayLogEntry> log_;     // guarded by mutex_
    std::size_t framesStarted_[2] = {};  // guarded by mutex_; mirrors the lanes for SetRules
    std::optional<Milliseconds> unplugFor_;  // guarded by mutex_: a Replug the relay thread has not begun
    std::size_t plugs_ = 0;                  // guarded by mutex_: new pairs put behind the link
    bool unplugged_ = false;                 // guarded by mutex_

    std::thread thread_;  // last: started when everything above exists
};

}  // namespace serialkit
