// The simulation unit on the engine: generator values at fixed clock readings through advises, single
// reads, memory cells per device, writes refused by generators, and the server hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/error_text.h"
#include "framework/objects/io_point.h"
#include "framework/base/status_codes.h"
#include "platform/com/oleauto.h"
#include "servers/serial/yarrock/simulation_function_map.h"
#include "servers/serial/yarrock/tests/simulation_fixture.h"

namespace qy::yarrock::test {
namespace {

using namespace status;
using qy::test::Result;

class Simulation : public SimulationTest {};

// What one advise cycle delivers: its status and the value read as a double from the native type.
struct Cycle {
    DWORD status;
    // Compared only when the status is 0; a refused cycle delivers no value, and the 0 in the
    // tables is a filler.
    double value;
};

// Widening to double lets one table compare all types. Every type without a case of its own is
// read as a double, so a new type in the table needs a case here.
double AsDouble(const Result& r, VARTYPE type) {
    switch (type) {
        case VT_I2:
            return ValueOf<std::int16_t>(r);
        case VT_I4:
            return ValueOf<std::int32_t>(r);
        case VT_R4:
            return ValueOf<float>(r);
        default:
            return ValueOf<double>(r);
    }
}

struct GeneratorCase {
    const char* item;
    VARTYPE type;
    // Bytes of one element of the type; it becomes the size of the buffer given to the advise.
    DWORD size;
    // One draw per cycle, used by RANDOM items only.
    std::vector<int> draws;
    std::vector<Cycle> cycles;  // at t = 0, 100, 200 ... ms since the Advise
};

// Line values show both time and type: 0.5 * 100 + 7 = 57 at the second cycle. RANDOM:0:1 as VT_I2
// with draw 32766 gives about 0.99997 and stores 0; only 32767 reaches 1. The slope 1e300 succeeds
// at t = 0, where the product is 0, and is refused from 100 ms on, where 1e302 exceeds a 64-bit
// integer. The advise goes on after a refused cycle, since a third result is still expected.
TEST_F(Simulation, GeneratorsFollowTheirFunctionFromTheAdvise) {
    // Radians per millisecond for a period of 4000 ms.
    const double k = 6.283185307 / 4000;
    const GeneratorCase cases[] = {
        {"sine:2:4000", VT_R8, 8, {}, {{0, 0}, {0, 2 * std::sin(100 * k)}, {0, 2 * std::sin(200 * k)}}},
        {"LINE:0.5:7", VT_I2, 2, {}, {{0, 7}, {0, 57}, {0, 107}}},
        {"LINE:-1.5:0", VT_R4, 4, {}, {{0, 0}, {0, -150}, {0, -300}}},
        {"RANDOM:0:1", VT_I2, 2, {0, 32766, 32767}, {{0, 0}, {0, 0}, {0, 1}}},  // truncation, not rounding
        {"RANDOM:10:0", VT_R8, 8, {0, 32767, 16383}, {{0, 10}, {0, 0}, {0, 10 - 10 * (16383.0 / 32767)}}},
        {"RANDOM:5:5", VT_R8, 8, {0, 32767, 12345}, {{0, 5}, {0, 5}, {0, 5}}},
        // Past 2^63 a value has no integer form: refused, not undefined.
        {"LINE:1e300:0", VT_I4, 4, {}, {{0, 0}, {kConversionFailed, 0}, {kConversionFailed, 0}}},
    };
    // Every case gets a thread and a device of its own, so its draws start at the first scripted
    // number and are not used up by an earlier case.
    int serial = 0;
    for (const GeneratorCase& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string thread = "T" + std::to_string(++serial);
        // An empty list becomes {0}, because the scripted source repeats its last number and so
        // needs at least one.
        Thread(thread, c.draws.empty() ? std::vector<int>{0} : c.draws);
        SimDevice("D" + thread, thread);
        const DWORD point = Point("D" + thread, c.item, c.type);
        ASSERT_NE(point, 0u);
        const std::vector<Result> results = AdviseCycles(point, c.size, 100, static_cast<int>(c.cycles.size()));
        // The loop indexes both lists together, so a difference in length has to stop the test
        // here.
        ASSERT_EQ(results.size(), c.cycles.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].status, c.cycles[i].status) << "cycle " << i;
            if (c.cycles[i].status == 0) {
                EXPECT_NEAR(AsDouble(results[i], c.type), c.cycles[i].value, 1e-6) << "cycle " << i;
            }
        }
    }
}

// The read's task is created at the moment of the read and the fake counter does not move, so the
// elapsed time is 0. A line then gives its offset and a sine gives 0, however often the item is
// read.
TEST_F(Simulation, ASingleReadSeesItsFunctionAtTimeZero) {
    SimDevice("PLC");
    EXPECT_DOUBLE_EQ(ValueOf<double>(ReadOnce(Point("PLC", "LINE:3:42", VT_R8), 8)), 42);
    EXPECT_DOUBLE_EQ(ValueOf<double>(ReadOnce(Point("PLC", "SINE:2:4000", VT_R8), 8)), 0);
}

// The read still succeeds, so a client sees status 0 with its old buffer content and cannot tell
// from the status that no value came.
TEST_F(Simulation, GeneratorsOfOtherTypesDeliverNoValue) {
    SimDevice("PLC");
    for (VARTYPE type : {VT_BOOL, VT_I8}) {
        const Result r = ReadOnce(Point("PLC", "LINE:0:7", type), 8);
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.buffer, std::vector<BYTE>(8, 0xAA)) << type;  // the caller's buffer untouched
    }
}

// Each device has two separate memories, one for INT32 and one for FLOAT32, and cells that were
// never written read 0. A point is only a view of a cell: the value written through one point is
// read back through others made later.
TEST_F(Simulation, MemoryCellsAreWrittenAndReadBackPerDevice) {
    SimDevice("A");
    SimDevice("B", "T2");
    const std::int32_t answer = 42;
    ASSERT_EQ(WriteOnce(Point("A", "INT32:3", VT_I4), &answer, 4), 0u);
    const struct {
        const char* device;
        const char* item;
        std::int32_t expected;
    } reads[] = {
        {"A", "INT32:3", 42},
        {"A", "int32:259", 42},   // 259 & 0xFF is cell 3
        {"A", "INT32:3.7", 42},   // truncated toward zero
        {"A", "FLOAT32:3", 0},    // the other memory
        {"A", "INT32:4", 0},
        {"B", "INT32:3", 0},      // another device
    };
    for (const auto& read : reads) {
        const Result r = ReadOnce(Point(read.device, read.item, VT_I4), 4);
        EXPECT_EQ(r.status, 0u) << read.device << " " << read.item;
        EXPECT_EQ(ValueOf<std::int32_t>(r), read.expected) << read.device << " " << read.item;
    }

    // -1 keeps its low 8 bits and so names cell 255, the same cell as the reads below. 1.5 as a
    // 32-bit float has exponent field 127 and the top fraction bit set, which makes the word
    // 0x3FC00000.
    const float level = 1.5f;
    ASSERT_EQ(WriteOnce(Point("B", "FLOAT32:-1", VT_R4), &level, 4), 0u);
    EXPECT_EQ(ValueOf<float>(ReadOnce(Point("B", "FLOAT32:255", VT_R4), 4)), 1.5f);
    // The cell holds the raw word, whatever type reads it.
    EXPECT_EQ(ValueOf<std::uint32_t>(ReadOnce(Point("B", "FLOAT32:255", VT_UI4), 4)), 0x3FC00000u);
}

// The items themselves are valid and the write task does start; the refusal arrives as the result
// of the task.
TEST_F(Simulation, GeneratorsRefuseWrites) {
    SimDevice("PLC");
    const double value = 1;
    for (const char* item : {"RANDOM:0:1", "LINE:1:0", "SINE:1:100"}) {
        EXPECT_EQ(WriteOnce(Point("PLC", item, VT_R8), &value, 8), kItemReadOnly) << item;
    }
}

TEST_F(Simulation, NewIOPointParsesAndKeepsTheItemUpperCased) {
    SimDevice("PLC");
    DWORD status = 1;
    const DWORD point = Point("PLC", "sine:2:4000", VT_R8, &status);
    ASSERT_EQ(status, 0u);
    CIOPoint* made = nullptr;
    ASSERT_EQ(hook::NewIOPoint("PLC", "int32:7", 1, VT_I4, made), 0u);
    EXPECT_EQ(made->GetItemString(), "INT32:7");
    // Each call makes a separate point with a handle of its own.
    EXPECT_NE(point, made->Handle());

    const struct {
        const char* device;
        const char* item;
        DWORD count;
        DWORD status;
    } refused[] = {
        {"NOPE", "SINE:2:4000", 1, kTagNotFound},
        {"PLC", "SINE:2", 1, kInvalidItemDefinition},
        {"PLC", "INT32:1:2", 1, kInvalidItemDefinition},
        {"PLC", "SINE:2:4000", 2, kInvalidItemDefinition},
    };
    for (const auto& r : refused) {
        // Starts as a non-null dummy that is never dereferenced, to prove that the hook sets the
        // output to null on every refusal.
        CIOPoint* out = reinterpret_cast<CIOPoint*>(1);
        EXPECT_EQ(hook::NewIOPoint(r.device, r.item, r.count, VT_R8, out), r.status) << r.item;
        EXPECT_EQ(out, nullptr);
    }
}

// The unit has no error texts of its own: for each of these codes, 0 included, its hook clears the
// text and reports an invalid code. The texts for framework codes come through ErrorMsg instead.
TEST_F(Simulation, HooksAnswerAsTheServerDoes) {
    EXPECT_EQ(hook::Profile().name, "WZ Test");
    std::string text = "old";
    for (DWORD code : {32896u, 33792u, 0u, 32819u}) {
        EXPECT_EQ(hook::LoadServerErrorText(code, text), kInvalidStatusCode) << code;
        EXPECT_TRUE(text.empty());
    }
    char buffer[kErrorTextBufferSize];
    EXPECT_EQ(ErrorMsg(kInvalidItemDefinition, buffer), 0u);
    EXPECT_STREQ(buffer, "The I/O point definition string is not valid.");
    EXPECT_EQ(ErrorMsg(0, buffer), 0u);
    EXPECT_STREQ(buffer, "VEXA operation was successful.");

    VARTYPE type = 0;
    WORD access = 0;
    // The device name is not looked up, so an unknown or even empty one passes, and only the
    // item's function name and count matter.
    EXPECT_EQ(hook::CheckIOPoint("any device", "SINE:2", 1, type, access), 0u);
    EXPECT_EQ(type, VT_R8);
    EXPECT_EQ(hook::CheckIOPoint("", "int32:1:2", 1, type, access), 0u);
    EXPECT_EQ(type, VT_I4);
    EXPECT_EQ(access, 3);

    CCommMgr* manager = nullptr;
    // A manager needs a thread name; an empty one is refused and the output stays null.
    EXPECT_EQ(hook::NewCommMgr("", manager), kGeneralFailure);
    EXPECT_EQ(manager, nullptr);

    ASSERT_EQ(hook::ServerStartHook(), 0u);
    // Fills the map, so that finding it empty after the stop hook shows that the hook cleared it.
    TheSimulationFunctionMap().Lookup("LINE");
    ASSERT_EQ(hook::ServerStopHook(), 0u);
    EXPECT_TRUE(TheSimulationFunctionMap().IsEmpty());
}

// Thread names are compared with case: "Thread 1" and "thread 1" give two managers, and so two
// workers.
TEST_F(Simulation, DevicesOnOneThreadShareItsManager) {
    CTestDevice* a = SimDevice("A", "Thread 1");
    CTestDevice* b = SimDevice("B", "Thread 1");
    CTestDevice* c = SimDevice("C", "thread 1");
    EXPECT_EQ(a->GetCommMgr(), b->GetCommMgr());
    EXPECT_NE(a->GetCommMgr(), c->GetCommMgr());
}

}  // namespace
}  // namespace qy::yarrock::test
