// The configuration API's calling order: not connected until RegisterServer connects, again after
// Uninitialize; the unsupported operations; a reconnect when the utility names another database; two
// libraries in one process sharing the database.
#include <functional>

#include <gtest/gtest.h>

#include "config/framework/config_api.h"
#include "config/framework/duplicate_item.h"
#include "config/framework/list_queries.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"
#include "config/framework/tests/config_fixture.h"
#include "platform/moxl/moxl_setup.h"

namespace qy::cfg::testing {
namespace {

// Adds to the fixture a list of the operations that must answer 1 without a connection, so that
// one test can run the same calls before connecting and after disconnecting. The calls use the
// fixture's own buffers and may run only while it lives.
class CallingOrderTest : public ConfigTest {
protected:
    // Every operation that needs the connection, as (name, call).
    std::vector<std::pair<const char*, std::function<DWORD()>>> GatedOperations() {
        CConfigLibApp& app = *app_;
        return {
            {"UnRegisterServer", [&] { return UnRegisterServer(app); }},
            {"RegisterCommResource", [&] { return RegisterCommResource(app, name_); }},
            {"EditCommResource", [&] { return EditCommResource(app, name_); }},
            {"UnRegisterCommResource", [&] { return UnRegisterCommResource(app, "COM1"); }},
            {"RegisterDevice", [&] { return RegisterDevice(app, name_); }},
            {"EditDevice", [&] { return EditDevice(app, name_); }},
            {"UnRegisterDevice", [&] { return UnRegisterDevice(app, "PLC1"); }},
            {"RegisterItem", [&] { return RegisterItem(app, name_, item_, nullptr); }},
            {"EditItem", [&] { return EditItem(app, name_, item_, nullptr); }},
            {"UnRegisterItem", [&] { return UnRegisterItem(app, "PLC1", "Tank"); }},
            {"DuplicateItem", [&] { return DuplicateItem(app, "PLC1", "Tank", 0); }},
            {"GetCommResourceList", [&] { return GetCommResourceList(app, &rows_.get()); }},
            {"GetDeviceList", [&] { return GetDeviceList(app, &rows_.get()); }},
            {"GetItemList", [&] { return GetItemList(app, "PLC1", &rows_.get()); }},
        };
    }

    // Both buffers hold a proper name, so the Edit calls cannot fail for lack of one and the
    // connection check is what gets tested.
    char name_[kConfigNameBufferSize] = "PLC1";
    char item_[kConfigNameBufferSize] = "Tank";
    ComVariant rows_;
};

// Goes through the full cycle of not connected, connected and disconnected. The part in the middle
// shows that the 1 answers come from the missing connection and not from the arguments.
TEST_F(CallingOrderTest, EveryRecordOperationAnswersNotConnectedBeforeRegisterAndAfterUninitialize) {
    bool dialogRan = false;
    // Answers 0 as after OK, so an operation that reached the dialog unconnected would not return
    // 1 and would also set the flag.
    dialog_ = [&](CConfigLibApp&, RecordDialogRequest&) {
        dialogRan = true;
        return DWORD{0};
    };
    for (auto& [name, call] : GatedOperations()) EXPECT_EQ(call(), 1u) << name << " before RegisterServer";

    Connect();
    AddDevice("Rudlow", "PLC1");
    ComVariant devices;
    EXPECT_EQ(GetDeviceList(*app_, &devices.get()), 0u);
    EXPECT_EQ(Names(devices.get()), std::vector<std::string>{"PLC1"});
    // The same call with the same arguments is in the gated list, where it has to answer 1;
    // getting 5 here shows that the connection is checked before the count.
    EXPECT_EQ(DuplicateItem(*app_, "PLC1", "Tank", 0), 5u) << "a count of 0 is refused once connected";

    EXPECT_EQ(Uninitialize(*app_), 0u);
    EXPECT_EQ(Uninitialize(*app_), 0u) << "Uninitialize answers 0 when not connected too";
    for (auto& [name, call] : GatedOperations()) EXPECT_EQ(call(), 1u) << name << " after Uninitialize";
    EXPECT_FALSE(dialogRan) << "no dialog opens for a library that is not connected";
}

// These are the global entry points, which take no library object, and the test does not call
// Connect first.
TEST_F(CallingOrderTest, UnsupportedOperationsAndTheProcedureMaskNeedNoConnection) {
    EXPECT_EQ(::EditServer(), 2u);
    EXPECT_EQ(::DuplicateCommResource("COM1"), 2u);
    EXPECT_EQ(::DuplicateDevice(nullptr), 2u);
    DWORD mask = 0;
    EXPECT_EQ(::GetSupportedProcedures(&mask), 0u);
    EXPECT_EQ(mask, 0x5FFBCu);
}

// Covers both ways to have no database, no path at all and a path to a file that is not there. The
// list call at the end confirms that the failed attempts left the connection check closed.
TEST_F(CallingOrderTest, AFailedConnectLeavesTheLibraryNotConnected) {
    EXPECT_EQ(RegisterServer(*app_, nullptr), 32800u);
    EXPECT_EQ(RegisterServer(*app_, dir_.File("missing.db").c_str()), 32800u);
    EXPECT_FALSE(app_->IsConnected());
    EXPECT_EQ(GetDeviceList(*app_, &rows_.get()), 1u);
}

// Moves from the first database to the second and back, with a differently named device in each,
// so that the list shows which file is in use.
TEST_F(CallingOrderTest, RegisterServerWithAnotherDatabaseReconnectsToIt) {
    Connect();
    AddDevice("Rudlow", "InFirst");
    ASSERT_EQ(Uninitialize(*app_), 0u);
    const std::string second = moxl::CreateActiveDatabase(dir_.File("second.db"));

    Connect();
    // Still connected here, so RegisterServer itself has to notice the other path, disconnect and
    // connect again.
    ASSERT_EQ(RegisterServer(*app_, second.c_str()), 0u);
    AddDevice("Rudlow", "InSecond");
    ASSERT_EQ(GetDeviceList(*app_, &rows_.get()), 0u);
    // InFirst must be absent: seeing both names would mean that the old connection was still being
    // read.
    EXPECT_EQ(Names(rows_.get()), std::vector<std::string>{"InSecond"});
    EXPECT_EQ(FileProbe(second).Column("SELECT \"server name\" FROM servers"), std::vector<std::string>{"Rudlow"})
        << "the server row is written into the database now named";

    // Coming back finds the first device again, so switching away did not lose what had been
    // written there.
    ASSERT_EQ(RegisterServer(*app_, path_.c_str()), 0u);
    ASSERT_EQ(GetDeviceList(*app_, &rows_.get()), 0u);
    EXPECT_EQ(Names(rows_.get()), std::vector<std::string>{"InFirst"});
}

// Two library objects use one database file and disconnect in turn, first the second library and
// then the first. After each step the one that remains must still be able to list its devices.
TEST_F(CallingOrderTest, OneLibraryDisconnectingLeavesTheOtherConnectedToTheSameDatabase) {
    CConfigLibApp other(TestIdentity("Other"), nullptr);
    Connect();
    ASSERT_EQ(RegisterServer(other, path_.c_str()), 0u);
    // Same path while connected, so RegisterServer skips the connect and only writes the server
    // row again. The single Uninitialize below must then be enough for this library.
    ASSERT_EQ(RegisterServer(other, path_.c_str()), 0u) << "registering again while connected keeps the connection";

    EXPECT_EQ(Uninitialize(other), 0u);
    AddDevice("Rudlow", "PLC1");
    ASSERT_EQ(GetDeviceList(*app_, &rows_.get()), 0u);
    EXPECT_EQ(Names(rows_.get()), std::vector<std::string>{"PLC1"});

    // The same check with the roles swapped: the library that connected first now leaves first.
    ASSERT_EQ(RegisterServer(other, path_.c_str()), 0u);
    EXPECT_EQ(Uninitialize(*app_), 0u);
    ComVariant others;
    // Only the result code matters here, since no device was added for this server.
    EXPECT_EQ(GetDeviceList(other, &others.get()), 0u);
    EXPECT_EQ(Uninitialize(other), 0u);
}

}  // namespace
}  // namespace qy::cfg::testing
