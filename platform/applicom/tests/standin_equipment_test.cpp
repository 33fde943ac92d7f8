// The equipment side of the board library stand-in: writes to equipment memory by element kind, cyclic
// functions created, read, looked up and destroyed per channel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/applicom/tests/standin_fixture.h"

namespace qy::applicom::test {
namespace {

using EquipmentWrite = void (*)(short* channel, short* equipment, short* count, std::int32_t* address, void* data,
                                short* status);
using CreateCyc = void (*)(short*, short*, short*, short*, short*, short*, short*, short*, std::int32_t*, short*,
                           short*, short*);
using TransCyc = void (*)(short* channel, short* number, short* count, short* kind, std::int32_t* cells, short* status);
using GetCycParam = void (*)(short* channel, short* number, void* area, short* status);
using DestroyCyc = void (*)(short* channel, short* first, short* howMany, short* status);

// Gives each test board 1 with channel 2 set to protocol 6 and equipment 7 on it. The helpers work
// on that channel and turn the library's pointer arguments into plain values.
class StandInEquipment : public StandIn {
protected:
    // The order matters: a channel needs its board and equipment needs its channel. A failed
    // assertion here also keeps the test body from running.
    void SetUp() override {
        StandIn::SetUp();
        ASSERT_EQ(control_.AddBoard(1), 0);
        ASSERT_EQ(control_.SetChannel(2, 6), 0);
        ASSERT_EQ(control_.SetEquipment(2, 7, 0), 0);
    }

    short Write(const char* entry, short equipment, short count, std::int32_t address, void* data) {
        // The starting status is a value that no test expects, so a call that leaves the status
        // unset fails its comparison.
        short channel = 2, status = -999;
        Call<EquipmentWrite>(entry, &channel, &equipment, &count, &address, data, &status);
        return status;
    }
    short Create(short number, short period, short kind, short count, std::int32_t address, short equipment = 7) {
        // The library takes every argument by address, hence a local variable even for the values
        // that stay the same in all tests.
        short channel = 2, one = 1, type = 4101, word = 0, minusOne = -1, status = -999;
        Call<CreateCyc>("createcyc", &channel, &number, &period, &one, &type, &kind, &equipment, &count, &address,
                        &word, &minusOne, &status);
        return status;
    }
    // Count and kind are references because the call can write them, so a test sets count again
    // before each use.
    short Trans(short number, short& count, short& kind, std::vector<std::int32_t>& cells) {
        short channel = 2, status = -999;
        // Fills the full 4,095 cells of transcyc's data area with a known pattern, which shows
        // afterwards which cells the call left alone.
        cells.assign(4095, 0x55555555);
        Call<TransCyc>("transcyc", &channel, &number, &count, &kind, cells.data(), &status);
        return status;
    }
};

TEST_F(StandInEquipment, WritesLandInTheEquipmentsMemoryByKind) {
    struct Case {
        const char* entry;
        int kind;
        std::vector<unsigned char> data;  // what the caller passes, elements of the kind's size
        std::vector<std::uint32_t> cells;  // what the equipment holds, one cell an element
    };
    // The bit entries take a 16-bit cell for each bit, so three bits are six bytes, and the cell
    // holding 9 is stored as 1. Wider elements come low byte first: 0x34, 0x12 is 0x1234, and the
    // four float bytes are 0x3FC00000, the bits of 1.5.
    const Case cases[] = {
        {"writepackbit", 1, {1, 0, 0, 0, 0, 1}, {1, 0, 1}},
        {"writepackqbit", 1, {0, 0, 9, 0}, {0, 1}},
        {"writepackbyte", 2, {0x81, 0x7F}, {0x81, 0x7F}},
        {"writepackqbyte", 2, {0xFF}, {0xFF}},
        {"writeword", 3, {0x34, 0x12, 0xFF, 0xFF}, {0x1234, 0xFFFF}},
        {"writeqword", 3, {0x01, 0x80}, {0x8001}},
        {"writedword", 4, {1, 2, 3, 4}, {0x04030201}},
        {"writefword", 5, {0, 0, 0xC0, 0x3F}, {0x3FC00000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto data = c.data;
        // The address needs more than 16 bits, so it would be wrong if cut to a short. All rows
        // use the same one, as each kind has a memory of its own.
        EXPECT_EQ(Write(c.entry, 7, static_cast<short>(c.cells.size()), 70000, data.data()), 0);
        std::vector<unsigned char> seen(c.data.size());
        ASSERT_EQ(control_.ReadEquipment(2, 7, c.kind, 70000, static_cast<int>(c.cells.size()), seen.data()), 0);
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            std::uint32_t cell = 0;
            // Bytes passed divided by elements gives the element size, 6 / 3 = 2 for the first
            // row. The copy then fills the low bytes of a zeroed cell.
            const std::size_t size = c.data.size() / c.cells.size();
            std::memcpy(&cell, seen.data() + i * size, size);
            EXPECT_EQ(cell, c.cells[i]) << "element " << i;
        }
    }
    std::uint16_t word = 1;
    EXPECT_EQ(Write("writeword", 8, 1, 0, &word), 36) << "equipment not on the channel";
    EXPECT_EQ(Write("writeword", 7, 0, 0, &word), 32);
    // 4,095 is the largest count, so this is the first one refused.
    EXPECT_EQ(Write("writeword", 7, 4096, 0, &word), 32);
}

TEST_F(StandInEquipment, CyclicFunctionsServeTheirEquipmentsCells) {
    std::uint16_t words[3] = {11, 0xFFFF, 33};  // the control takes elements of the kind's size
    ASSERT_EQ(control_.WriteEquipment(2, 7, 3, 500, 3, words), 0);
    // The clock is held before the function is created, so its first refresh falls at an exact
    // time and the test does not depend on how fast it runs.
    control_.HoldClock(1);
    EXPECT_EQ(Create(256, 10, 3, 3, 500), 0);
    EXPECT_EQ(control_.LiveCyclicFunctions(2), 1);

    short count = 3, kind = 0;
    std::vector<std::int32_t> cells;
    EXPECT_EQ(Trans(256, count, kind, cells), 35) << "no data before the first refresh";
    // Period 10 stands for 10 x 100 ms, so this step reaches the first refresh exactly.
    control_.AdvanceClock(1000);
    count = 3;
    ASSERT_EQ(Trans(256, count, kind, cells), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(cells[0], 11);
    // A word arrives in its 32-bit cell as 65535; sign extension would have made it -1.
    EXPECT_EQ(cells[1], 0xFFFF);
    EXPECT_EQ(cells[2], 33);
    EXPECT_EQ(cells[3], 0x55555555) << "nothing past the function's count";

    short channel = 2, number = 256, status = -1;
    unsigned char area[256] = {};
    // Status 0 means that the number is taken and 1 that it is free.
    Call<GetCycParam>("AppGetCycParam", &channel, &number, area, &status);
    EXPECT_EQ(status, 0) << "in use";
    number = 257;
    Call<GetCycParam>("AppGetCycParam", &channel, &number, area, &status);
    EXPECT_EQ(status, 1) << "free";

    struct Refusal {
        const char* name;
        short number, period, kind, count, equipment;
        short status;
    };
    // Each row spoils one argument and keeps the others valid, so the status can be traced to it.
    // The numbers run from 256 to 256 + 1024 - 1 = 1279, which makes 255 and 1280 the nearest ones
    // outside.
    const Refusal refusals[] = {
        {"number in use", 256, 10, 3, 1, 7, 32},  {"number below 256", 255, 10, 3, 1, 7, 32},
        {"number above 1279", 1280, 10, 3, 1, 7, 32}, {"kind 6", 300, 10, 6, 1, 7, 32},
        {"count 4096", 300, 10, 3, 4096, 7, 32},  {"unknown equipment", 300, 10, 3, 1, 9, 36},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(Create(r.number, r.period, r.kind, r.count, 0, r.equipment), r.status) << r.name;
    }
    // Still the one function from the start: no refused creation left anything behind.
    EXPECT_EQ(control_.LiveCyclicFunctions(2), 1);

    // Covers the whole range of numbers from 256 to 1279. Just one of them is live, and the free
    // ones do not turn the status into an error.
    short first = 256, howMany = 1024;
    Call<DestroyCyc>("AppDestroyCyc", &channel, &first, &howMany, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(control_.LiveCyclicFunctions(2), 0);
    count = 3;
    EXPECT_EQ(Trans(256, count, kind, cells), -6) << "a destroyed function is no longer active";
}

// A function's first refresh comes one period (x 100 ms) after it is made, period 0's at once; silent
// equipment's functions never have data.
TEST_F(StandInEquipment, DataComeWithTheFirstRefreshAndNeverFromSilentEquipment) {
    ASSERT_EQ(control_.SetEquipment(2, 8, 0), 0);
    // Silencing needs equipment that is already on the channel; equipment 9 is not and gives -1.
    ASSERT_EQ(control_.SetEquipmentSilent(2, 8, 1), 0);
    EXPECT_EQ(control_.SetEquipmentSilent(2, 9, 1), -1) << "equipment not on the channel";
    control_.HoldClock(1);
    // The three functions differ in one thing each: 256 waits 3 x 100 = 300 ms, 257 has period 0,
    // and 258 has period 0 too but belongs to the silent equipment.
    ASSERT_EQ(Create(256, 3, 3, 1, 0), 0);
    ASSERT_EQ(Create(257, 0, 3, 1, 0), 0);
    ASSERT_EQ(Create(258, 0, 3, 1, 0, 8), 0);
    std::vector<std::int32_t> cells;
    // Count and kind are set afresh for each question, so one answer cannot affect the next.
    const auto answer = [&](short number) {
        short count = 1, kind = 0;
        return Trans(number, count, kind, cells);
    };
    EXPECT_EQ(answer(257), 0) << "period 0";
    EXPECT_EQ(answer(256), 35);
    // One millisecond short of the 300; the next step reaches it, and the function answers at that
    // very moment, not after it.
    control_.AdvanceClock(299);
    EXPECT_EQ(answer(256), 35);
    control_.AdvanceClock(1);
    EXPECT_EQ(answer(256), 0);
    // Far beyond any period used here, so the 35 that follows comes from the silence and not from
    // waiting.
    control_.AdvanceClock(1'000'000);
    EXPECT_EQ(answer(258), 35) << "silent equipment";
    // The function was made with period 0, so its first refresh time is long past and it has data
    // as soon as the equipment is no longer silent.
    ASSERT_EQ(control_.SetEquipmentSilent(2, 8, 0), 0);
    EXPECT_EQ(answer(258), 0);
}

// An element of a kind takes its address units: element i of a write, a function or the control's access at
// address a is the one at a + i x units, and an address between elements holds nothing.
TEST_F(StandInEquipment, ElementsSpanTheirKindsAddressUnits) {
    struct Case {
        const char* entry;
        int kind;
        int units;
    };
    // From address 40 the second element lies at 42 for the double word, at 44 for the word and at
    // 41 for the float.
    for (const Case& c : {Case{"writedword", 4, 2}, Case{"writeword", 3, 4}, Case{"writefword", 5, 1}}) {
        SCOPED_TRACE(c.entry);
        // Set before the write, because the units decide at which addresses the elements are
        // stored.
        ASSERT_EQ(control_.SetEquipmentUnits(2, 7, c.kind, c.units), 0);
        std::uint32_t values[2] = {0x11223344, 0x55667788};
        // A word keeps 16 bits, so the expected values are the lower halves.
        if (c.kind == 3) values[0] = 0x3344, values[1] = 0x7788;
        unsigned char data[8] = {};
        const int size = c.kind == 3 ? 2 : 4;
        std::memcpy(data, &values[0], size);
        std::memcpy(data + size, &values[1], size);
        ASSERT_EQ(Write(c.entry, 7, 2, 40, data), 0);

        std::uint32_t one = 0;
        ASSERT_EQ(control_.ReadEquipment(2, 7, c.kind, 40 + c.units, 1, &one), 0);
        EXPECT_EQ(one, values[1]) << "the second element starts units after the first";
        // With one unit, address 41 is the second element itself and there is nothing in between
        // to look at.
        if (c.units > 1) {
            // Starts with all bits set, so a zero must come from the read. A word read fills two
            // bytes only, hence the mask in the check.
            one = 0xFFFFFFFF;
            ASSERT_EQ(control_.ReadEquipment(2, 7, c.kind, 41, 1, &one), 0);
            EXPECT_EQ(one & (c.kind == 3 ? 0xFFFF : 0xFFFFFFFF), 0u) << "inside the first element";
        }
        // Gives 260, 259 and 261, a number for each kind, as the functions of earlier rounds are
        // still live and a number in use is refused.
        const short number = static_cast<short>(256 + c.kind);
        // Period 0 has data at once, so the clock need not be held or moved here.
        ASSERT_EQ(Create(number, 0, static_cast<short>(c.kind), 2, 40), 0);
        short count = 2, kind = 0;
        std::vector<std::int32_t> cells;
        ASSERT_EQ(Trans(number, count, kind, cells), 0);
        EXPECT_EQ(static_cast<std::uint32_t>(cells[0]), values[0]);
        EXPECT_EQ(static_cast<std::uint32_t>(cells[1]), values[1]);
    }
    // Refused in turn for units of 0, for a kind above 5 and for equipment that is not on the
    // channel.
    EXPECT_EQ(control_.SetEquipmentUnits(2, 7, 4, 0), -1);
    EXPECT_EQ(control_.SetEquipmentUnits(2, 7, 6, 2), -1);
    EXPECT_EQ(control_.SetEquipmentUnits(2, 9, 4, 2), -1);
}

}  // namespace
}  // namespace qy::applicom::test
