#pragma once
// The simulated interface boards behind the Applicom.dll stand-in: each board's own database, its four
// channels with their protocol, the equipment on each channel with its kind and memory, the cyclic functions
// of each channel, and the test controls (latency, injected statuses, the call record).
// One instance per loaded library (ApplicomState::Get); every member is thread-safe.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qy::applicom {

// Element kinds, as createcyc and transcyc number them.
enum Kind : int { kBit = 1, kByte = 2, kWord = 3, kDword = 4, kFloat = 5 };
// Bytes of one element in a caller's data area (a bit is a 16-bit cell).
int ElementSize(int kind);

constexpr int kBoards = 8;
constexpr int kChannels = kBoards * 4;
constexpr int kDatabaseSize = 65536;  // elements of each kind on a board
constexpr int kFirstCyclic = 256;
constexpr int kCyclicNumbers = 1024;
constexpr int kExchangeCells = 4095;  // 32-bit cells of transcyc's data area

// Statuses the stand-in answers on its own (the library's numbering).
namespace st {
constexpr short kOk = 0;
constexpr short kNoInformation = 1;
constexpr short kBadAddress = 2;
constexpr short kNoDataYet = 35;
constexpr short kParameterRange = 32;
constexpr short kEquipmentUnknown = 36;
constexpr short kNotOpened = 45;
constexpr short kBadBoard = 46;
constexpr short kUnknownChannel = 54;
constexpr short kCyclicInactive = -6;
}  // namespace st

struct CyclicFunction {
    int equipment = 0;
    int kind = 0;
    int count = 0;
    std::uint32_t address = 0;  // in the equipment's address units
    int period = 0;
    std::int64_t firstRefreshMs = 0;  // on the simulation's clock; transcyc answers 35 before it
};

struct Equipment {
    int kind = 0;           // EquipmentInfo's word at byte 6
    bool informed = true;   // false: EquipmentInfo answers 1
    bool silent = false;    // true: its cyclic functions are never refreshed (transcyc answers 35 for ever)
    // By element kind: address unit -> cell. An element of a kind takes units[kind] address units, so element
    // i of a function or write at address a is the cell at a + i x units[kind]; the units between hold nothing.
    std::array<std::map<std::uint32_t, std::uint32_t>, 6> memory;
    std::array<int, 6> units{1, 1, 1, 1, 1, 1};

    std::uint32_t UnitOf(int kind, std::uint32_t address, int element) const {
        return address + static_cast<std::uint32_t>(element) * static_cast<std::uint32_t>(units[kind]);
    }
};

struct Channel {
    int protocol = -1;  // -1: masterinfo reports nothing
    std::map<int, Equipment> equipment;
    std::map<int, CyclicFunction> cyclic;  // live functions by number
};

struct Board {
    std::vector<std::uint16_t> bits = std::vector<std::uint16_t>(kDatabaseSize);
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kDatabaseSize);
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(kDatabaseSize);
    std::vector<std::uint32_t> dwords = std::vector<std::uint32_t>(kDatabaseSize);
    std::vector<std::uint32_t> floats = std::vector<std::uint32_t>(kDatabaseSize);  // IEEE single bits
    std::array<Channel, 4> channels;

    // The database of one kind (1 to 5) as raw bytes, ElementSize(kind) to an element.
    std::uint8_t* Cells(int kind);
};

struct CallRecordEntry {
    std::string entry;
    int where = 0;
    int equipment = -1;
    int count = 0;
    std::uint32_t address = 0;
    short status = 0;
};

// Everything the entry points act on, under one lock.
struct Simulation {
    std::array<std::unique_ptr<Board>, kBoards> boards;  // index board - 1; null: no such board
    // The clock cyclic functions are refreshed by: the steady clock, or a held one only a test moves.
    bool clockHeld = false;
    std::int64_t heldMs = 0;

    std::int64_t NowMs() const;

    Board* BoardOf(int board) { return board >= 1 && board <= kBoards ? boards[board - 1].get() : nullptr; }
    Channel* ChannelOf(int channel) {
        Board* b = channel >= 0 && channel < kChannels ? BoardOf(channel / 4 + 1) : nullptr;
        return b != nullptr ? &b->channels[channel % 4] : nullptr;
    }
};

class ApplicomState {
public:
    static ApplicomState& Get();

    // The simulation, locked for the caller's scope.
    struct Locked {
        std::unique_lock<std::mutex> lock;
        Simulation& sim;
    };
    Locked Lock() { return {std::unique_lock(mutex_), sim_}; }

    void Reset();
    void SetLatency(unsigned microseconds);
    // Counts the call, waits the latency (unlocked) and answers an injected status when one falls due
    // (returns true and sets status then).
    bool BeginCall(std::string_view entry, short& status);
    void Record(CallRecordEntry call);
    int Inject(std::string_view entry, unsigned nth, short status);
    unsigned Calls(const char* entry);
    void RecordCalls(bool on);
    std::vector<CallRecordEntry> CallRecord();

private:
    struct Injection {
        std::string entry;
        unsigned dueCall;  // the entry's call count at which it answers
        short status;
    };

    std::mutex mutex_;
    Simulation sim_;
    unsigned latencyMicroseconds_ = 0;
    std::map<std::string, unsigned, std::less<>> calls_;
    std::vector<Injection> injections_;
    bool recording_ = false;
    std::vector<CallRecordEntry> record_;
};

// The names of the 31 entry points (and only they can be counted, injected and recorded).
bool IsEntryName(std::string_view name);

}  // namespace qy::applicom
