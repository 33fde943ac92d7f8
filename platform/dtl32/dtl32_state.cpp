/*
 * Holds the simulated library's state and runs its transfers. Define checks a definition text
 * against drivers, stations and files; StartTransfer records a transfer and puts it into a
 * schedule ordered by due time, from which RunThread takes it, moves the data and calls the
 * completion procedure. One mutex guards the shared data, and it is released while a procedure
 * runs so that the procedure may call back in. EndTransfers cancels what no thread has taken and
 * waits for the rest, which is why it comes first when definitions are removed.
 */
#include "platform/dtl32/dtl32_state.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace qy::dtl32 {
namespace {

// Up to this many completion procedures can run at the same time, so they may overlap and finish
// out of order.
constexpr int kLibraryThreads = 3;

struct TextEntry {
    std::uint32_t status;
    const char* text;
};
constexpr TextEntry kTexts[] = {
    {0, "DTL_SUCCESS, The call succeeded."},
    {1, "DTL_PENDING, The transfer has not ended yet."},
    {3, "DTL_E_NOINIT, The library has not been initialised."},
    {7, "DTL_E_BADID, The identifier is not known or out of range."},
    {11, "DTL_E_FULL, Every definition of the table is in use."},
    {15, "DTL_E_R_ONLY, The data may only be read."},
    {16, "DTL_E_INVTYPE, The data type does not suit the file."},
    {17, "DTL_E_NO_MEM, The library ran out of memory."},
    {18, "DTL_E_TIME, The transfer did not end within its time limit."},
    {21, "DTL_E_SYNTAX, The definition text is not understood."},
    {22, "DTL_E_PLCTYPE, The PLC type does not match the station."},
    {23, "DTL_E_BADADDR, The data-table address is not valid."},
    {24, "DTL_E_FAIL, The operation failed."},
    {25, "DTL_E_NOFILE, The station has no such file."},
    {31, "DTL_E_TOOBIG, The definition reaches past the end of the file."},
    {39, "DTL_E_NOREINIT, The library is initialised already."},
    {41, "DTL_E_CNVT, The data cannot be converted."},
    {59, "DTL_E_READCNVT, The data read cannot be converted."},
    {60, "DTL_E_WRITECNVT, The data to write cannot be converted."},
    {150, "DTL_E_NOSTATION, The station is not known on this driver."},
    {158, "DTL_E_NODRIVER, The driver is not known or not open."},
    {261, "PCCCSTS05, The remote station did not acknowledge the command."},
    {535, "PCCCEXT17, The remote station did not answer in time."},
};

// Removes spaces only; tabs and other white space stay and make later comparisons fail.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A run of digits in base at s[i]: false when there is none or it is too long for a small number.
bool Digits(const std::string& s, std::size_t& i, int base, int& out) {
    const std::size_t start = i;
    long long v = 0;
    // A digit too large for the base ends the run instead of failing: "18" in base 8 gives 1 and
    // leaves i on the 8. Callers must therefore check where i stopped.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && s[i] - '0' < base) {
        v = v * base + (s[i] - '0');
        // Stopping above 1000000 keeps the value well within int.
        if (v > 1000000) return false;
        ++i;
    }
    if (i == start) return false;
    out = static_cast<int>(v);
    return true;
}

// The library's own reading of a data-table address: letter, file number (I and O none; defaults B3, N7, F8),
// ":" element ("." element on I/O of an SLC-500, whose ":" gives the slot), "/" bit (octal on I/O of other
// PLCs). Nothing else may follow.
bool ParseAddress(const std::string& text, bool slc, Definition& d) {
    const std::string s = text;
    if (s.empty() || std::strchr("ABDFNIO", s[0]) == nullptr) return false;
    d.letter = s[0];
    const bool io = d.letter == 'I' || d.letter == 'O';
    std::size_t i = 1;
    int number = -1;
    // Digits also returns false for a number that is too long. Such an address is still refused,
    // because i then stands on a digit where the colon is required.
    if (Digits(s, i, 10, number)) {
        if (io) return false;
    } else if (!io) {
        // Files A and D have no default number and must give one.
        if (d.letter == 'B') number = 3;
        else if (d.letter == 'N') number = 7;
        else if (d.letter == 'F') number = 8;
        else return false;
    }
    d.fileNumber = number;
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    int value = 0;
    if (!Digits(s, i, 10, value)) return false;
    d.element = value;
    // On an SLC500 the number after the colon selects the file: "I:1.2/3" becomes file 1, element
    // 2, bit 3, and "I:1/3" becomes file 1, element 0, bit 3.
    if (io && slc) {
        d.fileNumber = value;
        d.element = 0;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!Digits(s, i, 10, value)) return false;
        d.element = value;
    }
    if (i < s.size() && s[i] == '/') {
        ++i;
        // Bits run from 0 to 15 within a word. On other PLCs "I:1/17" is octal and means bit 15,
        // while "N7:0/15" is decimal and means the same bit.
        if (!Digits(s, i, io && !slc ? 8 : 10, value) || value > 15) return false;
        d.bit = value;
    }
    return i == s.size();
}

// Returns the bytes one item takes in the caller's buffer, or 0 for an unknown type. RAW takes the
// element size of the file.
int TypeBytes(const std::string& type, int native) {
    if (type == "WORD" || type == "UWORD") return 2;
    if (type == "LONG" || type == "FLOAT") return 4;
    if (type == "RAW") return native;
    return 0;
}

}  // namespace

const char* StatusText(std::uint32_t status) {
    for (const TextEntry& e : kTexts)
        if (e.status == status) return e.text;
    return nullptr;
}

State& State::Get() {
    // The language guarantees that a local static is built once, on first use, even when several
    // threads arrive together.
    static State state;
    return state;
}

State::~State() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a thread between testing the flag and starting to wait cannot
        // miss the notification.
        stopping_ = true;
    }
    work_.notify_all();
    // Joined with the lock released, since the threads need it to leave their loop. A procedure
    // already running finishes first; transfers still scheduled are dropped.
    for (std::thread& t : threads_) t.join();
}

std::optional<std::uint32_t> State::Enter(int ordinal) {
    std::lock_guard lock(mutex_);
    ++calls[ordinal];
    auto it = injectedCalls.find(ordinal);
    if (it == injectedCalls.end()) return std::nullopt;
    // The count drops with each call and the status is delivered when it reaches 0, so 1 means the
    // very next call.
    if (--it->second.first > 0) return std::nullopt;
    const std::uint32_t status = it->second.second;
    injectedCalls.erase(it);
    return status;
}

// The pointer leads into the map, so use it only while the lock is held.
Station* State::StationOf(int driver, int station) {
    auto it = stations.find({driver, station});
    return it != stations.end() ? &it->second : nullptr;
}

File* State::FileOf(int driver, int station, char letter, int number) {
    Station* s = StationOf(driver, station);
    if (s == nullptr) return nullptr;
    auto it = s->files.find({letter, number});
    return it != s->files.end() ? &it->second : nullptr;
}

// "address,count,type,MODIFY,path,station,PLC type,driver index"; the path may be empty.
std::uint32_t State::Define(const std::string& text, std::uint32_t& id) {
    if (!initialised) return st::kNotInitialised;
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept, so an empty path still counts towards the eight.
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 8 || Trim(fields[3]) != "MODIFY") return st::kSyntax;
    Definition d;
    std::size_t i = 0;
    const std::string count = Trim(fields[1]), station = Trim(fields[5]), driver = Trim(fields[7]);
    // Comparing i with the length refuses trailing characters such as "5x". A count of 0 is
    // refused as well.
    if (!Digits(count, i, 10, d.count) || i != count.size() || d.count == 0) return st::kSyntax;
    i = 0;
    // The station is octal, as in the network description: "10" is station 8.
    if (!Digits(station, i, 8, d.station) || i != station.size()) return st::kSyntax;
    i = 0;
    if (!Digits(driver, i, 10, d.driver) || i != driver.size()) return st::kSyntax;
    d.type = Trim(fields[2]);
    // The file is not known yet, so 2 is only a placeholder that makes RAW pass; the real size is
    // worked out below.
    if (TypeBytes(d.type, 2) == 0) return st::kInvalidType;
    // The bounds are tested before driverOpen is indexed.
    if (d.driver >= static_cast<int>(drivers.size()) || d.driver >= kMaxDrivers || !driverOpen[d.driver])
        return st::kNoDriver;
    Station* s = StationOf(d.driver, d.station);
    if (s == nullptr) return st::kNoStation;
    if (Trim(fields[6]) != s->plcType) return st::kPlcMismatch;
    std::string address = Trim(fields[0]);
    for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The trimmed, upper-case form is the key under which transfers are counted for
    // QyDtlTransfersOf.
    d.address = address;
    if (!ParseAddress(address, s->plcType == "SLC500", d)) return st::kBadAddress;
    auto file = s->files.find({d.letter, d.fileNumber});
    if (file == s->files.end()) return st::kNoFile;
    const int native = file->second.elementBytes;
    d.bufferBytes = TypeBytes(d.type, native);
    // RAW moves the file's own elements; words convert to WORD, UWORD and LONG, floats only to FLOAT.
    const bool suits = d.type == "RAW" || (native == 2 && d.type != "FLOAT") || (native == 4 && d.type == "FLOAT");
    if (!suits) return st::kInvalidType;
    // A single bit needs a word file and a two-byte item, so LONG is refused and RAW is accepted.
    if (d.bit >= 0 && (native != 2 || d.bufferBytes != 2)) return st::kInvalidType;
    const long long elements = static_cast<long long>(file->second.bytes.size()) / native;
    // In a file of 10 elements, element 8 with count 2 just fits, and count 3 is too big. The sum
    // is made in long long, and a bit address allows only a count of 1.
    if ((d.bit >= 0 && d.count != 1) || d.element + static_cast<long long>(d.count) > elements) return st::kTooBig;
    // Tested last, so a faulty text reports its own error even when the table is full.
    if (definitions.size() >= maxDefinitions) return st::kFull;
    while (definitions.contains(nextDefinition) || nextDefinition == 0) ++nextDefinition;
    // Numbers move on rather than being reused at once, and 0 is skipped because EndTransfers
    // reads it as all definitions.
    id = nextDefinition++;
    definitions[id] = d;
    return st::kSuccess;
}

void State::Schedule(std::uint64_t serial, Transfer& t, Clock::time_point when) {
    t.held = false;
    // The iterator is kept so that EndTransfers can remove exactly this entry, even when several
    // share one due time.
    t.due = schedule_.emplace(when, serial);
    work_.notify_one();
}

std::uint32_t State::StartTransfer(std::uint32_t definition, bool write, void* buffer, std::uint32_t timeLimitMs,
                                   Completion procedure, std::uint32_t parameter) {
    if (!initialised) return st::kNotInitialised;
    auto def = definitions.find(definition);
    if (def == definitions.end()) return st::kBadId;
    if (buffer == nullptr || procedure == nullptr) return st::kFail;
    const Definition& d = def->second;
    const std::uint64_t serial = nextSerial_++;
    Transfer& t = transfers[serial];
    t.definition = definition;
    t.write = write;
    t.procedure = procedure;
    t.parameter = parameter;
    // A write copies its data now, while a read keeps the caller's pointer for RunThread to fill.
    const std::size_t bytes = static_cast<std::size_t>(d.count) * d.bufferBytes;
    if (write)
        t.source.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + bytes);
    else
        t.buffer = buffer;
    ++transfersByAddress[d.address];
    // The transfer just added is already in the map and counts towards the peak.
    mostOutstanding = std::max(mostOutstanding, static_cast<unsigned>(transfers.size()));
    const int ordinal = write ? 95 : 94;
    // The countdown moves only on calls that got this far, so refused ones do not use it up.
    if (auto it = injectedCompletions.find(ordinal); it != injectedCompletions.end() && --it->second.first == 0) {
        // A status set in advance makes RunThread skip MoveData. A time-out found below replaces
        // it.
        t.status = it->second.second;
        injectedCompletions.erase(it);
    }
    // Threads start with the first transfer. They block on the mutex until this caller releases
    // it, so they see the transfer complete.
    if (threads_.empty())
        for (int n = 0; n < kLibraryThreads; ++n) threads_.emplace_back([this] { RunThread(); });
    const Clock::time_point now = Clock::now();
    Clock::time_point when = now + std::chrono::microseconds(latencyMicroseconds);
    const Station* s = StationOf(d.driver, d.station);
    const bool absent = s == nullptr || s->absent;
    // With no time limit an absent station would never answer, so the transfer is parked without a
    // schedule entry.
    if (hold || (absent && timeLimitMs == 0)) {
        t.held = true;
        return st::kSuccess;
    }
    const Clock::time_point limit = now + std::chrono::milliseconds(timeLimitMs);
    // A limit of 0 means none. With a latency of 5000 microseconds, a limit of 3 ms ends the
    // transfer at 3 ms with kTime, and one of 10 ms lets it end normally at 5 ms.
    if (timeLimitMs != 0 && (absent || limit < when)) {
        when = limit;
        t.status = st::kTime;
    }
    Schedule(serial, t, when);
    return st::kSuccess;
}

void State::Release() {
    const Clock::time_point now = Clock::now();
    // Transfers become due at once, whatever the latency, and run as threads come free.
    for (auto& [serial, t] : transfers)
        if (t.held) Schedule(serial, t, now);
}

void State::EndTransfers(std::unique_lock<std::mutex>& lock, std::uint32_t definition) {
    const auto mine = [definition](const Transfer& t) { return definition == 0 || t.definition == definition; };
    for (auto it = transfers.begin(); it != transfers.end();) {
        // A taken transfer belongs to a thread that is about to call, or is calling, its
        // procedure, so it must not be erased here.
        if (mine(it->second) && !it->second.taken) {
            // A held transfer has no schedule entry, and its due iterator must not be used.
            if (!it->second.held) schedule_.erase(it->second.due);
            it = transfers.erase(it);
        } else {
            ++it;
        }
    }
    // A completion procedure that undefines its own definition must not wait for itself.
    const std::thread::id self = std::this_thread::get_id();
    // The wait releases the lock, which the other threads need to erase their transfers.
    ended_.wait(lock, [&] {
        return std::none_of(transfers.begin(), transfers.end(),
                            [&](const auto& e) { return mine(e.second) && e.second.taker != self; });
    });
}

std::uint32_t State::MoveData(const Transfer& t, std::vector<std::uint8_t>& out) {
    // Looked up again, since definitions and stations may have changed since the transfer started.
    // The caller holds the lock, and out is filled only by a read.
    auto def = definitions.find(t.definition);
    if (def == definitions.end()) return st::kBadId;
    const Definition& d = def->second;
    File* f = FileOf(d.driver, d.station, d.letter, d.fileNumber);
    if (f == nullptr) return st::kNoFile;
    std::uint8_t* cells = f->bytes.data() + static_cast<std::size_t>(d.element) * f->elementBytes;
    if (d.bit >= 0) {
        std::uint16_t word = 0;
        std::memcpy(&word, cells, 2);
        if (!t.write) {
            // Bit 3 of the word 0x0008 gives 1. The result is stored as a whole word.
            const std::uint16_t value = (word >> d.bit) & 1;
            out.resize(2);
            std::memcpy(out.data(), &value, 2);
            return 0;
        }
        std::uint16_t value = 0;
        std::memcpy(&value, t.source.data(), 2);
        // Only the addressed bit changes, and any value but 0 sets it: 0x0005 with bit 1 set
        // becomes 0x0007.
        word = value != 0 ? word | (1u << d.bit) : word & ~(1u << d.bit);
        std::memcpy(cells, &word, 2);
        return 0;
    }
    // Equal sizes need no conversion, which covers WORD, UWORD, RAW and FLOAT.
    if (d.bufferBytes == f->elementBytes) {
        const std::size_t bytes = static_cast<std::size_t>(d.count) * f->elementBytes;
        if (t.write)
            std::memcpy(cells, t.source.data(), bytes);
        else
            out.assign(cells, cells + bytes);
        return 0;
    }
    // LONG on a word file: each word sign-extended when read, its low 16 bits written.
    out.resize(t.write ? 0 : static_cast<std::size_t>(d.count) * 4);
    for (int n = 0; n < d.count; ++n) {
        std::int16_t word = 0;
        std::int32_t wide = 0;
        if (t.write) {
            std::memcpy(&wide, t.source.data() + n * 4, 4);
            // Writing 70000 stores 4464, which is 70000 - 65536. In the other direction a word
            // 0xFFFE is read as -2.
            word = static_cast<std::int16_t>(wide);
            std::memcpy(cells + n * 2, &word, 2);
        } else {
            std::memcpy(&word, cells + n * 2, 2);
            wide = word;
            std::memcpy(out.data() + n * 4, &wide, 4);
        }
    }
    return 0;
}

void State::RunThread() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // After each wait the loop starts over, because a wake-up may mean an earlier transfer, a
        // cancelled one, a stop or nothing at all.
        if (schedule_.empty()) {
            work_.wait(lock);
            continue;
        }
        const auto first = schedule_.begin();
        // The due time is copied, as its schedule entry may be erased while the wait has released
        // the lock.
        if (const Clock::time_point when = first->first; when > Clock::now()) {
            work_.wait_until(lock, when);
            continue;
        }
        const std::uint64_t serial = first->second;
        schedule_.erase(first);
        Transfer& t = transfers.at(serial);
        // From here EndTransfers waits for this transfer instead of dropping it. The schedule
        // entry is already gone, so no other thread can pick it up.
        t.taken = true;
        t.taker = std::this_thread::get_id();
        std::vector<std::uint8_t> data;
        const std::uint32_t status = t.status ? *t.status : MoveData(t, data);
        const Completion procedure = t.procedure;
        const std::uint32_t parameter = t.parameter;
        void* buffer = t.buffer;
        // The procedure may call entries that take this mutex, so it has to run unlocked; what it
        // needs was copied beforehand.
        lock.unlock();
        // A failed read leaves the caller's buffer as it was, and a write has no buffer here.
        if (status == 0 && buffer != nullptr && !data.empty()) std::memcpy(buffer, data.data(), data.size());
        procedure(parameter, status);
        lock.lock();
        // Erased only after the procedure has returned, which is what EndTransfers relies on to
        // tell that it is over.
        transfers.erase(serial);
        ended_.notify_all();
    }
}

void State::Signal(int id) {
    signalled[id] = true;
    // The caller holds the lock. All waiters are woken because each may wait for a different mask.
    signals_.notify_all();
}

std::uint32_t State::Wait(std::uint64_t waitMask, std::uint32_t& count, std::uint64_t& result, std::uint32_t limitMs) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] {
        // Rebuilt on each check, so it holds only ids signalled at that moment. Waiting for ids 1
        // and 3 with only 3 signalled gives result 4 and count 1.
        result = 0;
        for (int id = 1; id <= kMaxIds; ++id)
            if (signalled[id] && (waitMask >> (id - 1) & 1)) result |= std::uint64_t{1} << (id - 1);
        return result != 0;
    };
    // Returns at once if an id is already signalled, so a limit of 0 merely polls. An empty mask
    // runs into the time-out.
    signals_.wait_for(lock, std::chrono::milliseconds(limitMs), ready);
    count = static_cast<std::uint32_t>(std::popcount(result));
    return count != 0 ? st::kSuccess : st::kTime;
}

void State::Reset() {
    std::unique_lock lock(mutex_);
    // Comes first, while definitions and stations still exist for procedures in progress.
    EndTransfers(lock, 0);
    initialised = false;
    maxDefinitions = 0;
    drivers.clear();
    std::fill(std::begin(driverOpen), std::end(driverOpen), false);
    // A negative value makes DTL_DRIVER_LIST report the true count.
    reportedDrivers = -1;
    unterminatedDrivers = false;
    stations.clear();
    definitions.clear();
    // The transfer serials are not restarted, so a procedure that calls Reset cannot have its own
    // transfer mistaken for a later one.
    nextDefinition = 1;
    std::fill(std::begin(signalled), std::end(signalled), false);
    textOverrides.clear();
    unterminatedTexts = false;
    latencyMicroseconds = 0;
    hold = false;
    calls.clear();
    injectedCalls.clear();
    injectedCompletions.clear();
    transfersByAddress.clear();
    mostOutstanding = 0;
}

}  // namespace qy::dtl32
