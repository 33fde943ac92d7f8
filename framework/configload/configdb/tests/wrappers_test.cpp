// Each wrapper method is one Invoke with the DISPID the database answers for that member: every setter is
// read back through the member's DISPID, every getter reads what was put through that DISPID, and failures
// reach the caller as the database raised them.
#include <functional>

#include <gtest/gtest.h>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/configload/configdb/igelwick.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/iserial.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "framework/configload/configdb/ivexa_servers.h"
#include "platform/moxl/moxl_error.h"
#include "platform/moxl/tests/moxl_fixture.h"

namespace qy::moxl::testing {
namespace {

// A wrapper of type W on the object a test driver holds.
template <typename W>
W On(const DispatchDriver& driver) {
    // The reference added here is the wrapper's own. The driver keeps the one it holds, so the
    // object outlives the temporary wrapper and the caller can go on using the driver.
    W wrapper;
    driver.Dispatch()->AddRef();
    wrapper.AttachDispatch(driver.Dispatch());
    return wrapper;
}

// Turns a BOOL getter's result into text, so that it fits the same string comparison as the other
// getters. Any nonzero value counts as "TRUE".
std::string Flag(BOOL value) { return value ? "TRUE" : "FALSE"; }

// One property checked in both directions. Each direction pairs the wrapper with a raw access by
// DISPID, so a setter and getter that agree on the same wrong DISPID still fail. The value put
// differs from the one set, so a getter cannot pass on what the setter left behind.
struct PropertyCase {
    const char* name;
    // Held by reference, so the row kind must outlive the table of cases.
    const RowKind& row;
    // Means something only together with the row kind: 0x68030001 is ConfigToolPath on a server,
    // OnDataChange on an item, BaudRate on a serial row and Text3 on a proxy.
    DISPID dispid;
    std::function<void(const DispatchDriver&)> set;  // through the wrapper
    const char* afterSet;                            // Show() of a raw get of the DISPID
    ComVariant put;                                  // raw put through the DISPID
    std::function<std::string(const DispatchDriver&)> get;  // through the wrapper
    // What get must answer: plain text for a typed getter ("b", "500", "FALSE"), the Show() form
    // with its type for one that returns a variant ("R8:100", "UI1[]:01 02").
    const char* afterPut;
};

using D = const DispatchDriver&;

// Registers the object as the running manager; returns the cookie that revokes it.
DWORD RegisterRunningManager(IDispatch* manager) {
    CLSID clsid{};
    const std::u16string progId = Utf8ToUtf16(kManagerProgId);
    EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
    DWORD cookie = 0;
    // A strong registration keeps the manager alive until it is revoked, so each caller must
    // revoke the cookie before it ends, or a later attach by this ProgID could still find the old
    // object. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value; after a failure the cookie is still 0.
    EXPECT_EQ(RegisterActiveObject(manager, clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    return cookie;
}

// Adds nothing to the base fixture, whose path_ and manager_ the tests use; it gives them a suite
// name of their own.
class WrappersTest : public MoxlTest {};

// Runs the table below one property at a time, each on a fresh object and a newly added row, with
// four steps: set by wrapper, raw get, raw put, get by wrapper.
TEST_F(WrappersTest, EveryPropertyUsesItsDispid) {
    // Grouped by row kind. A TRUE flag is expected as "BOOL:-1" because Automation stores true as
    // -1. The DISPIDs need not follow the names: Text3 has 0x68030001 and Text2 has 0x68030003, so
    // a new entry must be given its own number and not the next one in line.
    const PropertyCase cases[] = {
        {"ConfigToolPath", kServers, 0x68030001, [](D d) { On<IVEXAServers>(d).SetConfigToolPath("a"); }, "BSTR:a",
         Text("b"), [](D d) { return On<IVEXAServers>(d).GetConfigToolPath(); }, "b"},
        {"LaunchPath", kServers, 0x68030002, [](D d) { On<IVEXAServers>(d).SetLaunchPath("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXAServers>(d).GetLaunchPath(); }, "b"},
        {"Category", kServers, 0x68030004, [](D d) { On<IVEXAServers>(d).SetCategory("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXAServers>(d).GetCategory(); }, "b"},
        {"ServerFlag", kServers, 0x68030006, [](D d) { On<IVEXAServers>(d).SetServerFlag(TRUE); }, "BOOL:-1",
         Bool(false), [](D d) { return Flag(On<IVEXAServers>(d).GetServerFlag()); }, "FALSE"},

        {"Protocol", kDevices, 0x6803000B, [](D d) { On<IVEXADevices>(d).SetProtocol("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXADevices>(d).GetProtocol(); }, "b"},
        {"Device Address", kDevices, 0x6803000D, [](D d) { On<IVEXADevices>(d).SetAddress("a"); }, "BSTR:a",
         Text("b"), [](D d) { return On<IVEXADevices>(d).GetAddress(); }, "b"},
        {"Device Rate", kDevices, 0x6803000E, [](D d) { On<IVEXADevices>(d).SetRate(250); }, "I4:250", I4(500),
         [](D d) { return std::to_string(On<IVEXADevices>(d).GetRate()); }, "500"},
        {"DeviceFlag1", kDevices, 0x6803000F, [](D d) { On<IVEXADevices>(d).SetDeviceFlag1(TRUE); }, "BOOL:-1",
         Bool(false), [](D d) { return Flag(On<IVEXADevices>(d).GetDeviceFlag1()); }, "FALSE"},
        {"DeviceFlag2", kDevices, 0x68030010, [](D d) { On<IVEXADevices>(d).SetDeviceFlag2(TRUE); }, "BOOL:-1",
         Bool(false), [](D d) { return Flag(On<IVEXADevices>(d).GetDeviceFlag2()); }, "FALSE"},
        {"Device Server", kDevices, 0x68030011, [](D d) { On<IVEXADevices>(d).SetServer("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXADevices>(d).GetServer(); }, "b"},
        {"CommResource", kDevices, 0x68030012, [](D d) { On<IVEXADevices>(d).SetCommResource("a"); }, "BSTR:a",
         Text("b"), [](D d) { return On<IVEXADevices>(d).GetCommResource(); }, "b"},
        {"Device Name", kDevices, 0x68030013, [](D d) { On<IVEXADevices>(d).SetName("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXADevices>(d).GetName(); }, "b"},
        {"Device Settings", kDevices, 0x68030014, [](D d) { On<IVEXADevices>(d).SetSettings(Text("a").get()); },
         "BSTR:a", ByteArray({1, 2}), [](D d) { return Show(On<IVEXADevices>(d).GetSettings()); }, "UI1[]:01 02"},

        {"OnDataChange", kItems, 0x68030001, [](D d) { On<IVEXAItems>(d).SetOnDataChange(TRUE); }, "BOOL:-1",
         Bool(false), [](D d) { return Flag(On<IVEXAItems>(d).GetOnDataChange()); }, "FALSE"},
        {"ItemFlag", kItems, 0x68030002, [](D d) { On<IVEXAItems>(d).SetItemFlag(TRUE); }, "BOOL:-1", Bool(false),
         [](D d) { return Flag(On<IVEXAItems>(d).GetItemFlag()); }, "FALSE"},
        {"DataType", kItems, 0x68030003, [](D d) { On<IVEXAItems>(d).SetDataType(18); }, "I2:18", I2(3),
         [](D d) { return std::to_string(On<IVEXAItems>(d).GetDataType()); }, "3"},
        {"NativeDataType", kItems, 0x68030004, [](D d) { On<IVEXAItems>(d).SetNativeDataType("a"); }, "BSTR:a",
         Text("b"), [](D d) { return On<IVEXAItems>(d).GetNativeDataType(); }, "b"},
        {"Access", kItems, 0x68030005, [](D d) { On<IVEXAItems>(d).SetAccess(2); }, "I2:2", I2(0),
         [](D d) { return std::to_string(On<IVEXAItems>(d).GetAccess()); }, "0"},
        {"Item Rate", kItems, 0x68030006, [](D d) { On<IVEXAItems>(d).SetRate(R8(250.5).get()); }, "R8:250.5",
         R8(100), [](D d) { return Show(On<IVEXAItems>(d).GetRate()); }, "R8:100"},
        {"Item Address", kItems, 0x68030007, [](D d) { On<IVEXAItems>(d).SetAddress("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXAItems>(d).GetAddress(); }, "b"},
        {"Item Name", kItems, 0x68030008, [](D d) { On<IVEXAItems>(d).SetName("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXAItems>(d).GetName(); }, "b"},
        {"Item Device", kItems, 0x68030009, [](D d) { On<IVEXAItems>(d).SetDevice("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXAItems>(d).GetDevice(); }, "b"},
        {"Count", kItems, 0x6803000A, [](D d) { On<IVEXAItems>(d).SetCount(I4(4).get()); }, "I4:4", I4(8),
         [](D d) { return Show(On<IVEXAItems>(d).GetCount()); }, "I4:8"},
        {"BitCount", kItems, 0x6803000B, [](D d) { On<IVEXAItems>(d).SetBitCount(I4(16).get()); }, "I4:16", I4(1),
         [](D d) { return Show(On<IVEXAItems>(d).GetBitCount()); }, "I4:1"},
        {"ExtraText", kItems, 0x6803000C, [](D d) { On<IVEXAItems>(d).SetExtraText(Text("a").get()); }, "BSTR:a",
         Text("b"), [](D d) { return Show(On<IVEXAItems>(d).GetExtraText()); }, "BSTR:b"},
        {"ExtraValue1", kItems, 0x6803000D, [](D d) { On<IVEXAItems>(d).SetExtraValue1(R8(1.5).get()); }, "R8:1.5",
         R8(2), [](D d) { return Show(On<IVEXAItems>(d).GetExtraValue1()); }, "R8:2"},
        {"ExtraValue2", kItems, 0x6803000E, [](D d) { On<IVEXAItems>(d).SetExtraValue2(R8(1.5).get()); }, "R8:1.5",
         R8(2), [](D d) { return Show(On<IVEXAItems>(d).GetExtraValue2()); }, "R8:2"},
        {"Item Server", kItems, 0x6803000F, [](D d) { On<IVEXAItems>(d).SetServer("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IVEXAItems>(d).GetServer(); }, "b"},
        {"Options", kItems, 0x68030010, [](D d) { On<IVEXAItems>(d).SetOptions(Text("a").get()); }, "BSTR:a",
         Text("b"), [](D d) { return Show(On<IVEXAItems>(d).GetOptions()); }, "BSTR:b"},

        {"Resource Name", kResources, 0x68030000, [](D d) { On<IGenericResource>(d).SetName("a"); }, "BSTR:a",
         Text("b"), [](D d) { return On<IGenericResource>(d).GetName(); }, "b"},
        {"Resource Type", kResources, 0x68030002, [](D d) { On<IGenericResource>(d).SetType("a"); }, "BSTR:a",
         Text("b"), [](D d) { return On<IGenericResource>(d).GetType(); }, "b"},
        {"Resource Settings", kResources, 0x68030003,
         [](D d) { On<IGenericResource>(d).SetSettings(Text("a").get()); }, "BSTR:a", Text("b"),
         [](D d) { return Show(On<IGenericResource>(d).GetSettings()); }, "BSTR:b"},

        {"Parity", kSerial, 0x68030000, [](D d) { On<ISerial>(d).SetParity(2); }, "I4:2", I4(1),
         [](D d) { return std::to_string(On<ISerial>(d).GetParity()); }, "1"},
        {"BaudRate", kSerial, 0x68030001, [](D d) { On<ISerial>(d).SetBaudRate(9600); }, "I4:9600", I4(19200),
         [](D d) { return std::to_string(On<ISerial>(d).GetBaudRate()); }, "19200"},
        {"DataBits", kSerial, 0x68030002, [](D d) { On<ISerial>(d).SetDataBits(8); }, "I4:8", I4(7),
         [](D d) { return std::to_string(On<ISerial>(d).GetDataBits()); }, "7"},
        {"StopBits", kSerial, 0x68030003, [](D d) { On<ISerial>(d).SetStopBits(2); }, "I4:2", I4(1),
         [](D d) { return std::to_string(On<ISerial>(d).GetStopBits()); }, "1"},
        {"Timeout", kSerial, 0x68030004, [](D d) { On<ISerial>(d).SetTimeout(1000); }, "I4:1000", I4(2000),
         [](D d) { return std::to_string(On<ISerial>(d).GetTimeout()); }, "2000"},
        {"Port", kSerial, 0x68030005, [](D d) { On<ISerial>(d).SetPort("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<ISerial>(d).GetPort(); }, "b"},

        {"Text1", kProxies, 0x68030000, [](D d) { On<IGelwick>(d).SetText1("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IGelwick>(d).GetText1(); }, "b"},
        {"Text2", kProxies, 0x68030003, [](D d) { On<IGelwick>(d).SetText2("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IGelwick>(d).GetText2(); }, "b"},
        {"Text3", kProxies, 0x68030001, [](D d) { On<IGelwick>(d).SetText3("a"); }, "BSTR:a", Text("b"),
         [](D d) { return On<IGelwick>(d).GetText3(); }, "b"},
    };
    FileProbe file(path_);
    for (const PropertyCase& c : cases) {
        // All the cases share the same EXPECT lines, so only this name tells which property
        // failed.
        SCOPED_TRACE(c.name);
        // The cases of one kind add their row under the same keys. Without the emptied table the
        // second case of a kind would fail with the duplicate-row error instead of testing its
        // property.
        file.Execute(std::string("DELETE FROM \"") + c.row.table + "\"");
        DispatchDriver row = Bind(c.row.progId);
        // The true adds the row and makes it current. The selection belongs to the object and not
        // to a wrapper, which is why the temporary wrappers in set and get reach the same row.
        Select(row, c.row.select, true, c.row.keys);
        c.set(row);
        // Show() includes the variant type, so this also checks how the wrapper passes its
        // argument. For Device Rate, SetRate(250) must arrive as "I4:250"; the raw put of 500 then
        // replaces it and GetRate must answer 500.
        EXPECT_EQ(Show(row.GetProperty<ComVariant>(c.dispid)), c.afterSet);
        row.SetProperty(c.dispid, c.put);
        EXPECT_EQ(c.get(row), c.afterPut);
    }
}

// One row kind with its wrapper's Select and Delete. The keys written in the lambdas must equal
// row.keys, in the same order, because the test alternates between these calls and raw ones that
// use row.keys.
struct RowWrapperCase {
    const RowKind& row;
    // TRUE adds a new row, FALSE looks for an existing one.
    std::function<void(D, BOOL)> select;  // through the wrapper, with the row's keys
    std::function<void(D)> remove;
};

// Select and Delete with their keys in order: the rules themselves are the database's; here the wrappers
// must reach them and pass every failure through untouched.
TEST_F(WrappersTest, SelectAndDeletePassTheKeysAndTheFailuresThrough) {
    // The keys within a case all differ, such as "Rudlow", "PLC1" and "Tank" for an item, so a
    // wrapper that swaps two of them stores a row the raw Select does not find.
    const RowWrapperCase cases[] = {
        {kServers, [](D d, BOOL c) { On<IVEXAServers>(d).Select(c, "Rudlow"); },
         [](D d) { On<IVEXAServers>(d).Delete("Rudlow"); }},
        {kDevices, [](D d, BOOL c) { On<IVEXADevices>(d).Select(c, "Rudlow", "PLC1"); },
         [](D d) { On<IVEXADevices>(d).Delete("Rudlow", "PLC1"); }},
        {kItems, [](D d, BOOL c) { On<IVEXAItems>(d).Select(c, "Rudlow", "PLC1", "Tank"); },
         [](D d) { On<IVEXAItems>(d).Delete("Rudlow", "PLC1", "Tank"); }},
        {kResources, [](D d, BOOL c) { On<IGenericResource>(d).Select(c, "COM1", "Rudlow"); },
         [](D d) { On<IGenericResource>(d).Delete("COM1", "Rudlow"); }},
        {kSerial, [](D d, BOOL c) { On<ISerial>(d).Select(c, "COM1"); }, [](D d) { On<ISerial>(d).Delete("COM1"); }},
        {kProxies, [](D d, BOOL c) { On<IGelwick>(d).Select(c, "P1"); }, [](D d) { On<IGelwick>(d).Delete("P1"); }},
    };
    for (const RowWrapperCase& c : cases) {
        SCOPED_TRACE(c.row.progId);
        DispatchDriver row = Bind(c.row.progId);
        // The row must not exist yet. This also shows that a failed lookup adds nothing, since the
        // add that follows would otherwise be refused as a duplicate.
        EXPECT_EQ(FailureOf([&] { c.select(row, FALSE); }), kRowNotFound);
        c.select(row, TRUE);
        Select(row, c.row.select, false, c.row.keys);  // the row exists under the keys in their order
        // Adding under keys already in use must fail, not quietly select the row that is there.
        EXPECT_EQ(FailureOf([&] { c.select(row, TRUE); }), kDuplicateRowScode);
        c.remove(row);
        // Looked up raw, so the check that the row is gone does not depend on the wrapper's
        // Select.
        EXPECT_EQ(FailureOf([&] { Select(row, c.row.select, false, c.row.keys); }), kRowNotFound);
        EXPECT_EQ(FailureOf([&] { c.remove(row); }), kRowNotFound);
    }
}

TEST_F(WrappersTest, ManagerMethods) {
    // Shares the fixture's manager object, so the opens made here add to the one the fixture
    // already made.
    IManager manager = On<IManager>(manager_);
    BOOL ok = FALSE;
    manager.OpenDatabase(path_, &ok);
    EXPECT_EQ(ok, TRUE);
    // The result pointer may be null. The call still counts as an open and needs its own close
    // below.
    manager.OpenDatabase(path_, nullptr);

    // A separate object that is never handed the manager, yet its rows fall under the manager's
    // transactions and its open database.
    IVEXAServers servers;
    ASSERT_TRUE(AttachDispatchByProgID(kServersProgId, servers));
    manager.BeginTrans();
    servers.Select(TRUE, "Rolled back");
    manager.Rollback();
    manager.BeginTrans();
    servers.Select(TRUE, "Committed");
    manager.CommitTrans();
    // Read from the file by the probe and not through the wrappers. A single "Committed" proves
    // both halves: the rollback dropped its row and the commit wrote the other.
    EXPECT_EQ(FileProbe(path_).Column("SELECT \"server name\" FROM servers"), std::vector<std::string>{"Committed"});
    // The transaction has already ended, so a second commit has nothing to act on and must raise.
    EXPECT_EQ(FailureOf([&] { manager.CommitTrans(); }), kNoTransaction);

    CdbRecordset rows;
    ASSERT_TRUE(rows.Attach(manager.OpenRecordset("SELECT * FROM servers", 4)));
    // One row, the committed one, which shows that the attached recordset really is the result of
    // the query.
    EXPECT_EQ(rows.GetRecordCount(), 1);

    // Opens are counted. The fixture's one and the two above make three, so three closes answer
    // TRUE and the fourth, with nothing left to close, answers FALSE.
    EXPECT_EQ(manager.CloseDatabase(), TRUE);
    EXPECT_EQ(manager.CloseDatabase(), TRUE);
    EXPECT_EQ(manager.CloseDatabase(), TRUE);  // the fixture's own open, on the same object
    EXPECT_EQ(manager.CloseDatabase(), FALSE);
    // The row was committed, so the failure comes from the closed database and not from a missing
    // row.
    EXPECT_EQ(FailureOf([&] { servers.Select(FALSE, "Committed"); }), kNoDatabase);
}

TEST_F(WrappersTest, AttachPrefersTheRunningObject) {
    IManager running;
    ASSERT_TRUE(AttachDispatchByProgID(kManagerProgId, running));
    // Registered only after the first attach, so the next attach has a running object to find.
    const DWORD cookie = RegisterRunningManager(running.Dispatch());

    IManager attached;
    ASSERT_TRUE(AttachDispatchByProgID(kManagerProgId, attached));
    // Compares the pointers: attaching must give the very same object, not another manager of the
    // same class.
    EXPECT_EQ(attached.Dispatch(), running.Dispatch());
    IVEXAServers fresh;
    ASSERT_TRUE(AttachDispatchByProgID(kServersProgId, fresh)) << "no running object: a new one";
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);

    // An unknown ProgID and a null one are both answered with false instead of an exception, and
    // the wrapper stays unbound.
    IManager unknown;
    EXPECT_FALSE(AttachDispatchByProgID("QYMOXL.INothing", unknown));
    EXPECT_FALSE(unknown.IsBound());
    EXPECT_FALSE(AttachDispatchByProgID(nullptr, unknown));
}

// One running manager reached by two users: each opens and closes once, and the second keeps the file.
TEST_F(WrappersTest, UsersOfOneRunningManagerDoNotCloseTheFileUnderEachOther) {
    IManager first;
    ASSERT_TRUE(AttachDispatchByProgID(kManagerProgId, first));
    const DWORD cookie = RegisterRunningManager(first.Dispatch());
    IManager second;
    ASSERT_TRUE(AttachDispatchByProgID(kManagerProgId, second));
    // The fixture's open goes first, so that only the two users' opens are left to count. One
    // still held would keep the database open, and the last Select would not fail with
    // kNoDatabase.
    ASSERT_EQ(manager_.InvokeMethod<bool>(manager_dispid::kCloseDatabase), true);
    manager_.ReleaseDispatch();

    first.OpenDatabase(path_, nullptr);
    second.OpenDatabase(path_, nullptr);
    // Two opens less one close leaves one, so the Select that follows must still be able to add
    // its row.
    EXPECT_EQ(first.CloseDatabase(), TRUE);
    IVEXAServers servers;
    ASSERT_TRUE(AttachDispatchByProgID(kServersProgId, servers));
    servers.Select(TRUE, "Rudlow");
    EXPECT_EQ(second.CloseDatabase(), TRUE);
    // The second close brings the count to zero. The row exists, so only the closed database can
    // explain this failure.
    EXPECT_EQ(FailureOf([&] { servers.Select(FALSE, "Rudlow"); }), kNoDatabase);
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
}

}  // namespace
}  // namespace qy::moxl::testing
