// Every member of every interface, driven through IDispatch::Invoke by the DISPID the callers use: a put,
// the read-back with its VARIANT kind, and the value as it sits in the file.
#include <gtest/gtest.h>

#include "moxl_fixture.h"

namespace qy::moxl::testing {
namespace {

// One put and its two expected results. The row kind and the DISPID together name the property:
// 0x68030001 is "config tool path" on a server but "on data change" on an item. The row reference
// points at a fixture constant, which outlives the table.
struct MemberCase {
    const RowKind& row;
    DISPID member;
    const char* column;
    ComVariant put;
    const char* readBack;  // Show() of the get after the put
    const char* stored;    // typeof:quote of the column in the file
};

class MembersTest : public MoxlTest {};

// Each case starts from an empty table, creates one row, puts the value, reads it back through the
// same object and then reads the column through a separate connection. The second look catches a
// value that is converted on the way in and converted back on the way out.
TEST_F(MembersTest, EveryPropertyKeepsItsValueAndKind) {
    // The texts carry the kind as well as the value, so a change of type fails even when the
    // number is right: I2(18) must come back as "I2:18", not "I4:18". Bool(true) shows as -1 in
    // both places because VARIANT_TRUE is -1. The device address "05" must keep its zero, which a
    // numeric column would lose. The device settings appear twice, since that column takes both
    // text and bytes.
    const MemberCase cases[] = {
        {kServers, 0x68030001, "config tool path", Text("/opt/varnholm"), "BSTR:/opt/varnholm", "text:'/opt/varnholm'"},
        {kServers, 0x68030002, "launch path", Text("/opt/librudlow.so"), "BSTR:/opt/librudlow.so", "text:'/opt/librudlow.so'"},
        {kServers, 0x68030004, "category", Text("VEXA"), "BSTR:VEXA", "text:'VEXA'"},
        {kServers, 0x68030006, "server flag", Bool(true), "BOOL:-1", "integer:-1"},

        {kDevices, 0x6803000B, "protocol", Text("RTU"), "BSTR:RTU", "text:'RTU'"},
        {kDevices, 0x6803000D, "address", Text("05"), "BSTR:05", "text:'05'"},
        {kDevices, 0x6803000E, "rate", I4(250), "I4:250", "integer:250"},
        {kDevices, 0x6803000F, "device flag 1", Bool(true), "BOOL:-1", "integer:-1"},
        {kDevices, 0x68030010, "device flag 2", Bool(false), "BOOL:0", "integer:0"},
        {kDevices, 0x68030011, "server", Text("Velbrin"), "BSTR:Velbrin", "text:'Velbrin'"},
        {kDevices, 0x68030012, "comm resource", Text("COM3"), "BSTR:COM3", "text:'COM3'"},
        {kDevices, 0x68030013, "device name", Text("PLC2"), "BSTR:PLC2", "text:'PLC2'"},
        {kDevices, 0x68030014, "settings", Text("2:1000"), "BSTR:2:1000", "text:'2:1000'"},
        {kDevices, 0x68030014, "settings", ByteArray({0x02, 0x00, 0xE8, 0x03}), "UI1[]:02 00 E8 03", "blob:X'0200E803'"},

        {kItems, 0x68030001, "on data change", Bool(true), "BOOL:-1", "integer:-1"},
        {kItems, 0x68030002, "item flag", Bool(true), "BOOL:-1", "integer:-1"},
        {kItems, 0x68030003, "data type", I2(18), "I2:18", "integer:18"},
        {kItems, 0x68030004, "native data type", Text("VT_UI2"), "BSTR:VT_UI2", "text:'VT_UI2'"},
        {kItems, 0x68030005, "access", I2(2), "I2:2", "integer:2"},
        {kItems, 0x68030006, "rate", R8(250.5), "R8:250.5", "real:250.5"},
        {kItems, 0x68030007, "address", Text("40001"), "BSTR:40001", "text:'40001'"},
        {kItems, 0x68030008, "item name", Text("Tank2"), "BSTR:Tank2", "text:'Tank2'"},
        {kItems, 0x68030009, "device", Text("PLC2"), "BSTR:PLC2", "text:'PLC2'"},
        {kItems, 0x6803000A, "count", I4(4), "I4:4", "integer:4"},
        {kItems, 0x6803000B, "bit count", I4(16), "I4:16", "integer:16"},
        {kItems, 0x6803000C, "extra text", Text("note"), "BSTR:note", "text:'note'"},
        {kItems, 0x6803000D, "extra value 1", R8(1.5), "R8:1.5", "real:1.5"},
        {kItems, 0x6803000E, "extra value 2", R8(-2.25), "R8:-2.25", "real:-2.25"},
        {kItems, 0x6803000F, "server", Text("Velbrin"), "BSTR:Velbrin", "text:'Velbrin'"},
        {kItems, 0x68030010, "options", Text("swap"), "BSTR:swap", "text:'swap'"},

        {kResources, 0x68030000, "resource name", Text("COM2"), "BSTR:COM2", "text:'COM2'"},
        {kResources, 0x68030002, "type", Text("Velbrin"), "BSTR:Velbrin", "text:'Velbrin'"},
        {kResources, 0x68030003, "settings", Text("Port=COM1;BaudRate=9600"), "BSTR:Port=COM1;BaudRate=9600",
         "text:'Port=COM1;BaudRate=9600'"},

        {kSerial, 0x68030000, "parity", I4(2), "I4:2", "integer:2"},
        {kSerial, 0x68030001, "baud rate", I4(19200), "I4:19200", "integer:19200"},
        {kSerial, 0x68030002, "data bits", I4(7), "I4:7", "integer:7"},
        {kSerial, 0x68030003, "stop bits", I4(1), "I4:1", "integer:1"},
        {kSerial, 0x68030004, "timeout", I4(1500), "I4:1500", "integer:1500"},
        {kSerial, 0x68030005, "port", Text("COM4"), "BSTR:COM4", "text:'COM4'"},

        {kProxies, 0x68030000, "text 1", Text("one"), "BSTR:one", "text:'one'"},
        {kProxies, 0x68030003, "text 2", Text("two"), "BSTR:two", "text:'two'"},
        {kProxies, 0x68030001, "text 3", Text("three"), "BSTR:three", "text:'three'"},
    };
    FileProbe file(path_);
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(std::string(c.row.progId) + " " + c.column);
        // Cases of one kind share their keys, so a row left by the previous case would make the
        // next create a duplicate. Stored() also returns every row of the table, and the check
        // expects exactly one.
        file.Execute(std::string("DELETE FROM \"") + c.row.table + "\"");
        // A new object for each case, so no selection carries over from the one before.
        DispatchDriver row = Bind(c.row.progId);
        Select(row, c.row.select, true, c.row.keys);
        row.SetProperty(c.member, c.put);
        // For members that are keys, such as "device name", the put renames the row; this get
        // works because the selection moves with it.
        EXPECT_EQ(Show(row.GetProperty<ComVariant>(c.member)), c.readBack);
        EXPECT_EQ(file.Stored(c.row.table, c.column), std::vector<std::string>{c.stored});
    }
}

TEST_F(MembersTest, DeleteRemovesTheRowOfItsKeys) {
    FileProbe file(path_);
    // Each kind has a table of its own, so the counts cannot mix and no clean-up is needed between
    // rounds.
    for (const RowKind* kind : kAllRowKinds) {
        SCOPED_TRACE(kind->progId);
        DispatchDriver row = Bind(kind->progId);
        Select(row, kind->select, true, kind->keys);
        // The quotes are needed for "generic resources", whose name holds a space.
        const std::string count = std::string("SELECT count(*) FROM \"") + kind->table + "\"";
        EXPECT_EQ(file.Column(count), std::vector<std::string>{"1"});
        // The row goes by the keys passed here; the DISPID of the delete method differs from kind
        // to kind.
        Delete(row, kind->remove, kind->keys);
        EXPECT_EQ(file.Column(count), std::vector<std::string>{"0"});
    }
}

TEST_F(MembersTest, UnknownMemberIsNotFound) {
    for (const RowKind* kind : kAllRowKinds) {
        SCOPED_TRACE(kind->progId);
        DispatchDriver row = Bind(kind->progId);
        // Nothing is selected on purpose: a known property would raise kNoRowSelected here, so
        // this code shows that the member is looked up before the selection matters. FailureOf
        // gives S_OK when nothing is thrown, so a member that is silently accepted fails the check
        // too.
        EXPECT_EQ(FailureOf([&] { row.GetProperty<ComVariant>(0x680300FF); }), DISP_E_MEMBERNOTFOUND);
    }
    EXPECT_EQ(FailureOf([&] { manager_.InvokeMethod(0x60030099); }), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
}  // namespace qy::moxl::testing
