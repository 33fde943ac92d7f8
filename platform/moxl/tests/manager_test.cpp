// The manager: opening only existing files, opens counted so that two users in one process never close
// the file under each other, and transactions as another connection to the file sees them.
#include <filesystem>

#include <gtest/gtest.h>

#include "moxl_fixture.h"
#include "platform/moxl/moxl_error.h"

namespace qy::moxl::testing {
namespace {

// Same values as select and the category member of kServers in the fixture; a DISPID has meaning
// only together with the interface it is sent to.
constexpr DISPID kServerSelect = 0x68030000;
constexpr DISPID kServerCategory = 0x68030004;

class ManagerTest : public MoxlTest {
protected:
    // Opens a new connection on each call, so it reports what is committed in the file and not
    // what the library holds in an open transaction.
    std::vector<std::string> ServerNames() { return FileProbe(path_).Column("SELECT \"server name\" FROM servers"); }
    // The row object is a temporary: the row outlives it, and the write goes to whichever database
    // is open, not to one the object chose.
    void AddServer(const std::string& name) { Select(Bind(kServersProgId), kServerSelect, true, {name}); }
    bool Close(const DispatchDriver& manager) { return manager.InvokeMethod<bool>(manager_dispid::kCloseDatabase); }
};

TEST_F(ManagerTest, OpenRefusesAMissingFileAndCreatesNothing) {
    const std::string missing = dir_.File("missing.db");
    DispatchDriver other = Bind(kManagerProgId);
    VARIANT_BOOL ok = VARIANT_FALSE;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_BOOL;
    byRef.pboolVal = &ok;
    // With config.db still open, the second open would fail with kOtherDatabaseOpen instead;
    // closing first leaves the missing file as the only cause.
    ASSERT_TRUE(Close(manager_));
    EXPECT_EQ(FailureOf([&] { other.InvokeMethod(manager_dispid::kOpenDatabase, missing, byRef); }), kCannotOpen);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // A failed open is not counted, so this manager has nothing to close.
    EXPECT_FALSE(Close(other));
}

TEST_F(ManagerTest, EachUserClosesOnlyItsOwnOpen) {
    DispatchDriver second = Bind(kManagerProgId);
    OpenDatabase(second, path_);
    // The file now has three opens: one by manager_, two by second. Each successful Close takes
    // one away, and the row object bound below adds none.
    OpenDatabase(second, path_);
    DispatchDriver servers = Bind(kServersProgId);

    EXPECT_TRUE(Close(manager_));
    EXPECT_FALSE(Close(manager_)) << "a manager without an open of its own must not close the file";
    AddServer("Rudlow");
    EXPECT_TRUE(Close(second));
    // One open is left here, which is enough for a row object to go on working.
    Select(servers, kServerSelect, false, {"Rudlow"});
    EXPECT_TRUE(Close(second));
    EXPECT_FALSE(Close(second));
    EXPECT_EQ(FailureOf([&] { Select(servers, kServerSelect, false, {"Rudlow"}); }), kNoDatabase);
}

TEST_F(ManagerTest, AnotherFileWaitsUntilTheOpenOneIsClosed) {
    const std::string other = dir_.File("other.db");
    CreateActiveDatabase(other);
    DispatchDriver second = Bind(kManagerProgId);
    EXPECT_EQ(FailureOf([&] { OpenDatabase(second, other); }), kOtherDatabaseOpen);
    ASSERT_TRUE(Close(manager_));
    OpenDatabase(second, other);
    AddServer("Velbrin");
    // path_ is still config.db, so an empty list shows that the row did not go to the file opened
    // earlier.
    EXPECT_TRUE(ServerNames().empty());
    EXPECT_TRUE(Close(second));
}

TEST_F(ManagerTest, AnotherConnectionSeesCommittedWritesOnly) {
    using namespace manager_dispid;
    manager_.InvokeMethod(kBeginTrans);
    AddServer("Rolled back");
    EXPECT_TRUE(ServerNames().empty());
    manager_.InvokeMethod(kRollback);
    EXPECT_TRUE(ServerNames().empty());

    manager_.InvokeMethod(kBeginTrans);
    AddServer("Outer");
    manager_.InvokeMethod(kBeginTrans);
    AddServer("Inner");
    // Undoes only the inner level: Inner is dropped, while Outer stays pending until the commit
    // below ends the outer level.
    manager_.InvokeMethod(kRollback);
    EXPECT_TRUE(ServerNames().empty());
    manager_.InvokeMethod(kCommitTrans);
    EXPECT_EQ(ServerNames(), std::vector<std::string>{"Outer"});

    EXPECT_EQ(FailureOf([&] { manager_.InvokeMethod(kCommitTrans); }), kNoTransaction);
    EXPECT_EQ(FailureOf([&] { manager_.InvokeMethod(kRollback); }), kNoTransaction);
}

TEST_F(ManagerTest, ARowCreatedInARolledBackTransactionIsGoneForItsSelection) {
    using namespace manager_dispid;
    DispatchDriver servers = Bind(kServersProgId);
    manager_.InvokeMethod(kBeginTrans);
    Select(servers, kServerSelect, true, {"Rudlow"});
    servers.SetProperty(kServerCategory, std::string("VEXA"));
    manager_.InvokeMethod(kRollback);
    // The object still remembers the key Rudlow, so the failure is kRowNotFound and not
    // kNoRowSelected.
    EXPECT_EQ(FailureOf([&] { servers.GetProperty<std::string>(kServerCategory); }), kRowNotFound);
}

}  // namespace
}  // namespace qy::moxl::testing
