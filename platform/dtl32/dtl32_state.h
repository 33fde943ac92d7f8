#pragma once
// The one simulated network of the dtl32.dll stand-in, shared by the ordinals and the control exports: its
// configuration (drivers, stations, files), the definitions, the completion signals of ids 1 to 40, and the
// transfers in progress with the three library threads that end them.
//
// Locking: one mutex guards everything. A transfer is ended by a library thread that takes it out of the
// schedule under the lock, moves its data under the lock into a private copy, and then, without the lock,
// writes the caller's buffer and calls the completion procedure; ordinals 35 and 75 and Reset drop what has
// not been taken and wait for what has, so nothing touches a caller's buffer after they return.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qy::dtl32 {

using Clock = std::chrono::steady_clock;
using Completion = void (*)(std::uint32_t parameter, std::uint32_t status);

// The statuses of this library and their texts ("NAME, description").
namespace st {
constexpr std::uint32_t kSuccess = 0, kNotInitialised = 3, kBadId = 7, kFull = 11, kInvalidType = 16, kTime = 18,
                        kSyntax = 21, kPlcMismatch = 22, kBadAddress = 23, kFail = 24, kNoFile = 25, kTooBig = 31,
                        kNoReinit = 39, kNoStation = 150, kNoDriver = 158;
}
// The library's own text of status, nullptr when it has none.
const char* StatusText(std::uint32_t status);

constexpr int kMaxDrivers = 16;
constexpr int kMaxIds = 40;

struct File {
    int elementBytes = 2;  // 4 for F
    std::vector<std::uint8_t> bytes;
};

struct Station {
    std::string plcType;
    bool absent = false;
    std::map<std::pair<char, int>, File> files;
};

// A definition as checked against its station's memory.
struct Definition {
    std::string address;  // trimmed, upper case
    int driver = 0;
    int station = 0;
    char letter = 0;
    int fileNumber = -1;
    int element = 0;
    int bit = -1;
    int count = 0;
    std::string type;      // WORD, UWORD, LONG, FLOAT, RAW
    int bufferBytes = 0;   // of one element in the caller's buffer
};

struct Transfer {
    std::uint32_t definition = 0;
    bool write = false;
    void* buffer = nullptr;            // a read's destination
    std::vector<std::uint8_t> source;  // a write's data, copied when it starts
    Completion procedure = nullptr;
    std::uint32_t parameter = 0;
    std::optional<std::uint32_t> status;  // decided when it starts: injected or time limit; else by the memory
    bool held = false;
    bool taken = false;
    std::thread::id taker;
    std::multimap<Clock::time_point, std::uint64_t>::iterator due;
};

class State {
public:
    static State& Get();
    ~State();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

    // Counts the call; an injected status for it, if this is the call it was set for.
    std::optional<std::uint32_t> Enter(int ordinal);

    // Under the lock.
    std::uint32_t Define(const std::string& text, std::uint32_t& id);
    std::uint32_t StartTransfer(std::uint32_t definition, bool write, void* buffer, std::uint32_t timeLimitMs,
                                Completion procedure, std::uint32_t parameter);
    // Drops every transfer of the definition (0: of all) not yet taken and waits for those taken by other
    // threads. lock must hold the mutex.
    void EndTransfers(std::unique_lock<std::mutex>& lock, std::uint32_t definition);
    Station* StationOf(int driver, int station);
    File* FileOf(int driver, int station, char letter, int number);

    void Reset();  // takes the lock itself
    void Signal(int id);
    std::uint32_t Wait(std::uint64_t waitMask, std::uint32_t& count, std::uint64_t& result, std::uint32_t limitMs);

    // The configuration and the library's own state, under the lock.
    bool initialised = false;
    std::uint32_t maxDefinitions = 0;
    std::vector<std::string> drivers;
    bool driverOpen[kMaxDrivers] = {};
    int reportedDrivers = -1;
    bool unterminatedDrivers = false;
    std::map<std::pair<int, int>, Station> stations;
    std::map<std::uint32_t, Definition> definitions;
    std::uint32_t nextDefinition = 1;
    bool signalled[kMaxIds + 1] = {};
    std::map<std::uint32_t, std::string> textOverrides;
    bool unterminatedTexts = false;
    unsigned latencyMicroseconds = 0;
    bool hold = false;
    std::map<int, unsigned> calls;
    std::map<int, std::pair<unsigned, std::uint32_t>> injectedCalls;        // ordinal -> (nth, status)
    std::map<int, std::pair<unsigned, std::uint32_t>> injectedCompletions;  // 94/95 -> (nth, status)
    std::map<std::string, unsigned> transfersByAddress;
    unsigned mostOutstanding = 0;

    std::map<std::uint64_t, Transfer> transfers;
    void Release();  // every held transfer becomes due now

private:
    State() = default;
    void RunThread();
    void Schedule(std::uint64_t serial, Transfer& t, Clock::time_point when);
    // A read's bytes from memory into out, or a write's data into memory, for a transfer ending with 0.
    std::uint32_t MoveData(const Transfer& t, std::vector<std::uint8_t>& out);

    std::mutex mutex_;
    std::condition_variable work_;      // the schedule changed
    std::condition_variable ended_;     // a taken transfer ended
    std::condition_variable signals_;   // an id was signalled
    std::multimap<Clock::time_point, std::uint64_t> schedule_;
    std::uint64_t nextSerial_ = 1;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace qy::dtl32
