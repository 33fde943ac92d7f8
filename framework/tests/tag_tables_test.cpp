// The tag tables: the fixed hash order, lookup statuses, the two lists built from them, and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/name_hash_map.h"
#include "framework/objects/tag_tables.h"
#include "platform/com/oleauto.h"

namespace {

// Exercises the hash map and the device and point tables built on it, using plain structs that
// provide the getters the table templates call. Names are inserted, then read back through Lookup,
// ForEach or the list functions, which go bucket by bucket with the newest entry first. The point
// table is constructed on the device table and names devices through it, so a test fills the
// devices before it looks up points. The lists come back as CoTaskMem arrays that the caller
// frees.
struct FakeDevice {
    std::string address;
    const std::string& GetAddress() const { return address; }
};

// Item string, type and access become the columns of a point list, and device decides which
// device's list the point belongs to. The pointer is not owned.
struct FakePoint {
    FakeDevice* device;
    std::string item;
    VARTYPE type;
    WORD access;
    FakeDevice* GetDevice() const { return device; }
    const std::string& GetItemString() const { return item; }
    VARTYPE GetNativeType() const { return type; }
    WORD GetAccess() const { return access; }
};

using DeviceTable = qy::BasicDeviceTagTable<FakeDevice>;
using PointTable = qy::BasicIOPointTagTable<FakePoint, FakeDevice>;

// Copies the entries up to the null pointer, so the array can be freed afterwards. An empty string
// is an entry and does not end the walk.
std::vector<std::string> Strings(char** array) {
    std::vector<std::string> out;
    for (char** entry = array; *entry != nullptr; ++entry) {
        out.emplace_back(*entry);
    }
    return out;
}

// Reads count + 1 elements, so the array must hold its terminator and the expected vectors have to
// include it.
std::vector<short> Shorts(const short* array, std::size_t count) {
    std::vector<short> out(array, array + count + 1);  // with the terminating 0
    return out;
}

TEST(NameHashTest, SignedBytesAndWrapping) {
    // h = h*33 + signed byte, mod 2^32; bucket = h mod 17.
    EXPECT_EQ(qy::NameHash("AB"), 65u * 33 + 66);
    // 65 * 33 + 66 = 2211, and 2211 = 17 * 130 + 1.
    EXPECT_EQ(qy::NameBucket("AB"), 1u);
    EXPECT_EQ(qy::NameHash("ABCDEFGHIJ"), 4236617559u);
    // The literal is split because a hex escape takes every hex digit that follows, and A is one.
    // The sum is -694, which wraps to 2^32 - 694.
    EXPECT_EQ(qy::NameHash("\xE9" "A"), 4294966602u);  // -23 * 33 + 65
    EXPECT_EQ(qy::NameBucket("\xE9" "A"), 4u);          // 2 if the byte were taken unsigned
}

TEST(NameHashMapTest, ManyNamesKeepTheChainOrderAndAreFound) {
    // Thousands of names: every one found by its own value, and iteration still bucket by bucket, newest first.
    qy::NameHashMap<int> map;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("Tag" + std::to_string(i));
        map.Insert(names.back(), i);
    }
    for (int i = 0; i < 3000; ++i) {
        const int* value = map.Find(names[i]);
        ASSERT_NE(value, nullptr) << names[i];
        EXPECT_EQ(*value, i);
    }
    // Tag1 is in the map, so this miss shows that letter case counts.
    EXPECT_EQ(map.Find("tag1"), nullptr);
    std::vector<int> expected;
    // Works out the expected order without the map: buckets upwards, and within a bucket from the
    // last inserted index down to the first.
    for (std::size_t bucket = 0; bucket < qy::kNameHashBuckets; ++bucket) {
        for (int i = 2999; i >= 0; --i) {
            if (qy::NameBucket(names[i]) == bucket) {
                expected.push_back(i);
            }
        }
    }
    std::vector<int> seen;
    map.ForEach([&](const std::string& name, int value) {
        EXPECT_EQ(name, names[value]);
        seen.push_back(value);
    });
    EXPECT_EQ(seen, expected);
    map.Clear();
    EXPECT_EQ(map.Find(names[0]), nullptr);
    EXPECT_EQ(map.Size(), 0u);
}

class TagTablesTest : public ::testing::Test {
protected:
    // Buckets: Dev3 0, Dev4 1, Boiler/Pump2/Tank 10, Dev1 15, Dev2 16.
    void SetUp() override {
        // The vector is filled completely before any address is taken, since growing it later
        // would move the elements and leave the table with dangling pointers. The element made for
        // Boiler is never filed; that name gets a null device below.
        for (const char* name : {"Dev1", "Dev2", "Dev3", "Dev4", "Tank", "Pump2", "Boiler"}) {
            devices_.emplace_back(FakeDevice{std::string("addr-") + name});
        }
        const char* names[] = {"Dev1", "Dev2", "Dev3", "Dev4", "Tank", "Pump2"};
        // One index serves both arrays, so these names must stay in the order in which devices_
        // was filled.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            deviceTable_.Insert(names[i], &devices_[i], 0);
        }
        deviceTable_.Insert("Boiler", nullptr, 32830);  // its port could not be opened
    }

    FakeDevice* Dev(std::size_t index) { return &devices_[index]; }

    std::vector<FakeDevice> devices_;
    DeviceTable deviceTable_;
    // Takes a reference to deviceTable_ and so has to be declared after it.
    PointTable pointTable_{deviceTable_};
};

TEST_F(TagTablesTest, DeviceListFollowsTheHashOrder) {
    char** names = nullptr;
    char** addresses = nullptr;
    ASSERT_EQ(deviceTable_.GetDeviceList(&names, &addresses), 0u);
    // Bucket 10 lists the newest key first.
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"Dev3", "Dev4", "Boiler", "Pump2", "Tank", "Dev1", "Dev2"}));
    // Boiler has no device object, so its address is an empty string and the two arrays stay
    // aligned.
    EXPECT_EQ(Strings(addresses),
              (std::vector<std::string>{"addr-Dev3", "addr-Dev4", "", "addr-Pump2", "addr-Tank", "addr-Dev1", "addr-Dev2"}));
    qy::FreeCoTaskStringArray(names);
    qy::FreeCoTaskStringArray(addresses);
}

TEST_F(TagTablesTest, EmptyDeviceListHasOnlyItsTerminator) {
    DeviceTable empty;
    char** names = nullptr;
    char** addresses = nullptr;
    ASSERT_EQ(empty.GetDeviceList(&names, &addresses), 0u);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names[0], nullptr);
    EXPECT_EQ(addresses[0], nullptr);
    qy::FreeCoTaskStringArray(names);
    qy::FreeCoTaskStringArray(addresses);
}

TEST_F(TagTablesTest, Lookups) {
    FakePoint onDev1{Dev(0), "40001", 18, 2};
    FakePoint onDev2{Dev(1), "40002", 18, 0};
    FakePoint pumpOnDev1{Dev(0), "00001", 11, 2};
    FakePoint olderOnDev1{Dev(0), "40009", 18, 2};
    pointTable_.Insert("Level", &olderOnDev1, 32819);  // shadowed by the newer record on the same device
    pointTable_.Insert("Level", &onDev1, 0);
    pointTable_.Insert("Level", &onDev2, 0);
    // Now the newest Level record, so the lookups on Dev1 and Dev2 have to pass over an entry
    // without a point.
    pointTable_.Insert("Level", nullptr, 32819);  // a failed row of the same tag
    pointTable_.Insert("Pump", &pumpOnDev1, 0);
    pointTable_.Insert("Broken", nullptr, 32812);

    FakeDevice* device = nullptr;
    EXPECT_EQ(deviceTable_.Lookup("Dev2", device), 0u);
    EXPECT_EQ(device, Dev(1));
    // A failed device answers with the status it was filed with, and the pointer left by the
    // previous lookup is cleared.
    EXPECT_EQ(deviceTable_.Lookup("Boiler", device), 32830u);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(deviceTable_.Lookup("dev2", device), 32812u) << "letter case counts";
    EXPECT_EQ(device, nullptr);

    struct Case {
        const char* tag;
        const char* device;
        DWORD status;
        FakePoint* point;
    };
    const Case cases[] = {
        {"Level", "Dev1", 0, &onDev1},  // the newest record on the device
        {"Level", "Dev2", 0, &onDev2},  // one tag on two devices: two points
        {"Level", "Dev3", 32812, nullptr},
        {"Level", "Nowhere", 32812, nullptr},
        {"Level", "Boiler", 32812, nullptr},  // the device failed: its tags answer 32812
        {"Pump", "Dev1", 0, &pumpOnDev1},
        {"Dev1", "Level", 32812, nullptr},    // arguments swapped
        {"level", "Dev1", 32812, nullptr},
        {"Broken", "Dev1", 32812, nullptr},   // only a failed record
        {"Missing", "Dev1", 32812, nullptr},
    };
    for (const Case& c : cases) {
        // Starts non-null so that a miss has to clear it.
        FakePoint* point = &onDev2;
        EXPECT_EQ(pointTable_.Lookup(c.tag, c.device, point), c.status) << c.tag << " on " << c.device;
        EXPECT_EQ(point, c.point) << c.tag << " on " << c.device;
    }
}

TEST_F(TagTablesTest, PointListOfOneDevice) {
    // Tags in buckets: Pump1 9, Valve 12, a 12, Tank 10.
    FakePoint p1{Dev(0), "40001", 18, 2};
    FakePoint p2{Dev(0), "40002", 2, 0};
    FakePoint p3{Dev(0), "00003", 11, 2};
    FakePoint other{Dev(1), "40009", 18, 2};
    FakePoint tank{Dev(0), "30001", 19, 0};
    // The insertion order matters: Valve and a share bucket 12, so a, inserted later, is listed
    // before Valve.
    pointTable_.Insert("Valve", &p1, 0);
    pointTable_.Insert("Pump1", &p2, 0);
    pointTable_.Insert("a", &p3, 0);
    pointTable_.Insert("Valve", &other, 0);
    pointTable_.Insert("Tank", &tank, 0);
    pointTable_.Insert("Tank", nullptr, 32819);

    char** names = nullptr;
    char** items = nullptr;
    short* types = nullptr;
    short* access = nullptr;
    ASSERT_EQ(pointTable_.GetDeviceIOPointList("Dev1", &names, &items, &types, &access), 0u);
    // Buckets 9, 10, 12 give Pump1, Tank, then a and Valve. The Valve on Dev2 and the Tank record
    // without a point are left out, so each name appears once.
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"Pump1", "Tank", "a", "Valve"}));
    EXPECT_EQ(Strings(items), (std::vector<std::string>{"40002", "30001", "00003", "40001"}));
    // Types and access follow the order of the names: 2 belongs to Pump1, 19 to Tank, 11 to a and
    // 18 to Valve, then the closing 0.
    EXPECT_EQ(Shorts(types, 4), (std::vector<short>{2, 19, 11, 18, 0}));
    EXPECT_EQ(Shorts(access, 4), (std::vector<short>{0, 0, 2, 2, 0}));
    qy::FreeCoTaskStringArray(names);
    qy::FreeCoTaskStringArray(items);
    CoTaskMemFree(types);
    CoTaskMemFree(access);

    struct Case {
        const char* device;
        DWORD status;
        bool arrays;
    };
    const Case cases[] = {
        {"Dev3", 0, true},        // a device without items: only the terminators
        {"Boiler", 0, true},      // a failed device lists no points
        {"Nowhere", 32812, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(pointTable_.GetDeviceIOPointList(c.device, &names, &items, &types, &access), c.status) << c.device;
        // An unknown device yields no arrays at all. The pointers still hold addresses freed in
        // the round before, so the call itself must have set them to null, and there is nothing to
        // free.
        if (!c.arrays) {
            EXPECT_TRUE(names == nullptr && items == nullptr && types == nullptr && access == nullptr) << c.device;
            continue;
        }
        EXPECT_TRUE(Strings(names).empty() && Strings(items).empty()) << c.device;
        EXPECT_EQ(types[0], 0) << c.device;
        EXPECT_EQ(access[0], 0) << c.device;
        qy::FreeCoTaskStringArray(names);
        qy::FreeCoTaskStringArray(items);
        CoTaskMemFree(types);
        CoTaskMemFree(access);
    }
}

TEST_F(TagTablesTest, RemoveAllEmptiesBothTables) {
    FakePoint point{Dev(0), "40001", 18, 2};
    pointTable_.Insert("Level", &point, 0);
    // Only the records go. The point lives on the stack and the device inside a vector, and both
    // are inserted again below.
    pointTable_.RemoveAll();
    deviceTable_.RemoveAll();
    EXPECT_EQ(pointTable_.Size(), 0u);
    EXPECT_EQ(deviceTable_.Size(), 0u);
    FakeDevice* device = Dev(0);
    FakePoint* found = &point;
    EXPECT_EQ(deviceTable_.Lookup("Dev1", device), 32812u);
    EXPECT_EQ(pointTable_.Lookup("Level", "Dev1", found), 32812u);
    EXPECT_EQ(found, nullptr);

    // Filled again after a new initialise.
    deviceTable_.Insert("Dev1", Dev(0), 0);
    pointTable_.Insert("Level", &point, 0);
    EXPECT_EQ(pointTable_.Lookup("Level", "Dev1", found), 0u);
    EXPECT_EQ(found, &point);
}

// A creation that answered 0 without an object failed all the same: the name is filed with 32800, never as
// a success without its object; a creation's own reason is kept.
TEST_F(TagTablesTest, NoNameIsFiledAsASuccessWithoutItsObject) {
    FakePoint point{Dev(0), "40001", 18, 2};
    const struct {
        const char* name;
        bool withObject;
        DWORD answered;
        DWORD filed;
    } cases[] = {
        {"Ghost", false, 0, 32800},
        {"Refused", false, 32830, 32830},
        {"Built", true, 0, 0},
    };
    for (const auto& c : cases) {
        deviceTable_.Insert(c.name, c.withObject ? Dev(0) : nullptr, c.answered);
        // Neither null nor Dev(0), so both expected outcomes show that Lookup wrote the pointer.
        FakeDevice* device = Dev(1);
        EXPECT_EQ(deviceTable_.Lookup(c.name, device), c.filed) << c.name;
        EXPECT_EQ(device, c.withObject ? Dev(0) : nullptr) << c.name;

        pointTable_.Insert(c.name, c.withObject ? &point : nullptr, c.answered);
        // Stays at this value if the name was not filed at all. The records are read through
        // ForEach because a point Lookup answers 32812 for a failed record and would hide the
        // filed status.
        DWORD filed = 0xFFFFFFFF;
        pointTable_.ForEach([&](const std::string& tag, const auto& record) {
            if (tag == c.name) {
                filed = record.status;
            }
        });
        EXPECT_EQ(filed, c.filed) << c.name;
    }
}

}  // namespace
