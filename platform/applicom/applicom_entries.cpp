// The 31 entry points of Applicom.dll over the simulated boards. Every argument comes by address and the last
// is the 16-bit status; integers are 16-bit but the equipment write's address, which is 32-bit. The library is
// opened per thread: every entry but initbus and exitbus answers 45 in a thread that has not called initbus.
#include <cstdint>
#include <cstring>

#include "platform/applicom/applicom_state.h"

namespace qy::applicom {
namespace {

// Set by initbus and cleared by exitbus for the calling thread alone; Serve reads it for the
// entries that need an open library.
thread_local bool tOpened = false;

// Reads the 16 bits as 0 to 65,535, so a caller's -1 means 65,535; this is how addresses and
// equipment numbers above 32,767 fit in a short. The pointer must not be null, so callers test it
// first.
std::uint16_t Unsigned(const short* value) { return static_cast<std::uint16_t>(*value); }

// The frame of every entry: the count, the latency and an injected status first, then the thread's open
// state, then the entry's own work under the simulation's lock; the record gets the answer.
template <typename Work>
void Serve(const char* entry, short* status, CallRecordEntry record, bool needsOpen, Work work) {
    // With no place for the answer the call ends here: the work is not done and nothing is
    // recorded.
    if (status == nullptr) return;
    auto& state = ApplicomState::Get();
    short answer = st::kOk;
    // A true result means that answer already holds an injected status; the thread check and the
    // work are then skipped, so the entry changes nothing in the simulation.
    if (!state.BeginCall(entry, answer)) {
        if (needsOpen && !tOpened) {
            answer = st::kNotOpened;
        } else {
            // The lock lasts only for this block, so Record runs after it is released.
            auto locked = state.Lock();
            answer = work(locked.sim);
        }
    }
    *status = answer;
    // Entry name and status are filled in here for refused calls too, which is why callers leave
    // those two fields empty.
    record.entry = entry;
    record.status = answer;
    state.Record(std::move(record));
}

// Callers take this before Serve runs, so the record keeps the count passed in even where transcyc
// later overwrites it.
int CountOf(const short* count) { return count != nullptr ? *count : 0; }

short DatabaseAccess(Simulation& sim, const short* board, short* count, const short* address, void* data, int kind,
                     bool write) {
    // The order of the tests decides the answer: a missing board is reported before bad
    // parameters, and those before an address run that leaves the database.
    if (board == nullptr) return st::kBadBoard;
    Board* b = sim.BoardOf(*board);
    if (b == nullptr) return st::kBadBoard;
    if (count == nullptr || address == nullptr || data == nullptr || *count < 1) return st::kParameterRange;
    // The address is unsigned and the sum below is an int, so a run near the top cannot wrap round
    // past the test against kDatabaseSize: 65,535 plus 2 is 65,537.
    const int first = Unsigned(address);
    if (first + *count > kDatabaseSize) return st::kBadAddress;
    const int size = ElementSize(kind);
    std::uint8_t* cells = b->Cells(kind) + static_cast<std::size_t>(first) * size;
    if (!write) {
        std::memcpy(data, cells, static_cast<std::size_t>(*count) * size);
        return st::kOk;
    }
    if (kind == kBit) {
        // Bits arrive one to a 16-bit word and any non-zero word sets the bit, so they are stored
        // as 0 or 1 element by element instead of being copied.
        const auto* in = static_cast<const std::uint16_t*>(data);
        for (int i = 0; i < *count; ++i) b->bits[first + i] = in[i] != 0 ? 1 : 0;
    } else {
        std::memcpy(cells, data, static_cast<std::size_t>(*count) * size);
    }
    return st::kOk;
}

// Bits packed eight to a byte, the lowest address in the lowest bit.
short PackedBits(Simulation& sim, const short* board, short* count, const short* address, void* data, bool write) {
    Board* b = board != nullptr ? sim.BoardOf(*board) : nullptr;
    if (b == nullptr) return st::kBadBoard;
    if (count == nullptr || address == nullptr || data == nullptr || *count < 1) return st::kParameterRange;
    const int first = Unsigned(address);
    if (first + *count > kDatabaseSize) return st::kBadAddress;
    auto* bytes = static_cast<std::uint8_t*>(data);
    // The loop below only sets bits, so the bytes are cleared first. The count is rounded up to
    // whole bytes: 10 bits clear (10 + 7) / 8 = 2 bytes, and the six spare bits of the second stay
    // 0.
    if (!write) std::memset(bytes, 0, static_cast<std::size_t>(*count + 7) / 8);
    // Element 9 is bit 1 of byte 1, from 9 % 8 and 9 / 8.
    for (int i = 0; i < *count; ++i) {
        if (write)
            b->bits[first + i] = (bytes[i / 8] >> (i % 8)) & 1;
        else if (b->bits[first + i] != 0)
            bytes[i / 8] |= static_cast<std::uint8_t>(1 << (i % 8));
    }
    return st::kOk;
}

void Database(const char* entry, short* board, short* count, short* address, void* data, short* status, int kind,
              bool write) {
    CallRecordEntry record{{}, board != nullptr ? *board : 0, -1, CountOf(count),
                           address != nullptr ? Unsigned(address) : 0u, 0};
    Serve(entry, status, record, true,
          [&](Simulation& sim) { return DatabaseAccess(sim, board, count, address, data, kind, write); });
}

void EquipmentWrite(const char* entry, short* channel, short* equipment, short* count, std::int32_t* address,
                    void* data, short* status, int kind) {
    CallRecordEntry record{{}, channel != nullptr ? *channel : -1, equipment != nullptr ? Unsigned(equipment) : -1,
                           CountOf(count), address != nullptr ? static_cast<std::uint32_t>(*address) : 0u, 0};
    Serve(entry, status, record, true, [&](Simulation& sim) -> short {
        // Channel, equipment and then count are tested in that order, so an unknown equipment is
        // reported even when the count is out of range. Nothing is stored until all have passed.
        Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
        if (c == nullptr) return st::kUnknownChannel;
        if (equipment == nullptr) return st::kParameterRange;
        auto e = c->equipment.find(Unsigned(equipment));
        if (e == c->equipment.end()) return st::kEquipmentUnknown;
        if (count == nullptr || address == nullptr || data == nullptr || *count < 1 || *count > kExchangeCells)
            return st::kParameterRange;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const int size = ElementSize(kind);
        auto& memory = e->second.memory[kind];
        for (int i = 0; i < *count; ++i) {
            // Starting from 0 leaves the upper bytes clear for short kinds, so on a little-endian
            // machine transcyc later hands back a word of -1 as 65,535, with no sign extension.
            std::uint32_t cell = 0;
            std::memcpy(&cell, bytes + static_cast<std::size_t>(i) * size, size);
            // Only the low 16 bits decide, and any non-zero value is held as 1.
            if (kind == kBit) cell = (cell & 0xFFFF) != 0 ? 1 : 0;
            memory[e->second.UnitOf(kind, static_cast<std::uint32_t>(*address), i)] = cell;
        }
        return st::kOk;
    });
}

}  // namespace
}  // namespace qy::applicom

using namespace qy::applicom;

extern "C" {

void initbus(short* status) {
    Serve("initbus", status, {}, false, [](Simulation&) { return st::kOk; });
    // An injected status other than ok leaves the flag as it was, so a thread not yet open stays
    // closed.
    if (status != nullptr && *status == st::kOk) tOpened = true;
}

void exitbus(short* status) {
    Serve("exitbus", status, {}, false, [](Simulation&) { return st::kOk; });
    // The thread is closed whatever the status, even with a null status pointer; its later entries
    // answer kNotOpened until initbus succeeds again.
    tOpened = false;
}

// length: 16 bytes are reported (board, channel number, protocol, then zeros); at most those are written.
void masterinfo(short* channel, short* length, unsigned char* area, short* status) {
    Serve("masterinfo", status, {{}, channel != nullptr ? *channel : -1, -1, 0, 0, 0}, true,
          [&](Simulation& sim) -> short {
              Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
              if (c == nullptr) return st::kUnknownChannel;
              if (length == nullptr || area == nullptr) return st::kParameterRange;
              *length = 0;
              // A channel with no protocol is not an error: the answer is ok, the length just set
              // to 0 tells the caller, and the area stays untouched.
              if (c->protocol < 0) return st::kOk;
              // The length passed in is not consulted, so the area must have room for 16 bytes.
              std::memset(area, 0, 16);
              // Channels are numbered across the boards, four to each: channel 6 gives board 6 / 4
              // + 1 = 2 and channel 6 % 4 = 2 on it.
              area[0] = static_cast<unsigned char>(*channel / 4 + 1);
              area[1] = static_cast<unsigned char>(*channel % 4);
              area[2] = static_cast<unsigned char>(c->protocol);
              *length = 16;
              return st::kOk;
          });
}

#ifndef QY_APPLICOM_SHORT
// 16 bytes are written: the kind at byte 6 (little-endian word), the equipment number at byte 0. The equipment
// number is read as 16 bits: a caller that passes it as a 32-bit number has its low half read, which is the
// same number for every equipment a channel can address.
void EquipmentInfo(short* channel, short* equipment, unsigned char* area, short* status) {
    // This entry and the two cyclic ones after it are compiled only without QY_APPLICOM_SHORT.
    Serve("EquipmentInfo", status,
          {{}, channel != nullptr ? *channel : -1, equipment != nullptr ? Unsigned(equipment) : -1, 0, 0, 0}, true,
          [&](Simulation& sim) -> short {
              Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
              if (c == nullptr) return st::kUnknownChannel;
              if (equipment == nullptr || area == nullptr) return st::kParameterRange;
              auto e = c->equipment.find(Unsigned(equipment));
              if (e == c->equipment.end()) return st::kEquipmentUnknown;
              // Equipment set up with kind -1, or with none in a description, exists but has
              // nothing to report, which gets a different status from unknown equipment.
              if (!e->second.informed) return st::kNoInformation;
              std::memset(area, 0, 16);
              // Low byte first: equipment 300 is 0x012C, so byte 0 takes 0x2C and byte 1 takes
              // 0x01.
              area[0] = static_cast<unsigned char>(Unsigned(equipment) & 0xFF);
              area[1] = static_cast<unsigned char>(Unsigned(equipment) >> 8);
              area[6] = static_cast<unsigned char>(e->second.kind & 0xFF);
              area[7] = static_cast<unsigned char>((e->second.kind >> 8) & 0xFF);
              return st::kOk;
          });
}

// Status 1 for a free number; 0 for a live one, with 16 bytes written: equipment, kind, count and period as
// words, then the 32-bit address.
void AppGetCycParam(short* channel, short* number, void* area, short* status) {
    Serve("AppGetCycParam", status, {{}, channel != nullptr ? *channel : -1, -1, 0, 0, 0}, true,
          [&](Simulation& sim) -> short {
              Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
              if (c == nullptr) return st::kUnknownChannel;
              if (number == nullptr || *number < kFirstCyclic || *number >= kFirstCyclic + kCyclicNumbers)
                  return st::kParameterRange;
              auto f = c->cyclic.find(*number);
              if (f == c->cyclic.end()) return st::kNoInformation;
              // A null area is accepted, so a caller can ask only whether the number is live.
              if (area != nullptr) {
                  const std::int16_t words[4] = {static_cast<std::int16_t>(f->second.equipment),
                                                 static_cast<std::int16_t>(f->second.kind),
                                                 static_cast<std::int16_t>(f->second.count),
                                                 static_cast<std::int16_t>(f->second.period)};
                  std::memcpy(area, words, sizeof words);
                  std::memcpy(static_cast<unsigned char*>(area) + 8, &f->second.address, 4);
              }
              return st::kOk;
          });
}

void AppDestroyCyc(short* channel, short* first, short* howMany, short* status) {
    Serve("AppDestroyCyc", status, {{}, channel != nullptr ? *channel : -1, -1, CountOf(howMany), 0, 0}, true,
          [&](Simulation& sim) -> short {
              Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
              if (c == nullptr) return st::kUnknownChannel;
              if (first == nullptr || howMany == nullptr || *howMany < 1 || *first < kFirstCyclic ||
                  *first + *howMany > kFirstCyclic + kCyclicNumbers)
                  return st::kParameterRange;
              // Erases a half-open range: first n with howMany 3 removes n, n + 1 and n + 2.
              // Numbers that are free are passed over, so destroying a range with no live function
              // also answers ok.
              c->cyclic.erase(c->cyclic.lower_bound(*first), c->cyclic.lower_bound(*first + *howMany));
              return st::kOk;
          });
}
#endif

// Resolved by the server and never called: each answers 1, unknown function.
void confdb(short* channel, void*, short* status) {
    Serve("confdb", status, {{}, channel != nullptr ? *channel : -1, -1, 0, 0, 0}, true,
          [](Simulation&) { return st::kNoInformation; });
}
void getevent(short* channel, void*, short* status) {
    Serve("getevent", status, {{}, channel != nullptr ? *channel : -1, -1, 0, 0, 0}, true,
          [](Simulation&) { return st::kNoInformation; });
}
void setevent(short* channel, void*, short* status) {
    Serve("setevent", status, {{}, channel != nullptr ? *channel : -1, -1, 0, 0, 0}, true,
          [](Simulation&) { return st::kNoInformation; });
}

void createcyc(short* channel, short* number, short* period, short* /*one*/, short* /*type*/, short* kind,
               short* equipment, short* count, std::int32_t* address, short* /*word*/, short* /*minusOne*/,
               short* status) {
    CallRecordEntry record{{}, channel != nullptr ? *channel : -1, equipment != nullptr ? Unsigned(equipment) : -1,
                           CountOf(count), address != nullptr ? static_cast<std::uint32_t>(*address) : 0u, 0};
    Serve("createcyc", status, record, true, [&](Simulation& sim) -> short {
        Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
        if (c == nullptr) return st::kUnknownChannel;
        if (number == nullptr || period == nullptr || kind == nullptr || equipment == nullptr || count == nullptr ||
            address == nullptr)
            return st::kParameterRange;
        // A number in use is refused, not replaced, so the caller must destroy it with
        // AppDestroyCyc first. The kind test relies on the kind codes running without a gap from
        // kBit to kFloat.
        if (*number < kFirstCyclic || *number >= kFirstCyclic + kCyclicNumbers || c->cyclic.contains(*number) ||
            *period < 0 || *kind < kBit || *kind > kFloat || *count < 1 || *count > kExchangeCells)
            return st::kParameterRange;
        if (!c->equipment.contains(Unsigned(equipment))) return st::kEquipmentUnknown;
        // A function is refreshed every period x 100 ms, its first refresh one period after it is made; period
        // 0 is refreshed at every turn of the channel, so its data are there at once.
        c->cyclic[*number] = {Unsigned(equipment), *kind, *count, static_cast<std::uint32_t>(*address), *period,
                              sim.NowMs() + std::int64_t{*period} * 100};
        return st::kOk;
    });
}

// count in: the cells the caller's area takes (at most 4,095); out: the function's count. Each cell holds one
// element, read from the equipment's memory; 35 until the function's first refresh, and for ever from silent
// equipment.
void transcyc(short* channel, short* number, short* count, short* kind, std::int32_t* data, short* status) {
    Serve("transcyc", status, {{}, channel != nullptr ? *channel : -1, -1, CountOf(count), 0, 0}, true,
          [&](Simulation& sim) -> short {
              Channel* c = channel != nullptr ? sim.ChannelOf(*channel) : nullptr;
              if (c == nullptr) return st::kUnknownChannel;
              if (number == nullptr || count == nullptr || kind == nullptr || data == nullptr)
                  return st::kParameterRange;
              // The number is not range-checked here: createcyc lets none outside the permitted
              // range into the map, so such a number is answered as inactive.
              auto f = c->cyclic.find(*number);
              if (f == c->cyclic.end()) return st::kCyclicInactive;
              const CyclicFunction& fn = f->second;
              // The area must take the entire function: with 10 elements, a count of 8 is refused,
              // while a count of 20 gets 10 cells and comes back as 10.
              if (*count < fn.count || *count > kExchangeCells) return st::kParameterRange;
              auto e = c->equipment.find(fn.equipment);
              if (e != c->equipment.end() && e->second.silent) return st::kNoDataYet;
              // createcyc set this time: a function of period 5 made at 1,000 ms has its first
              // refresh at 1,000 + 5 x 100 = 1,500 ms, and a call at exactly 1,500 already gets
              // data.
              if (sim.NowMs() < fn.firstRefreshMs) return st::kNoDataYet;
              for (int i = 0; i < fn.count; ++i) {
                  std::uint32_t cell = 0;
                  if (e != c->equipment.end()) {
                      // Memory is read at the time of the call, not kept from the last refresh, so
                      // a write made after the first refresh shows at the next transcyc without
                      // waiting for a period.
                      const auto& memory = e->second.memory[fn.kind];
                      auto v = memory.find(e->second.UnitOf(fn.kind, fn.address, i));
                      if (v != memory.end()) cell = v->second;
                  }
                  data[i] = static_cast<std::int32_t>(cell);
              }
              *count = static_cast<short>(fn.count);
              *kind = static_cast<short>(fn.kind);
              return st::kOk;
          });
}

// The q entries do exactly what their plain twins do; the separate names matter to injected
// statuses and the call record. Despite pack in the name, the data hold one element of
// ElementSize(kBit) bytes for each bit, not eight bits to a byte as in setpackbit.
void writepackbit(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writepackbit", ch, eq, n, a, d, s, kBit); }
void writepackqbit(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writepackqbit", ch, eq, n, a, d, s, kBit); }
void writepackbyte(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writepackbyte", ch, eq, n, a, d, s, kByte); }
void writepackqbyte(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writepackqbyte", ch, eq, n, a, d, s, kByte); }
void writeword(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writeword", ch, eq, n, a, d, s, kWord); }
void writeqword(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writeqword", ch, eq, n, a, d, s, kWord); }
void writedword(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writedword", ch, eq, n, a, d, s, kDword); }
void writefword(short* ch, short* eq, short* n, std::int32_t* a, void* d, short* s) { EquipmentWrite("writefword", ch, eq, n, a, d, s, kFloat); }

void getbit(short* b, short* n, short* a, void* d, short* s) { Database("getbit", b, n, a, d, s, kBit, false); }
void getpackbyte(short* b, short* n, short* a, void* d, short* s) { Database("getpackbyte", b, n, a, d, s, kByte, false); }
void getword(short* b, short* n, short* a, void* d, short* s) { Database("getword", b, n, a, d, s, kWord, false); }
void getdword(short* b, short* n, short* a, void* d, short* s) { Database("getdword", b, n, a, d, s, kDword, false); }
void getfword(short* b, short* n, short* a, void* d, short* s) { Database("getfword", b, n, a, d, s, kFloat, false); }
void setbit(short* b, short* n, short* a, void* d, short* s) { Database("setbit", b, n, a, d, s, kBit, true); }
void setpackbyte(short* b, short* n, short* a, void* d, short* s) { Database("setpackbyte", b, n, a, d, s, kByte, true); }
void setword(short* b, short* n, short* a, void* d, short* s) { Database("setword", b, n, a, d, s, kWord, true); }
void setdword(short* b, short* n, short* a, void* d, short* s) { Database("setdword", b, n, a, d, s, kDword, true); }
void setfword(short* b, short* n, short* a, void* d, short* s) { Database("setfword", b, n, a, d, s, kFloat, true); }

// Needs a buffer of (count + 7) / 8 bytes, unlike getbit, which copies a whole element for each
// bit.
void getpackbit(short* board, short* count, short* address, void* data, short* status) {
    Serve("getpackbit", status, {{}, board != nullptr ? *board : 0, -1, CountOf(count), 0, 0}, true,
          [&](Simulation& sim) { return PackedBits(sim, board, count, address, data, false); });
}
// Bits beyond count in the last byte are ignored, and board bits outside the run keep their value.
void setpackbit(short* board, short* count, short* address, void* data, short* status) {
    Serve("setpackbit", status, {{}, board != nullptr ? *board : 0, -1, CountOf(count), 0, 0}, true,
          [&](Simulation& sim) { return PackedBits(sim, board, count, address, data, true); });
}

}  // extern "C"
