// The control exports of the stand-in (applicom_control.h), and the description file read at load.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/applicom/applicom_control.h"
#include "platform/applicom/applicom_description.h"
#include "platform/applicom/applicom_state.h"

using namespace qy::applicom;

namespace {

// Copies whole elements between the caller's buffer and one kind's array of a board, for
// QyApplicomWriteBoard and QyApplicomReadBoard. The run must lie inside the database, so address
// plus count may reach kDatabaseSize but not pass it; a count of 0 succeeds and copies nothing,
// though data must still be non-null.
int BoardMemory(int board, int kind, int address, int count, void* data, bool write) {
    if (ElementSize(kind) == 0 || data == nullptr || count < 0 || address < 0 || address + count > kDatabaseSize)
        return -1;
    auto locked = ApplicomState::Get().Lock();
    Board* b = locked.sim.BoardOf(board);
    if (b == nullptr) return -1;
    const std::size_t size = ElementSize(kind);
    std::uint8_t* cells = b->Cells(kind) + address * size;
    if (write)
        std::memcpy(cells, data, count * size);
    else
        std::memcpy(data, cells, count * size);
    return 0;
}

// Equipment memory is a sparse map for each kind, keyed by what UnitOf gives for the address and
// the element index, so no upper bound on the address is tested here. The equipment must exist
// already; a cell never written reads as 0.
int EquipmentMemory(int channel, int equipment, int kind, std::uint32_t address, int count, void* data, bool write) {
    if (ElementSize(kind) == 0 || data == nullptr || count < 0) return -1;
    auto locked = ApplicomState::Get().Lock();
    Channel* c = locked.sim.ChannelOf(channel);
    if (c == nullptr || !c->equipment.contains(equipment)) return -1;
    Equipment& e = c->equipment[equipment];
    auto& memory = e.memory[kind];
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::size_t size = ElementSize(kind);
    for (int i = 0; i < count; ++i) {
        // Starting from 0 keeps the upper bytes clear when the element is shorter than the 32-bit
        // cell: on a little-endian machine a word of -1 is held as 65,535.
        std::uint32_t cell = 0;
        if (write) {
            std::memcpy(&cell, bytes + i * size, size);
            memory[e.UnitOf(kind, address, i)] = cell;
        } else {
            auto v = memory.find(e.UnitOf(kind, address, i));
            cell = v != memory.end() ? v->second : 0;
            std::memcpy(bytes + i * size, &cell, size);
        }
    }
    return 0;
}

int LoadDescriptionFile(const char* path) {
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    if (!file) return -1;
    std::ostringstream text;
    text << file.rdbuf();
    // The text is parsed into a local simulation, so a refused file returns its line number before
    // the running state is touched. A file without a latency statement sets the latency to 0.
    Simulation sim;
    unsigned latency = 0;
    if (const int bad = ParseDescription(text.str(), sim, latency); bad != 0) return bad;
    ApplicomState::Get().Reset();
    ApplicomState::Get().SetLatency(latency);
    auto locked = ApplicomState::Get().Lock();
    locked.sim = std::move(sim);
    return 0;
}

// A person's runs set the boards up with a description file; without one the library starts with no board.
[[gnu::constructor]] void LoadDescriptionAtStart() {
    // Runs while the library is being loaded, with no caller to take a result, so a failure goes
    // to stderr and the load carries on.
    const char* path = std::getenv("QY_APPLICOM_BOARDS");
    if (path == nullptr || *path == '\0') return;
    const int result = LoadDescriptionFile(path);
    if (result < 0)
        std::fprintf(stderr, "Applicom stand-in: cannot read %s (QY_APPLICOM_BOARDS)\n", path);
    else if (result > 0)
        std::fprintf(stderr, "Applicom stand-in: %s line %d is not understood; no board is set up\n", path, result);
}

}  // namespace

extern "C" {

void QyApplicomReset() { ApplicomState::Get().Reset(); }

int QyApplicomAddBoard(int board) {
    auto locked = ApplicomState::Get().Lock();
    if (board < 1 || board > kBoards) return -1;
    if (locked.sim.boards[board - 1] == nullptr) locked.sim.boards[board - 1] = std::make_unique<Board>();
    return 0;
}

int QyApplicomSetChannel(int channel, int protocol) {
    auto locked = ApplicomState::Get().Lock();
    Channel* c = locked.sim.ChannelOf(channel);
    // Protocol -1 marks the channel as having none: masterinfo then answers ok with a length of 0.
    if (c == nullptr || protocol < -1 || protocol > 255) return -1;
    c->protocol = protocol;
    return 0;
}

int QyApplicomSetEquipment(int channel, int equipment, int kind) {
    auto locked = ApplicomState::Get().Lock();
    Channel* c = locked.sim.ChannelOf(channel);
    if (c == nullptr || equipment < 0 || equipment > 65535 || kind < -1 || kind > 65535) return -1;
    // The equipment is made on first use; a repeated call changes only informed and kind, so its
    // memory, units and silence stay. Kind -1 makes EquipmentInfo answer that it has no
    // information, whereas 0 is a kind like the others.
    Equipment& e = c->equipment[equipment];
    e.informed = kind >= 0;
    e.kind = kind >= 0 ? kind : 0;
    return 0;
}

int QyApplicomSetEquipmentUnits(int channel, int equipment, int kind, int units) {
    auto locked = ApplicomState::Get().Lock();
    Channel* c = locked.sim.ChannelOf(channel);
    if (c == nullptr || ElementSize(kind) == 0 || units < 1 || units > 4) return -1;
    auto e = c->equipment.find(equipment);
    if (e == c->equipment.end()) return -1;
    e->second.units[kind] = units;
    return 0;
}

int QyApplicomSetEquipmentSilent(int channel, int equipment, int silent) {
    auto locked = ApplicomState::Get().Lock();
    Channel* c = locked.sim.ChannelOf(channel);
    if (c == nullptr) return -1;
    auto e = c->equipment.find(equipment);
    if (e == c->equipment.end()) return -1;
    e->second.silent = silent != 0;
    return 0;
}

void QyApplicomHoldClock(int held) {
    auto locked = ApplicomState::Get().Lock();
    // The time is read before the flag is changed, so heldMs takes what the clock shows at the
    // moment of the call, on release as well as on holding.
    locked.sim.heldMs = locked.sim.NowMs();
    locked.sim.clockHeld = held != 0;
}

void QyApplicomAdvanceClock(unsigned milliseconds) {
    auto locked = ApplicomState::Get().Lock();
    locked.sim.heldMs += milliseconds;
}

int QyApplicomWriteBoard(int board, int kind, int address, int count, void* data) {
    return BoardMemory(board, kind, address, count, data, true);
}
int QyApplicomReadBoard(int board, int kind, int address, int count, void* data) {
    return BoardMemory(board, kind, address, count, data, false);
}
int QyApplicomWriteEquipment(int channel, int equipment, int kind, std::uint32_t address, int count, void* data) {
    return EquipmentMemory(channel, equipment, kind, address, count, data, true);
}
int QyApplicomReadEquipment(int channel, int equipment, int kind, std::uint32_t address, int count, void* data) {
    return EquipmentMemory(channel, equipment, kind, address, count, data, false);
}

void QyApplicomSetLatency(unsigned microseconds) { ApplicomState::Get().SetLatency(microseconds); }

int QyApplicomInjectStatus(const char* entry, unsigned nth, short status) {
    return entry != nullptr ? ApplicomState::Get().Inject(entry, nth, status) : -1;
}

unsigned QyApplicomCalls(const char* entry) { return ApplicomState::Get().Calls(entry); }

void QyApplicomRecordCalls(int on) { ApplicomState::Get().RecordCalls(on != 0); }

unsigned QyApplicomCallRecord(QyApplicomCall* out, unsigned capacity) {
    const auto record = ApplicomState::Get().CallRecord();
    // Fills at most capacity entries, but the return is the full record size, so a null out asks
    // for the size alone. With 5 calls recorded and a capacity of 2, two are copied and 5 is
    // returned.
    for (unsigned i = 0; out != nullptr && i < capacity && i < record.size(); ++i) {
        QyApplicomCall& call = out[i];
        std::memset(call.entry, 0, sizeof call.entry);
        // One byte less than the field is copied at most, so a long name is cut and the cleared
        // field still ends in a zero.
        std::memcpy(call.entry, record[i].entry.data(), std::min(record[i].entry.size(), sizeof call.entry - 1));
        call.where = record[i].where;
        call.equipment = record[i].equipment;
        call.count = record[i].count;
        call.address = record[i].address;
        call.status = record[i].status;
    }
    return static_cast<unsigned>(record.size());
}

int QyApplicomLiveCyclicFunctions(int channel) {
    auto locked = ApplicomState::Get().Lock();
    Channel* c = locked.sim.ChannelOf(channel);
    // Counts functions from the moment createcyc makes them, so those still waiting for their
    // first refresh are included.
    return c != nullptr ? static_cast<int>(c->cyclic.size()) : -1;
}

int QyApplicomLoadDescription(const char* path) { return LoadDescriptionFile(path); }

}  // extern "C"
