/*
 * Keeps the simulated boards and the controls a test sets around them in one process-wide object
 * behind a single mutex. BeginCall counts a call, spends the set latency and may hand back an
 * injected status, while Record stores the outcome if recording is on. Inject places its status
 * relative to the count that BeginCall keeps, so both work on the same map under the same lock.
 * Reset puts simulation, counts, injections and record back to their start together.
 */
#include "platform/applicom/applicom_state.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qy::applicom {

namespace {

// Once the record is full, further calls are dropped and the earliest ones stay; Calls goes on
// counting them.
constexpr std::size_t kRecordLimit = 65536;

constexpr std::string_view kEntryNames[] = {
    "initbus",    "exitbus",     "masterinfo",    "EquipmentInfo", "AppGetCycParam", "AppDestroyCyc", "confdb",
    "getevent",   "setevent",    "createcyc",     "transcyc",      "writepackbit",   "writepackqbit", "writepackbyte",
    "writepackqbyte", "writeword", "writeqword",  "writedword",    "writefword",     "getbit",        "getpackbit",
    "getpackbyte", "getword",    "getdword",      "getfword",      "setbit",         "setpackbit",    "setpackbyte",
    "setword",    "setdword",    "setfword",
};

}  // namespace

int ElementSize(int kind) {
    switch (kind) {
        case kBit: return 2;
        case kByte: return 1;
        case kWord: return 2;
        case kDword:
        case kFloat: return 4;
        default: return 0;
    }
}

// Element i starts at byte i x ElementSize(kind), so word 100 is at byte 200. There is no refusal
// here: a kind outside 1 to 4 gets the float cells.
std::uint8_t* Board::Cells(int kind) {
    switch (kind) {
        case kBit: return reinterpret_cast<std::uint8_t*>(bits.data());
        case kByte: return bytes.data();
        case kWord: return reinterpret_cast<std::uint8_t*>(words.data());
        case kDword: return reinterpret_cast<std::uint8_t*>(dwords.data());
        default: return reinterpret_cast<std::uint8_t*>(floats.data());
    }
}

std::int64_t Simulation::NowMs() const {
    if (clockHeld) return heldMs;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsEntryName(std::string_view name) {
    return std::find(std::begin(kEntryNames), std::end(kEntryNames), name) != std::end(kEntryNames);
}

ApplicomState& ApplicomState::Get() {
    static ApplicomState state;
    return state;
}

void ApplicomState::Reset() {
    std::lock_guard lock(mutex_);
    sim_ = Simulation{};
    latencyMicroseconds_ = 0;
    calls_.clear();
    injections_.clear();
    recording_ = false;
    record_.clear();
}

void ApplicomState::SetLatency(unsigned microseconds) {
    std::lock_guard lock(mutex_);
    latencyMicroseconds_ = microseconds;
}

bool ApplicomState::BeginCall(std::string_view entry, short& status) {
    unsigned latency = 0;
    bool injected = false;
    {
        std::lock_guard lock(mutex_);
        latency = latencyMicroseconds_;
        auto it = calls_.find(entry);
        if (it == calls_.end()) it = calls_.emplace(std::string(entry), 0).first;
        const unsigned call = ++it->second;
        // Compared with the count just raised, so a status due at call 5 answers the call that
        // brings the count from 4 to 5.
        auto due = std::find_if(injections_.begin(), injections_.end(),
                                [&](const Injection& i) { return i.entry == entry && i.dueCall == call; });
        if (due != injections_.end()) {
            status = due->status;
            injected = true;
            // Erased on use, so one injection answers one call.
            injections_.erase(due);
        }
    }
    // The latency stands for the board's own time: it is spent without the lock, as other threads' calls overlap.
    if (latency > 0) std::this_thread::sleep_for(std::chrono::microseconds(latency));
    return injected;
}

void ApplicomState::Record(CallRecordEntry call) {
    std::lock_guard lock(mutex_);
    if (recording_ && record_.size() < kRecordLimit) record_.push_back(std::move(call));
}

int ApplicomState::Inject(std::string_view entry, unsigned nth, short status) {
    // The position counts from now: with 3 calls made, nth 2 falls due at call 5. An nth of 0
    // would name a call already past.
    if (!IsEntryName(entry) || nth == 0) return -1;
    std::lock_guard lock(mutex_);
    auto it = calls_.find(entry);
    const unsigned made = it == calls_.end() ? 0 : it->second;
    injections_.push_back({std::string(entry), made + nth, status});
    return 0;
}

unsigned ApplicomState::Calls(const char* entry) {
    std::lock_guard lock(mutex_);
    if (entry != nullptr) {
        // A lookup that adds nothing: a name not called yet answers 0 and stays out of the map.
        auto it = calls_.find(std::string_view(entry));
        return it == calls_.end() ? 0 : it->second;
    }
    unsigned total = 0;
    for (const auto& [name, count] : calls_) total += count;
    return total;
}

void ApplicomState::RecordCalls(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    // Switching off discards what was recorded, so CallRecord has to be read first.
    if (!on) record_.clear();
}

std::vector<CallRecordEntry> ApplicomState::CallRecord() {
    std::lock_guard lock(mutex_);
    return record_;
}

}  // namespace qy::applicom
