// The ordinals of dtl32.dll and the control exports of the stand-in (dtl32_control.h). Every argument and
// result is 32-bit; a mask is 8 bytes in the caller's memory, bit id - 1 for ids 1 to 40.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dtl32/dtl32_control.h"
#include "platform/dtl32/dtl32_network_file.h"
#include "platform/dtl32/dtl32_state.h"

using namespace qy::dtl32;
using std::uint32_t;

namespace {

// Gives callers the C functions bound by ordinal, plus the QyDtl controls that set up and observe
// a simulated network. An ordinal entry first passes QY_DTL_ENTER, which counts the call and may
// end it with an injected status; entries that need shared data then work on the single State
// object under its lock. The working order is DTL_INIT, DtlDriverOpen, DtlDefine, then reads and
// writes on the definition. A transfer's entry returns once it is started, and its outcome arrives
// later through the caller's completion procedure on a library thread.
constexpr std::size_t kDriverEntryBytes = 64;
// The name field runs from byte 28 to the end of the entry, 36 bytes, which is why driver names
// are held to 35 characters plus a terminator.
constexpr std::size_t kDriverNameOffset = 28;

// A null mask reads as empty. The memcpy lets the caller's 8 bytes have any alignment.
std::uint64_t LoadMask(const void* mask) {
    std::uint64_t bits = 0;
    if (mask != nullptr) std::memcpy(&bits, mask, sizeof bits);
    return bits;
}
void StoreMask(void* mask, std::uint64_t bits) {
    if (mask != nullptr) std::memcpy(mask, &bits, sizeof bits);
}
bool ValidId(uint32_t id) { return id >= 1 && id <= static_cast<uint32_t>(kMaxIds); }
// Id 1 is bit 0 and id 40 is bit 39. Check ValidId first, since id 0 would wrap to a shift far
// past 63.
std::uint64_t Bit(uint32_t id) { return std::uint64_t{1} << (id - 1); }

// Returns -1 when the file cannot be opened, 0 when it was applied, or the 1-based number of the
// refused line. The file is read before the lock is taken, so slow input does not stall other
// calls.
int LoadNetworkFile(const char* path) {
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    if (!file) return -1;
    std::ostringstream text;
    text << file.rdbuf();
    auto lock = State::Get().Lock();
    return ApplyNetworkDescription(text.str(), State::Get());
}

// A person's runs describe the network in a file; without one the library starts with no driver.
[[gnu::constructor]] void LoadNetworkAtStart() {
    // Runs while the library is being loaded, which works because State::Get builds its object on
    // first use and does not depend on the order of static initialisation.
    const char* path = std::getenv("QY_DTL32_NETWORK");
    if (path == nullptr || *path == '\0') return;
    const int result = LoadNetworkFile(path);
    if (result < 0)
        std::fprintf(stderr, "dtl32 stand-in: cannot read %s (QY_DTL32_NETWORK)\n", path);
    else if (result > 0)
        std::fprintf(stderr, "dtl32 stand-in: %s line %d is not understood; no driver is set up\n", path, result);
}

// Must come before the entry takes the lock: Enter locks the same non-recursive mutex and releases
// it on return, so the reverse order would deadlock. An injected status returns at once and the
// body has no effect.
#define QY_DTL_ENTER(ordinal)                                                  \
    if (const auto injected = State::Get().Enter(ordinal); injected.has_value()) \
    return *injected

}  // namespace

extern "C" {

uint32_t DTL_INIT(uint32_t maxDefinitions) {
    QY_DTL_ENTER(2);
    auto lock = State::Get().Lock();
    State& s = State::Get();
    // A second call without DtlUninitialise between them leaves the first limit in force.
    if (s.initialised) return st::kNoReinit;
    s.initialised = true;
    s.maxDefinitions = maxDefinitions;
    return st::kSuccess;
}

uint32_t DtlUninitialise(uint32_t) {
    QY_DTL_ENTER(75);
    State& s = State::Get();
    auto lock = s.Lock();
    // Transfers end before their definitions go. The lock is passed in because EndTransfers may
    // release it while waiting for procedures running on other threads; 0 selects the transfers of
    // all definitions.
    s.EndTransfers(lock, 0);
    s.definitions.clear();
    std::fill(std::begin(s.driverOpen), std::end(s.driverOpen), false);
    s.initialised = false;
    return st::kSuccess;
}

uint32_t DtlStatusText(uint32_t status, char* text, uint32_t size) {
    QY_DTL_ENTER(50);
    // Neither this failure nor an unknown status writes to the caller's buffer.
    if (text == nullptr || size == 0) return st::kFail;
    State& s = State::Get();
    auto lock = s.Lock();
    std::string own;
    // A text set through QyDtlSetStatusText wins over the built-in table.
    if (auto it = s.textOverrides.find(status); it != s.textOverrides.end())
        own = it->second;
    else if (const char* t = StatusText(status))
        own = t;
    else
        return st::kFail;
    if (s.unterminatedTexts) {
        // Fills the whole buffer with no terminator by repeating the text: "abc" in 5 bytes gives
        // "abcab".
        for (uint32_t i = 0; i < size; ++i) text[i] = own.empty() ? 'x' : own[i % own.size()];
        return st::kSuccess;
    }
    // One byte is kept for the terminator, so a long text is cut; with size 1 only the terminator
    // is written.
    const std::size_t n = std::min<std::size_t>(own.size(), size - 1);
    std::memcpy(text, own.data(), n);
    text[n] = '\0';
    return st::kSuccess;
}

uint32_t DtlDefinitionsAvailable(uint32_t* count) {
    QY_DTL_ENTER(19);
    State& s = State::Get();
    auto lock = s.Lock();
    if (!s.initialised) return st::kNotInitialised;
    // With a limit of 40 and 3 definitions this gives 37. It cannot wrap below zero, because
    // Define refuses once the limit is reached and the limit changes only when the table is empty.
    if (count != nullptr) *count = s.maxDefinitions - static_cast<uint32_t>(s.definitions.size());
    return st::kSuccess;
}

uint32_t DtlDefine(uint32_t* id, const char* text) {
    QY_DTL_ENTER(17);
    if (id == nullptr || text == nullptr) return st::kSyntax;
    State& s = State::Get();
    auto lock = s.Lock();
    // The caller's id is written only when Define succeeds.
    return s.Define(text, *id);
}

uint32_t DtlUndefine(uint32_t id) {
    QY_DTL_ENTER(35);
    State& s = State::Get();
    auto lock = s.Lock();
    // This check also stops id 0, which Define never hands out and which EndTransfers would take
    // to mean all definitions.
    if (!s.definitions.contains(id)) return st::kBadId;
    // On return from here no other thread is still in a procedure of this definition, so the
    // caller may free what such a procedure uses. Transfers not yet taken by a thread are dropped
    // without their procedure being called.
    s.EndTransfers(lock, id);
    s.definitions.erase(id);
    return st::kSuccess;
}

uint32_t DtlReadWithCompletion(uint32_t id, void* buffer, uint32_t timeLimitMs, Completion procedure,
                               uint32_t parameter) {
    QY_DTL_ENTER(94);
    auto lock = State::Get().Lock();
    // Success means only that the transfer was accepted. The buffer must stay valid until the
    // procedure is called, since a library thread fills it just before that.
    return State::Get().StartTransfer(id, false, buffer, timeLimitMs, procedure, parameter);
}

uint32_t DtlWriteWithCompletion(uint32_t id, void* buffer, uint32_t timeLimitMs, Completion procedure,
                                uint32_t parameter) {
    QY_DTL_ENTER(95);
    auto lock = State::Get().Lock();
    // The data is copied out of the buffer during this call, so the caller may reuse it as soon as
    // the entry returns.
    return State::Get().StartTransfer(id, true, buffer, timeLimitMs, procedure, parameter);
}

uint32_t DTL_DRIVER_LIST(void* table, uint32_t* count, uint32_t) {
    QY_DTL_ENTER(137);
    State& s = State::Get();
    auto lock = s.Lock();
    if (!s.initialised) return st::kNotInitialised;
    if (table == nullptr || count == nullptr) return st::kFail;
    // The caller's table must hold 64 bytes for each listed driver. Entry 2, for example, starts
    // at byte 128 and its name at byte 156.
    auto* bytes = static_cast<char*>(table);
    const std::size_t listed = std::min<std::size_t>(s.drivers.size(), kMaxDrivers);
    // Zeroing first supplies the terminators, as the names are copied below without one.
    std::memset(bytes, 0, listed * kDriverEntryBytes);
    for (std::size_t i = 0; i < listed; ++i) {
        char* entry = bytes + i * kDriverEntryBytes;
        const uint32_t index = static_cast<uint32_t>(i);
        std::memcpy(entry, &index, sizeof index);
        char* name = entry + kDriverNameOffset;
        const std::string& own = s.drivers[i];
        std::memcpy(name, own.data(), own.size());
        // Overwrites the zeros after the name up to the end of the entry, so a reader that trusts
        // the terminator is put to the test.
        if (s.unterminatedDrivers)
            std::fill(name + own.size(), entry + kDriverEntryBytes, '#');
    }
    *count = s.reportedDrivers >= 0 ? static_cast<uint32_t>(s.reportedDrivers) : static_cast<uint32_t>(listed);
    return st::kSuccess;
}

uint32_t DtlDriverOpen(uint32_t index, const char* name, uint32_t) {
    QY_DTL_ENTER(138);
    State& s = State::Get();
    auto lock = s.Lock();
    if (!s.initialised) return st::kNotInitialised;
    // Index and name must both agree with the list, and the bounds are tested before drivers and
    // driverOpen are indexed. Opening a driver that is already open succeeds.
    if (name == nullptr || index >= s.drivers.size() || index >= static_cast<uint32_t>(kMaxDrivers) ||
        s.drivers[index] != name)
        return st::kNoDriver;
    s.driverOpen[index] = true;
    return st::kSuccess;
}

uint32_t DTL_DRIVER_CLOSE(uint32_t index, uint32_t) {
    QY_DTL_ENTER(139);
    State& s = State::Get();
    auto lock = s.Lock();
    if (index >= static_cast<uint32_t>(kMaxDrivers) || !s.driverOpen[index]) return st::kNoDriver;
    // Definitions made through the driver stay in the table, since only Define looks at this flag.
    s.driverOpen[index] = false;
    return st::kSuccess;
}

uint32_t DtlMaskEmpty(void* mask) {
    QY_DTL_ENTER(8);
    StoreMask(mask, 0);
    return st::kSuccess;
}

uint32_t DtlMaskAdd(void* mask, uint32_t id) {
    QY_DTL_ENTER(9);
    // Ids outside 1 to 40 leave the mask untouched. Adding id 3 sets bit 2, the value 4.
    if (!ValidId(id)) return st::kBadId;
    StoreMask(mask, LoadMask(mask) | Bit(id));
    return st::kSuccess;
}

uint32_t DtlMaskRemove(void* mask, uint32_t id) {
    QY_DTL_ENTER(10);
    if (!ValidId(id)) return st::kBadId;
    StoreMask(mask, LoadMask(mask) & ~Bit(id));
    return st::kSuccess;
}

uint32_t DtlMaskTest(const void* mask, uint32_t id) {
    QY_DTL_ENTER(11);
    // An id out of range answers 0 rather than a bad-id status, and the short circuit keeps Bit
    // from seeing it.
    return ValidId(id) && (LoadMask(mask) & Bit(id)) != 0 ? 1 : 0;
}

uint32_t DtlIdReset(uint32_t id) {
    QY_DTL_ENTER(12);
    if (!ValidId(id)) return st::kBadId;
    auto lock = State::Get().Lock();
    // Wait does not clear what it reports, so a signalled id keeps satisfying waits until it is
    // reset here.
    State::Get().signalled[id] = false;
    return st::kSuccess;
}

uint32_t DtlIdSignal(uint32_t id) {
    QY_DTL_ENTER(13);
    if (!ValidId(id)) return st::kBadId;
    auto lock = State::Get().Lock();
    State::Get().Signal(static_cast<int>(id));
    return st::kSuccess;
}

uint32_t DtlWaitMask(const void* waitMask, uint32_t* count, void* resultMask, uint32_t limitMs) {
    QY_DTL_ENTER(7);
    uint32_t n = 0;
    std::uint64_t result = 0;
    // No lock is taken here because Wait takes it itself. The wait mask is copied before the
    // result is stored, so the caller may pass the same memory for both.
    const uint32_t status = State::Get().Wait(LoadMask(waitMask), n, result, limitMs);
    // Count and result mask are stored on a time-out too, both as zero.
    if (count != nullptr) *count = n;
    StoreMask(resultMask, result);
    return status;
}

// A release without ordinal 13, as an older library would be, built as a second file to test the binding.
#ifdef QY_DTL32_SHORT
#define QY_DTL_SIGNAL_ENTRY
#else
// The trailing comma belongs to the macro, so that an empty expansion still leaves a valid
// initialiser.
#define QY_DTL_SIGNAL_ENTRY {13, "DtlIdSignal"},
#endif

// The null name ends the table, and Exported stops there. The explicit extern gives the const
// array external linkage, which a const at namespace scope otherwise lacks.
extern const QyOrdinalExport qy_ordinal_exports[] = {
    {2, "DTL_INIT"}, {75, "DtlUninitialise"}, {50, "DtlStatusText"}, {19, "DtlDefinitionsAvailable"},
    {17, "DtlDefine"}, {35, "DtlUndefine"}, {94, "DtlReadWithCompletion"}, {95, "DtlWriteWithCompletion"},
    {137, "DTL_DRIVER_LIST"}, {138, "DtlDriverOpen"}, {139, "DTL_DRIVER_CLOSE"}, {8, "DtlMaskEmpty"},
    {9, "DtlMaskAdd"}, {10, "DtlMaskRemove"}, {11, "DtlMaskTest"}, {12, "DtlIdReset"}, QY_DTL_SIGNAL_ENTRY
    {7, "DtlWaitMask"}, {0, nullptr}};

// ---- control ----

void QyDtlReset() { State::Get().Reset(); }

int QyDtlSetDrivers(const char* const* names, int count) {
    if (count < 0 || (count > 0 && names == nullptr)) return -1;
    State& s = State::Get();
    auto lock = s.Lock();
    s.drivers.clear();
    // A null name becomes an empty one and a long name is cut to 35 characters, which
    // DTL_DRIVER_LIST relies on to stay inside an entry. More than kMaxDrivers names are accepted
    // here, but the list and open entries stop at that limit.
    for (int i = 0; i < count; ++i) s.drivers.emplace_back(std::string(names[i] != nullptr ? names[i] : "").substr(0, 35));
    return 0;
}

void QyDtlDriverListFault(int reportedCount, int unterminated) {
    auto lock = State::Get().Lock();
    // A negative count brings the true one back. The fault changes only the number reported, not
    // how many entries are written.
    State::Get().reportedDrivers = reportedCount;
    State::Get().unterminatedDrivers = unterminated != 0;
}

int QyDtlAddStation(int driver, int station, const char* plcType) {
    if (driver < 0 || driver >= kMaxDrivers || station < 0 || plcType == nullptr) return -1;
    auto lock = State::Get().Lock();
    // Adding a station that exists replaces its PLC type and keeps its files.
    State::Get().stations[{driver, station}].plcType = plcType;
    return 0;
}

int QyDtlSetStationAbsent(int driver, int station, int absent) {
    auto lock = State::Get().Lock();
    Station* s = State::Get().StationOf(driver, station);
    if (s == nullptr) return -1;
    // StartTransfer reads this flag, so transfers already under way are not affected.
    s->absent = absent != 0;
    return 0;
}

int QyDtlAddFile(int driver, int station, char letter, int number, int elements) {
    // The separate test for '\0' is needed because strchr also finds the terminator of its string.
    if (elements < 0 || elements > 65536 || std::strchr("ABDFNIO", letter) == nullptr || letter == '\0') return -1;
    auto lock = State::Get().Lock();
    Station* s = State::Get().StationOf(driver, station);
    if (s == nullptr) return -1;
    File& f = s->files[{letter, number}];
    f.elementBytes = letter == 'F' ? 4 : 2;
    // Adding a file again resizes it and clears its contents to zero.
    f.bytes.assign(static_cast<std::size_t>(elements) * f.elementBytes, 0);
    return 0;
}

static int Memory(int driver, int station, char letter, int number, int first, int count, void* data, bool write) {
    auto lock = State::Get().Lock();
    File* f = State::Get().FileOf(driver, station, letter, number);
    // The sign tests come before the conversion to size_t, where a negative value would turn huge.
    // For first 10 and count 5 in a word file, 30 bytes must exist.
    if (f == nullptr || data == nullptr || first < 0 || count < 0 ||
        (static_cast<std::size_t>(first) + count) * f->elementBytes > f->bytes.size())
        return -1;
    std::uint8_t* cells = f->bytes.data() + static_cast<std::size_t>(first) * f->elementBytes;
    const std::size_t bytes = static_cast<std::size_t>(count) * f->elementBytes;
    if (write)
        std::memcpy(cells, data, bytes);
    else
        std::memcpy(data, cells, bytes);
    return 0;
}

int QyDtlWriteMemory(int driver, int station, char letter, int number, int first, int count, void* data) {
    return Memory(driver, station, letter, number, first, count, data, true);
}
int QyDtlReadMemory(int driver, int station, char letter, int number, int first, int count, void* data) {
    return Memory(driver, station, letter, number, first, count, data, false);
}

void QyDtlSetLatency(unsigned microseconds) {
    auto lock = State::Get().Lock();
    // Due times are fixed when a transfer starts, so a new latency applies to later transfers
    // only.
    State::Get().latencyMicroseconds = microseconds;
}

void QyDtlHold(int hold) {
    auto lock = State::Get().Lock();
    // While hold is set, new transfers are accepted but not scheduled, and their time limits do
    // not run.
    State::Get().hold = hold != 0;
    if (hold == 0) State::Get().Release();
}

static bool Exported(int ordinal) {
    for (const QyOrdinalExport* e = qy_ordinal_exports; e->name != nullptr; ++e)
        if (e->ordinal == ordinal) return true;
    return false;
}

int QyDtlInjectStatus(int ordinal, unsigned nth, uint32_t status) {
    // Only an ordinal in the export table can be injected; a build without ordinal 13 therefore
    // refuses it here.
    if (!Exported(ordinal) || nth == 0) return -1;
    auto lock = State::Get().Lock();
    // Counting starts at the next call: with nth 3, two calls run normally and the third returns
    // the status. The injection is then spent, and a new one for the same ordinal replaces one
    // still waiting.
    State::Get().injectedCalls[ordinal] = {nth, status};
    return 0;
}

int QyDtlInjectCompletion(int ordinal, unsigned nth, uint32_t status) {
    // Only the read and write entries have completions. The call itself still succeeds; the status
    // reaches the procedure and no data is moved.
    if ((ordinal != 94 && ordinal != 95) || nth == 0) return -1;
    auto lock = State::Get().Lock();
    State::Get().injectedCompletions[ordinal] = {nth, status};
    return 0;
}

void QyDtlSetStatusText(uint32_t status, const char* text) {
    auto lock = State::Get().Lock();
    if (text == nullptr)
        State::Get().textOverrides.erase(status);
    else
        State::Get().textOverrides[status] = text;
}

void QyDtlTextsUnterminated(int unterminated) {
    auto lock = State::Get().Lock();
    State::Get().unterminatedTexts = unterminated != 0;
}

unsigned QyDtlCalls(int ordinal) {
    auto lock = State::Get().Lock();
    auto it = State::Get().calls.find(ordinal);
    // Calls ended by an injected status are counted too, as Enter counts before it looks for one.
    return it != State::Get().calls.end() ? it->second : 0;
}

unsigned QyDtlOutstanding() {
    auto lock = State::Get().Lock();
    // A transfer counts until its procedure has returned, so a procedure that asks still sees its
    // own.
    return static_cast<unsigned>(State::Get().transfers.size());
}

unsigned QyDtlMostOutstanding() {
    auto lock = State::Get().Lock();
    return State::Get().mostOutstanding;
}

unsigned QyDtlDefinitions() {
    auto lock = State::Get().Lock();
    return static_cast<unsigned>(State::Get().definitions.size());
}

int QyDtlLoadNetwork(const char* path) { return LoadNetworkFile(path); }

unsigned QyDtlTransfersOf(const char* address) {
    if (address == nullptr) return 0;
    std::string key(address);
    const std::size_t b = key.find_first_not_of(' ');
    // Trimming and upper-casing repeat what Define does to the address, so " n7:0 " finds "N7:0".
    // The match is on text: "N:0" is counted apart from "N7:0" although both mean file 7.
    key = b == std::string::npos ? std::string() : key.substr(b, key.find_last_not_of(' ') - b + 1);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto lock = State::Get().Lock();
    auto it = State::Get().transfersByAddress.find(key);
    return it != State::Get().transfersByAddress.end() ? it->second : 0;
}

}  // extern "C"
