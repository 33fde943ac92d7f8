// Naming data through the loaded library: tag and created points, their destruction, attributes, item
// checks and the device and item lists.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "tests/serverhost/vexa_host.h"

namespace qy::test {
namespace {

// Starts each test with an initialised server. A failed InitializeVEXAServer is fatal to SetUp, so
// the test body does not run.
class PointsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    }

    // Uses EXPECT_EQ because ASSERT_EQ cannot stand in a function that returns a value; after a
    // failure the caller goes on with what point holds, at first 0.
    DWORD Created(const char* device = "PLC1", const char* item = "R8", DWORD count = 1) {
        DWORD point = 0;
        EXPECT_EQ(api().CreateIOPoint(device, item, count, kUI2, &point), 0u);
        return point;
    }
};

// Frees a CoTaskMemAlloc'd string array as a host does and returns its strings.
std::set<std::string> TakeStrings(char** strings) {
    // A set forgets order and duplicates, so the list tests do not depend on the order in which
    // the server enumerates.
    std::set<std::string> texts;
    // A null entry ends the array, and strings itself must not be null since it is read at once.
    // Each text is copied before its memory is freed.
    for (char** s = strings; *s != nullptr; ++s) {
        texts.insert(*s);
        CoTaskMemFree(*s);
    }
    CoTaskMemFree(strings);
    return texts;
}

TEST_F(PointsTest, TagPointsAreFoundByItemThenDevice) {
    const DWORD tank1 = Tag("Tank", "PLC1");
    const DWORD tank2 = Tag("Tank", "PLC2");
    EXPECT_NE(tank1, tank2);
    EXPECT_EQ(Tag("Tank", "PLC1"), tank1) << "no new object for a repeated call";

    // 77 marks the output as untouched: the last check shows that none of the refused calls wrote
    // to it.
    DWORD point = 77;
    EXPECT_EQ(api().CreateTagIOPoint("PLC1", "Tank", &point), 32812u) << "device and item swapped";
    EXPECT_EQ(api().CreateTagIOPoint("Valve", "Broken", &point), 32812u) << "tag of a device that failed";
    EXPECT_EQ(api().CreateTagIOPoint("tank", "PLC1", &point), 32812u) << "names keep their case";
    EXPECT_EQ(api().CreateTagIOPoint(nullptr, nullptr, &point), 32812u);
    EXPECT_EQ(point, 77u);
}

TEST_F(PointsTest, CreateIOPointRefusesWhatCannotBeBuilt) {
    struct Case {
        const char* device;
        const char* item;
        DWORD count;
        VARTYPE type;
        DWORD expected;
    };
    // The large counts test the size calculation: 0x7FFFFFFF elements of 8 bytes need 0x3FFFFFFF8
    // bytes, which cut to 32 bits would read 0xFFFFFFF8.
    const Case cases[] = {
        {"Nowhere", "R0", 1, kUI2, 32812},       // device not configured, host falls back to nothing
        {"Broken", "R0", 1, kUI2, 32830},        // the device's own load failure
        {"PLC1", "X1", 1, kUI2, 32819},          // not the unit's item syntax
        {"PLC1", "R0", 0xFFFFFFFFu, kUI2, 32824},  // -1 from a caller
        {"PLC1", "R0", 0x80000000u, kUI2, 32824},
        {"PLC1", "R0", 0x7FFFFFFFu, VT_R8, 32824},  // count x 8 bytes does not fit in 32 bits
        {nullptr, nullptr, 1, kUI2, 32812},
    };
    for (const Case& c : cases) {
        DWORD point = 0;
        EXPECT_EQ(api().CreateIOPoint(c.device, c.item, c.count, c.type, &point), c.expected)
            << (c.device ? c.device : "null") << " " << (c.item ? c.item : "null") << " " << c.count;
        EXPECT_EQ(point, 0u);
    }
    EXPECT_NE(Created(), Created()) << "two calls, two points";
}

// Each refusal has its own status: 32842 for a tag point, 32801 for an object of another kind,
// 32814 for a created point while an advise uses it.
TEST_F(PointsTest, DestroyIOPointOnlyForIdleCreatedPoints) {
    const DWORD created = Created();

    EXPECT_EQ(api().DestroyIOPoint(Tag("Tank", "PLC1")), 32842u);

    DWORD completion = 0;
    ASSERT_EQ(api().CreateAsynchCBCompletion([](DWORD, DWORD, void*, DWORD, double, DWORD) {}, &completion), 0u);
    EXPECT_EQ(api().DestroyIOPoint(completion), 32801u);
    WORD value = 0;
    DWORD advise = 0;
    // The advise makes the point busy. Its buffer is the local value, so it has to end before the
    // test returns.
    ASSERT_EQ(api().Advise(created, 60000, TRUE, &value, sizeof value, completion, 0, &advise), 0u);
    EXPECT_EQ(api().DestroyIOPoint(created), 32814u);
    EndAdvise(advise);
    EXPECT_EQ(api().DestroyIOPoint(created), 0u);
    // An unknown handle counts as success here, although GetAttribute answers 32818 for one.
    EXPECT_EQ(api().DestroyIOPoint(created), 0u) << "a handle that names nothing";
}

TEST_F(PointsTest, AttributesHaveTheirWidthsAndOwners) {
    const DWORD tank = Tag("Tank", "PLC1");
    const DWORD level = Tag("Level", "PLC1");
    const DWORD created = Created();

    struct Case {
        const char* name;
        DWORD object;
        DWORD id;
        DWORD expected;
        std::vector<BYTE> bytes;  // what lands in the caller's 8-byte buffer (0xEE where nothing is written)
    };
    // Lays the value over the start of eight 0xEE bytes, so a comparison checks width as well as
    // content: DWORD{2} gives 02 00 00 00 EE EE EE EE in little-endian order. The value may have
    // at most 8 bytes, or memcpy would run past the vector.
    auto bytesOf = [](auto value) {
        std::vector<BYTE> bytes(8, 0xEE);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    // On change has two nonzero forms: 0xFFFFFFFF from the configuration, which is -1 widened with
    // its sign, and 1 for a created point. 32817 reports a bad id on a live object, 32818 a handle
    // without an object.
    const Case cases[] = {
        {"requested type, 2 bytes", tank, 3, 0, bytesOf(WORD{kUI2})},
        {"element count", tank, 4, 0, bytesOf(DWORD{2})},
        {"configured rate", tank, 5, 0, bytesOf(250.0)},
        {"created rate", created, 5, 0, bytesOf(0.0)},
        {"configured TRUE widened", tank, 6, 0, bytesOf(DWORD{0xFFFFFFFFu})},
        {"configured FALSE", level, 6, 0, bytesOf(DWORD{0})},
        {"created on change", created, 6, 0, bytesOf(DWORD{1})},
        {"buffer count at creation", created, 2, 0, bytesOf(DWORD{0})},
        {"unknown id", tank, 7, 32817, std::vector<BYTE>(8, 0xEE)},
        {"id 0", tank, 0, 32817, std::vector<BYTE>(8, 0xEE)},
        {"handle naming nothing", 0xFFFFFF00u, 1, 32818, std::vector<BYTE>(8, 0xEE)},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> buffer(8, 0xEE);
        EXPECT_EQ(api().GetAttribute(c.object, c.id, buffer.data()), c.expected) << c.name;
        EXPECT_EQ(buffer, c.bytes) << c.name;
    }

    // Attribute 1 belongs to points and devices alike; a new point takes its device's value.
    ASSERT_EQ(api().SetAttribute(tank, 1, 41), 0u);
    ASSERT_EQ(api().SetAttribute(created, 2, 3), 0u);
    DWORD value = 0;
    EXPECT_EQ(api().GetAttribute(tank, 1, &value), 0u);
    EXPECT_EQ(value, 41u);
    EXPECT_EQ(api().GetAttribute(created, 2, &value), 0u);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(api().SetAttribute(tank, 3, 1), 32817u);
    EXPECT_EQ(api().SetAttribute(tank, 9, 1), 32817u);
    EXPECT_EQ(api().SetAttribute(0xFFFFFF00u, 1, 1), 32818u);
}

TEST_F(PointsTest, DeviceHandlesCarryOnlyTheHostValue) {
    // The device of a point is not handed out by handle; find it as the object that answers attribute 1
    // but refuses attribute 2.
    const DWORD created = Created();
    DWORD device = 0;
    // Handles rise, so a device made at initialisation has a number below that of the new point.
    // The scan stops at the first match, whichever device that is.
    for (DWORD handle = 1; handle < created && device == 0; ++handle) {
        DWORD value = 0;
        // A point answers both ids and a free handle fails on the first, so the pair singles out a
        // device: 32818 here means that the object exists but has no attribute 2.
        if (api().GetAttribute(handle, 1, &value) == 0 && api().GetAttribute(handle, 2, &value) == 32818u) {
            device = handle;
        }
    }
    ASSERT_NE(device, 0u);
    EXPECT_EQ(api().SetAttribute(device, 2, 1), 32818u);
    ASSERT_EQ(api().SetAttribute(device, 1, 1234), 0u);
    DWORD value = 0;
    EXPECT_EQ(api().GetAttribute(device, 1, &value), 0u);
    EXPECT_EQ(value, 1234u);
}

TEST_F(PointsTest, ValidateIOPointAsksTheUnitOnlyForUnconfiguredItems) {
    struct Case {
        const char* device;
        const char* item;
        DWORD count;
        DWORD expected;
        VARTYPE type;
        WORD access;
    };
    // A count of 99 passes for Level because the configured tag settles the answer; for R3 the
    // count is checked, and 0xFFFFFFFF gives 32824.
    const Case cases[] = {
        {"PLC1", "Level", 99, 0, kUI2, 0},        // configured tag: its own type and access, count not compared
        {"PLC1", "R3", 2, 0, kUI2, 2},            // the unit's syntax, writable
        {"PLC1", "E40000", 1, 0, kUI2, 0},        // the unit's syntax, read only
        {"PLC1", "X", 1, 32819, 0, 0},
        {"PLC1", "R3", 0xFFFFFFFFu, 32824, 0, 0},
        {"Nowhere", "R3", 1, 32812, 0, 0},
    };
    for (const Case& c : cases) {
        // The table expects 99 nowhere, so these start values show that both outputs are written
        // in every case, and set to 0 on failure.
        VARTYPE type = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint(c.device, c.item, c.count, &type, &access), c.expected) << c.item;
        EXPECT_EQ(type, c.type) << c.item;
        EXPECT_EQ(access, c.access) << c.item;
    }
}

TEST_F(PointsTest, ListsAreCoTaskMemArraysTheHostFrees) {
    char** names = nullptr;
    char** addresses = nullptr;
    ASSERT_EQ(api().GetDeviceList(&names, &addresses), 0u);
    EXPECT_EQ(TakeStrings(names), (std::set<std::string>{"PLC1", "PLC2", "Empty", "Broken"}));
    EXPECT_EQ(TakeStrings(addresses), (std::set<std::string>{"1", "2", "4", ""})) << "a failed device has no address";

    char** tags = nullptr;
    char** items = nullptr;
    short* types = nullptr;
    short* access = nullptr;
    ASSERT_EQ(api().GetDeviceIOPointList("PLC1", &tags, &items, &types, &access), 0u);
    std::set<std::string> rows;
    for (int i = 0; tags[i] != nullptr; ++i) {
        rows.insert(std::string(tags[i]) + "=" + items[i] + ":" + std::to_string(types[i]) + "/" + std::to_string(access[i]));
    }
    EXPECT_EQ(rows, (std::set<std::string>{"Tank=R0:18/2", "Level=R4:18/0", "Fault=E32896:18/0"}));
    // The tag names differ, so the set has as many rows as the arrays have entries: with 3 rows,
    // index 3 is the closing element, 0 in both number arrays.
    EXPECT_EQ(types[rows.size()], 0);
    EXPECT_EQ(access[rows.size()], 0);
    TakeStrings(tags);
    TakeStrings(items);
    CoTaskMemFree(types);
    CoTaskMemFree(access);

    // A device without points and one that failed to load both succeed with arrays that hold just
    // the terminator. These are still allocations the host has to free.
    for (const char* device : {"Empty", "Broken"}) {
        ASSERT_EQ(api().GetDeviceIOPointList(device, &tags, &items, &types, &access), 0u) << device;
        EXPECT_EQ(tags[0], nullptr);
        EXPECT_EQ(items[0], nullptr);
        EXPECT_EQ(types[0], 0);
        EXPECT_EQ(access[0], 0);
        TakeStrings(tags);
        TakeStrings(items);
        CoTaskMemFree(types);
        CoTaskMemFree(access);
    }
    // The pointers still hold arrays freed in the last round, so null in tags and access shows
    // that the failing call cleared them.
    EXPECT_EQ(api().GetDeviceIOPointList("Nowhere", &tags, &items, &types, &access), 32812u);
    EXPECT_EQ(tags, nullptr);
    EXPECT_EQ(access, nullptr);
}

TEST_F(PointsTest, RunningServerAnswersStatusAndTexts) {
    EXPECT_EQ(api().CheckDeviceStatus(), 32837u);
    EXPECT_EQ(api().DeviceStatusMsg(), 32837u);
    EXPECT_EQ(api().CreateIOPoint("PLC1", "R0", 1, kUI2, nullptr), 32800u) << "no place for the handle";
    EXPECT_EQ(api().GetDeviceList(nullptr, nullptr), 32800u);
}

}  // namespace
}  // namespace qy::test
