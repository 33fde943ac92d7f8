// The row-selection rules of the row objects: select, create, duplicates, renames, case-insensitive keys,
// rows that vanish under a selection, and how each kind of VARIANT is kept.
#include <gtest/gtest.h>

#include "moxl_fixture.h"
#include "platform/moxl/moxl_error.h"

namespace qy::moxl::testing {
namespace {

// The numbers repeat between interfaces: 0x68030000 selects a server or an item but is the name of
// a resource, and 0x6803000C selects a device but is the extra text of an item. Using a constant
// with another kind's object reaches a different member instead of failing.
constexpr DISPID kServerSelect = 0x68030000;
constexpr DISPID kServerCategory = 0x68030004;
constexpr DISPID kDeviceSelect = 0x6803000C;
constexpr DISPID kDeviceAddress = 0x6803000D;
constexpr DISPID kDeviceServer = 0x68030011;
constexpr DISPID kDeviceCommResource = 0x68030012;
constexpr DISPID kDeviceName = 0x68030013;
constexpr DISPID kDeviceSettings = 0x68030014;
constexpr DISPID kDeviceDelete = 0x60030015;
constexpr DISPID kItemSelect = 0x68030000;
constexpr DISPID kItemAccess = 0x68030005;
constexpr DISPID kItemRate = 0x68030006;
constexpr DISPID kItemName = 0x68030008;
constexpr DISPID kItemDevice = 0x68030009;
constexpr DISPID kItemCount = 0x6803000A;
constexpr DISPID kItemExtraText = 0x6803000C;
constexpr DISPID kResourceName = 0x68030000;
constexpr DISPID kResourceSelect = 0x68030001;
constexpr DISPID kResourceType = 0x68030002;
constexpr DISPID kResourceSettings = 0x68030003;

class RowsTest : public MoxlTest {
protected:
    // Creates the row and returns the object with that row selected. The keys must not exist yet:
    // a duplicate raises, and the exception ends the test.
    DispatchDriver NewRow(const char* progId, DISPID select, const std::vector<std::string>& keys) {
        DispatchDriver row = Bind(progId);
        Select(row, select, true, keys);
        return row;
    }
};

// Walks one server through its states: absent, created, then addressed in three spellings. A
// create must be refused for each spelling, while a plain select must find the same row.
TEST_F(RowsTest, SelectFindsCreatesAndRefusesDuplicates) {
    DispatchDriver servers = Bind(kServersProgId);
    EXPECT_EQ(FailureOf([&] { Select(servers, kServerSelect, false, {"Rudlow"}); }), kRowNotFound);
    Select(servers, kServerSelect, true, {"Rudlow"});
    servers.SetProperty(kServerCategory, std::string("VEXA"));
    for (const char* again : {"Rudlow", "RUDLOW", "rudlow"}) {
        SCOPED_TRACE(again);
        EXPECT_EQ(FailureOf([&] { Select(servers, kServerSelect, true, {again}); }), kDuplicateRowScode);
        Select(servers, kServerSelect, false, {again});
        // The category was written before the loop, so reading it shows that the spelling led to
        // the first row and not to a new one.
        EXPECT_EQ(servers.GetProperty<std::string>(kServerCategory), "VEXA");
    }
    // One row is left, with the letters it was created with; selecting it as RUDLOW did not
    // rewrite the key.
    EXPECT_EQ(FileProbe(path_).Column("SELECT \"server name\" FROM servers"), std::vector<std::string>{"Rudlow"});
}

// Both key columns differ in case between writer and reader, so a comparison that folds only one
// of them fails.
TEST_F(RowsTest, KeysCompareWithoutLetterCase) {
    DispatchDriver written = NewRow(kDevicesProgId, kDeviceSelect, {"TORWICK", "Station 1"});
    written.SetProperty(kDeviceAddress, std::string("12"));
    DispatchDriver reader = Bind(kDevicesProgId);
    Select(reader, kDeviceSelect, false, {"Torwick", "STATION 1"});
    EXPECT_EQ(reader.GetProperty<std::string>(kDeviceAddress), "12");
}

// Separates two failures: kNoRowSelected when the object holds no selection, and kRowNotFound when
// it holds keys whose row no longer exists.
TEST_F(RowsTest, NothingSelectedOrRowGoneRaises) {
    DispatchDriver devices = Bind(kDevicesProgId);
    EXPECT_EQ(FailureOf([&] { devices.GetProperty<std::string>(kDeviceAddress); }), kNoRowSelected);
    EXPECT_EQ(FailureOf([&] { devices.SetProperty(kDeviceAddress, std::string("1")); }), kNoRowSelected);

    Select(devices, kDeviceSelect, true, {"Rudlow", "PLC1"});
    EXPECT_EQ(FailureOf([&] { Select(devices, kDeviceSelect, false, {"Rudlow", "PLC9"}); }), kRowNotFound);
    EXPECT_EQ(FailureOf([&] { devices.GetProperty<std::string>(kDeviceAddress); }), kNoRowSelected)
        << "a failed Select must not leave the earlier row selected";

    // The failed Select above cleared the selection, so the row has to be selected again before it
    // can vanish.
    Select(devices, kDeviceSelect, false, {"Rudlow", "PLC1"});
    // Another object does the delete, so devices is not told and still holds the keys of the
    // missing row.
    Delete(Bind(kDevicesProgId), kDeviceDelete, {"Rudlow", "PLC1"});
    EXPECT_EQ(FailureOf([&] { devices.GetProperty<std::string>(kDeviceAddress); }), kRowNotFound);
    EXPECT_EQ(FailureOf([&] { devices.SetProperty(kDeviceAddress, std::string("1")); }), kRowNotFound);
    EXPECT_EQ(FailureOf([&] { Delete(devices, kDeviceDelete, {"Rudlow", "PLC1"}); }), kRowNotFound);
}

// The two rows of a case differ in exactly one key, the one that member changes. Putting taken
// therefore gives both rows the same full key, while putting free keeps them apart.
struct RenameCase {
    const char* name;
    const char* progId;
    DISPID select;
    std::vector<std::string> renamed;  // keys of the row that is renamed
    std::vector<std::string> other;    // keys of a second row
    DISPID member;                     // the key column put
    std::string taken;                 // the other row's value of that key (in another letter case)
    std::string free;
    DISPID probe;                      // a property written after the rename
    ComVariant probeValue;
    std::string table;
    std::string found;  // SQL condition true only for the renamed row carrying the probe value
};

// Takes each case through a refused rename, an accepted one and a write after it. For "device
// server", Rudlow/PLC1 cannot become VELBRIN/PLC1 because Velbrin/PLC1 exists; it can become
// Yarrock/PLC1, and address 9 must then land in that row.
TEST_F(RowsTest, RenameRefusesTakenKeysAndTheSelectionFollowsIt) {
    const RenameCase cases[] = {
        {"device name", kDevicesProgId, kDeviceSelect, {"Rudlow", "PLC1"}, {"Rudlow", "PLC2"}, kDeviceName, "plc2",
         "PLC3", kDeviceAddress, Text("9"), "devices", "\"device name\" = 'PLC3' AND address = '9'"},
        {"device server", kDevicesProgId, kDeviceSelect, {"Rudlow", "PLC1"}, {"Velbrin", "PLC1"}, kDeviceServer,
         "VELBRIN", "Yarrock", kDeviceAddress, Text("9"), "devices", "server = 'Yarrock' AND address = '9'"},
        {"item name", kItemsProgId, kItemSelect, {"Rudlow", "PLC1", "Tank"}, {"Rudlow", "PLC1", "Tank1"}, kItemName,
         "TANK1", "Tank2", kItemAccess, I2(2), "items", "\"item name\" = 'Tank2' AND access = 2"},
        {"item device", kItemsProgId, kItemSelect, {"Rudlow", "PLC1", "Tank"}, {"Rudlow", "PLC2", "Tank"},
         kItemDevice, "plc2", "PLC3", kItemAccess, I2(2), "items", "device = 'PLC3' AND access = 2"},
        {"resource name", kGenericResourceProgId, kResourceSelect, {"COM1", "Rudlow"}, {"COM2", "Rudlow"},
         kResourceName, "com2", "COM3", kResourceSettings, Text("x"), "generic resources",
         "\"resource name\" = 'COM3' AND settings = 'x'"},
        {"resource type", kGenericResourceProgId, kResourceSelect, {"COM1", "Rudlow"}, {"COM1", "Velbrin"},
         kResourceType, "velbrin", "Yarrock", kResourceSettings, Text("x"), "generic resources",
         "type = 'Yarrock' AND settings = 'x'"},
    };
    FileProbe file(path_);
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases on the same table reuse keys such as Rudlow/PLC1, so creating them again would
        // fail without this; the final count of 2 relies on it too.
        file.Execute("DELETE FROM \"" + c.table + "\"");
        // The object is dropped at once; only its row is needed, to occupy the key.
        NewRow(c.progId, c.select, c.other);
        DispatchDriver row = NewRow(c.progId, c.select, c.renamed);
        // The next put uses the same object without a new Select, so a refusal must leave the
        // selection on the old row.
        EXPECT_EQ(FailureOf([&] { row.SetProperty(c.member, c.taken); }), kDuplicateRowScode);
        row.SetProperty(c.member, c.free);
        EXPECT_EQ(row.GetProperty<std::string>(c.member), c.free);
        // Written without selecting again: if the object still held the old key, this would raise
        // kRowNotFound.
        row.SetProperty(c.probe, c.probeValue);
        EXPECT_EQ(file.Column("SELECT count(*) FROM \"" + c.table + "\" WHERE " + c.found),
                  std::vector<std::string>{"1"});
        // Still two rows: the rename changed the row in place and did not leave a copy under the
        // old key.
        EXPECT_EQ(file.Column("SELECT count(*) FROM \"" + c.table + "\""), std::vector<std::string>{"2"});
    }
}

// A record without a name cannot be loaded: no writer may create a row with an empty key or rename one to it;
// each is refused with the store's own code and the file keeps what it had.
TEST_F(RowsTest, NoNameIsWrittenEmpty) {
    struct Create {
        const char* name;
        const char* progId;
        DISPID select;
        std::vector<std::string> keys;
    };
    // Each case leaves a single key empty and fills the others, so every key listed is checked by
    // itself.
    const Create creates[] = {
        {"server name", kServersProgId, kServerSelect, {""}},
        {"device server", kDevicesProgId, kDeviceSelect, {"", "PLC1"}},
        {"device name", kDevicesProgId, kDeviceSelect, {"Rudlow", ""}},
        {"item device", kItemsProgId, kItemSelect, {"Rudlow", "", "Tank"}},
        {"item name", kItemsProgId, kItemSelect, {"Rudlow", "PLC1", ""}},
        {"resource name", kGenericResourceProgId, kResourceSelect, {"", "Rudlow"}},
        {"resource type", kGenericResourceProgId, kResourceSelect, {"COM1", ""}},
    };
    FileProbe file(path_);
    for (const Create& c : creates) {
        SCOPED_TRACE(c.name);
        DispatchDriver row = Bind(c.progId);
        EXPECT_EQ(FailureOf([&] { Select(row, c.select, true, c.keys); }), kEmptyName);
    }
    // Checked after all the creates, so a row written before its refusal was raised would show up
    // here.
    for (const char* table : {"servers", "devices", "items", "generic resources"}) {
        EXPECT_EQ(file.Column(std::string("SELECT count(*) FROM \"") + table + "\""), std::vector<std::string>{"0"})
            << table;
    }

    DispatchDriver device = NewRow(kDevicesProgId, kDeviceSelect, {"Rudlow", "PLC1"});
    // In SQL, joining with || gives NULL if any part is NULL, so this column needs a value before
    // the query below can return the whole row as one text.
    device.SetProperty(kDeviceCommResource, std::string("COM1"));
    DispatchDriver item = NewRow(kItemsProgId, kItemSelect, {"Rudlow", "PLC1", "Tank"});
    DispatchDriver resource = NewRow(kGenericResourceProgId, kResourceSelect, {"COM1", "Rudlow"});
    // Holds a pointer because two puts share one object; the drivers are locals declared above and
    // live until the test ends.
    struct Put {
        const char* name;
        DispatchDriver* row;
        DISPID member;
    };
    const Put puts[] = {
        {"device renamed", &device, kDeviceName},
        {"device server", &device, kDeviceServer},
        {"item renamed", &item, kItemName},
        {"item device", &item, kItemDevice},
        {"resource renamed", &resource, kResourceName},
        {"resource type", &resource, kResourceType},
    };
    // The second put on an object gets kEmptyName only if the first refusal kept its selection;
    // otherwise it would get kNoRowSelected.
    for (const Put& p : puts) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(FailureOf([&] { p.row->SetProperty(p.member, std::string()); }), kEmptyName);
    }
    EXPECT_EQ(file.Column("SELECT \"device name\" || '|' || server || '|' || \"comm resource\" FROM devices"),
              std::vector<std::string>{"PLC1|Rudlow|COM1"});
    EXPECT_EQ(file.Column("SELECT \"item name\" || '|' || device FROM items"), std::vector<std::string>{"Tank|PLC1"});
    EXPECT_EQ(file.Column("SELECT \"resource name\" || '|' || type FROM \"generic resources\""),
              std::vector<std::string>{"COM1|Rudlow"});
    // A column that is no key may be empty.
    device.SetProperty(kDeviceAddress, std::string());
    EXPECT_EQ(file.Column("SELECT address FROM devices"), std::vector<std::string>{""});
}

// LONG has 32 bits, so the fixture's I4 cannot carry the value 1LL << 40 used below.
ComVariant I8(LONGLONG value) {
    ComVariant v;
    v.get().vt = VT_I8;
    v.get().llVal = value;
    return v;
}

// For a refused put, readBack is null and must not be compared.
struct KindCase {
    const char* name;
    DISPID member;
    ComVariant put;
    SCODE failure;         // S_OK when the put is taken
    const char* readBack;  // Show() of the get, when taken
};

// Three columns stand for three ways of keeping a value. The rate keeps the kind it is given, so
// the text 500 stays a BSTR, but it refuses a boolean. The count reads as I4, or as I8 when the
// number needs more than 32 bits. The access converts to a short, so the text 2 becomes I2:2,
// while 70000 is past 32767 and overflows.
TEST_F(RowsTest, ValuesKeepTheirKindOrAreRefused) {
    const KindCase cases[] = {
        {"rate stored as text stays text", kItemRate, Text("500"), S_OK, "BSTR:500"},
        {"rate as double", kItemRate, R8(0.125), S_OK, "R8:0.125"},
        {"count from a short reads as long", kItemCount, I2(3), S_OK, "I4:3"},
        {"count beyond 32 bits", kItemCount, I8(1LL << 40), S_OK, "I8:1099511627776"},
        {"empty extra text is null", kItemExtraText, ComVariant(), S_OK, "NULL"},
        {"empty byte array stays an array", kItemExtraText, ByteArray({}), S_OK, "UI1[]:"},
        {"boolean into a column of any kind", kItemRate, Bool(true), DISP_E_TYPEMISMATCH, nullptr},
        {"text into a short", kItemAccess, Text("read"), DISP_E_TYPEMISMATCH, nullptr},
        {"short overflow", kItemAccess, I4(70000), DISP_E_OVERFLOW, nullptr},
        {"numeric text into a short", kItemAccess, Text("2"), S_OK, "I2:2"},
    };
    // One row serves all the cases: each put overwrites the last, and none of them touches a key,
    // so the selection holds throughout.
    DispatchDriver item = NewRow(kItemsProgId, kItemSelect, {"Rudlow", "PLC1", "Tank"});
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { item.SetProperty(c.member, c.put); }), c.failure);
        if (c.failure == S_OK) {
            EXPECT_EQ(Show(item.GetProperty<ComVariant>(c.member)), c.readBack);
        }
    }
}

// Sends each of the 256 byte values once, in falling order. The set includes zero and bytes above
// 7F, which handling the setting as text could cut off or change. As 255 - i never equals i, an
// array filled with its own indexes would fail at every position.
TEST_F(RowsTest, ByteArraySettingIsKeptByteForByte) {
    DispatchDriver device = NewRow(kDevicesProgId, kDeviceSelect, {"Rudlow", "PLC1"});
    ComVariant bytes;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 256);
    for (LONG i = 0; i < 256; ++i) {
        const BYTE b = static_cast<BYTE>(255 - i);
        SafeArrayPutElement(array, &i, &b);
    }
    bytes.get().vt = VT_ARRAY | VT_UI1;
    bytes.get().parray = array;
    device.SetProperty(kDeviceSettings, bytes);

    const ComVariant back = device.GetProperty<ComVariant>(kDeviceSettings);
    // Stops the test here if the kind is wrong, because parray is meaningful only when vt says the
    // VARIANT holds an array.
    ASSERT_EQ(back.vt(), VT_ARRAY | VT_UI1);
    LONG upper = -1;
    SafeArrayGetUBound(back.get().parray, 1, &upper);
    ASSERT_EQ(upper, 255);
    for (LONG i = 0; i < 256; ++i) {
        BYTE b = 0;
        SafeArrayGetElement(back.get().parray, &i, &b);
        EXPECT_EQ(b, 255 - i) << "byte " << i;
    }
}

// A bound row object outlives the database. With the last open gone, both a get on its existing
// selection and a new Select raise kNoDatabase.
TEST_F(RowsTest, RowObjectsNeedAnOpenDatabase) {
    DispatchDriver servers = NewRow(kServersProgId, kServerSelect, {"Rudlow"});
    EXPECT_TRUE(manager_.InvokeMethod<bool>(manager_dispid::kCloseDatabase));
    EXPECT_EQ(FailureOf([&] { servers.GetProperty<std::string>(kServerCategory); }), kNoDatabase);
    EXPECT_EQ(FailureOf([&] { Select(servers, kServerSelect, false, {"Rudlow"}); }), kNoDatabase);
    OpenDatabase(manager_, path_);
    // The same object works again after the reopen, without a new Bind, and finds the row because
    // it was kept in the file. An exception here would fail the test.
    Select(servers, kServerSelect, false, {"Rudlow"});
}

}  // namespace
}  // namespace qy::moxl::testing
