// The module registry's routines, the journal of pending registry changes and its mirror rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "installer/zanfell/pending_journal.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/sw_modules.h"
#include "tests/msipackage/test_package.h"
#include "platform/msi/installation.h"

using namespace zanfell;
using qy::msitest::TestPackage;

namespace {

const std::string kModule = "QYShared.0F1E2D3C_4B5A_4968_8776_A5B4C3D2E1F0";
const std::string kProduct = "{11111111-2222-4333-8444-555555555555}";

// The process id keeps test programs that run at the same time from sharing a file.
std::string TempPath(const char* name) {
    return std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_" + name;
}

// Each test begins with a registry in memory, so nothing from the machine or from another test can
// change the statuses.
struct RegistryRoutinesTest : ::testing::Test {
    void SetUp() override { qy::UseInMemoryRegistry(); }
};

// The statuses separate a key that cannot be opened from a value that cannot be read or written.
// Deleting something that is already gone counts as success, except that deleting a value needs
// its key to exist.
TEST_F(RegistryRoutinesTest, AnswersTheirStatusForEachCase) {
    RegWriteString(HKEY_LOCAL_MACHINE, "Software\\T\\A", "Text", "hello");
    RegWriteDWORD(HKEY_LOCAL_MACHINE, "Software\\T\\A", "Number", 42);
    struct Case {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    std::string text = "unchanged";
    DWORD number = 7;
    // The calls run in this order and share text and number. The first fills text with hello, and
    // the failing reads after it must leave that alone. The doubled backslash in the last case
    // makes a key path with an empty part, which is refused as a key failure.
    const Case cases[] = {
        {"string read", [&] { return RegReadString(HKEY_LOCAL_MACHINE, "Software\\T\\A", "Text", text); }, kRegOk},
        {"string from a missing key", [&] { return RegReadString(HKEY_LOCAL_MACHINE, "Software\\T\\B", "Text", text); },
         kRegKeyFailed},
        {"missing string", [&] { return RegReadString(HKEY_LOCAL_MACHINE, "Software\\T\\A", "None", text); },
         kRegValueFailed},
        {"missing number", [&] { return RegReadDWORD(HKEY_LOCAL_MACHINE, "Software\\T\\A", "None", number); },
         kRegValueFailed},
        {"delete a missing value", [&] { return RegDeleteValueOf(HKEY_LOCAL_MACHINE, "Software\\T\\A", "None"); }, kRegOk},
        {"delete in a missing key", [&] { return RegDeleteValueOf(HKEY_LOCAL_MACHINE, "Software\\T\\B", "x"); },
         kRegKeyFailed},
        {"tree that does not exist", [&] { return RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\T\\B"); }, kRegOk},
        {"tree of an empty key text", [&] { return RegDeleteKeyTree(HKEY_LOCAL_MACHINE, ""); }, kRegOk},
        {"write under a bad path", [&] { return RegWriteString(HKEY_LOCAL_MACHINE, "Software\\\\T", "v", "x"); },
         kRegKeyFailed},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(number, 7u) << "a failed number read leaves the output untouched";
    // This read also shows that the tree deletion with an empty key text removed nothing, since
    // the key written at the start still holds 42.
    EXPECT_EQ(RegReadDWORD(HKEY_LOCAL_MACHINE, "Software\\T\\A", "Number", number), kRegOk);
    EXPECT_EQ(number, 42u);
}

// The Windows call that deletes a key refuses one that still has subkeys, so a tree has to go from
// the leaves upwards. The branches differ in depth, and the parent Software\T must survive.
TEST_F(RegistryRoutinesTest, TreeDeletionRemovesEveryLevelAndTheKey) {
    for (const char* key : {"Software\\T\\M\\Products\\{A}\\Features\\F1", "Software\\T\\M\\Products\\{A}\\Features\\F2",
                            "Software\\T\\M\\Products\\{B}"})
        RegWriteString(HKEY_LOCAL_MACHINE, key, "v", "1");
    EXPECT_EQ(RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\T\\M"), kRegOk);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\T\\M"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\T"));
}

TEST_F(RegistryRoutinesTest, LongTextsAndPathNamedValuesReadWhole) {
    // 5000 characters are more than a small fixed buffer would hold, so a read that does not ask
    // for the size would cut the text or fail.
    const std::string longText(5000, 'p');
    // Backslashes are allowed in a value name and separate levels only in a key path. Code that
    // joins key and name into one path would split this name into keys.
    const std::string pathName = "C:\\Windows\\System32\\qyrte\\qyrte.tlb";
    RegWriteString(HKEY_LOCAL_MACHINE, "Software\\T", "Long", longText);
    RegWriteDWORD(HKEY_LOCAL_MACHINE, "Software\\T", pathName, 3);
    std::string read;
    DWORD count = 0;
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\T", "Long", read), kRegOk);
    EXPECT_EQ(read, longText);
    EXPECT_EQ(RegReadDWORD(HKEY_LOCAL_MACHINE, "Software\\T", pathName, count), kRegOk);
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\T\\C:")) << "a value name is never a key path";
}

// Binary data has to come back with the same bytes, length and type, and the length argument works
// in both directions.
TEST_F(RegistryRoutinesTest, BinaryValuesKeepEveryByte) {
    BYTE data[16];
    // The bytes run from 0xF0 to 0xFF, all above the ASCII range, so a detour through text or
    // signed characters would show.
    for (int i = 0; i < 16; ++i) data[i] = static_cast<BYTE>(0xF0 + i);
    EXPECT_EQ(ZRQ_RegSetBinary(HKEY_LOCAL_MACHINE, "Software\\T\\Bin", "Blob", data, 16), kRegOk);
    BYTE back[16] = {};
    // The size goes in as the room in the buffer and comes back as the number of bytes stored.
    DWORD size = 16;
    EXPECT_EQ(ZRQ_RegGetBinary(HKEY_LOCAL_MACHINE, "Software\\T\\Bin", "Blob", back, &size), kRegOk);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::memcmp(back, data, 16), 0);
    DWORD type = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\T\\Bin", 0, KEY_READ, &key), ERROR_SUCCESS);
    // With no data buffer the call reports just the type, which the routine under test does not
    // return.
    RegQueryValueEx(key, "Blob", nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(type, REG_BINARY);

    // Eight bytes of room for sixteen stored must fail as a whole, not hand back the first half.
    size = 8;
    EXPECT_EQ(ZRQ_RegGetBinary(HKEY_LOCAL_MACHINE, "Software\\T\\Bin", "Blob", back, &size), kRegValueFailed)
        << "a buffer too small is a failed read";
    EXPECT_EQ(ZRQ_RegGetBinary(HKEY_LOCAL_MACHINE, "Software\\T\\None", "Blob", back, &size), kRegKeyFailed);
    // A null pointer with a length of 4 is refused before it could be read, and it is reported as
    // a value failure because the key itself is fine.
    EXPECT_EQ(ZRQ_RegSetBinary(HKEY_LOCAL_MACHINE, "Software\\T\\Bin", "Null", nullptr, 4), kRegValueFailed);
}

// One installation of a small package, with a module object whose recorded action state the test chooses.
struct JournalTest : ::testing::Test {
    void SetUp() override {
        qy::UseInMemoryRegistry();
        // The serial is static and outlives each test. Unless it is set back, the row ids would
        // depend on which tests ran before, and the expected .0 would not hold.
        CQYSWModules::tempRegSerial = 0;
        package = TempPath("journal.qypkg");
        TestPackage::Product(package, kProduct, "Alpha", kModule, "1.0.0.0.0");
    }
    // The module was built on the installation handle, so it goes first, then the handle, then the
    // package file.
    void TearDown() override {
        module.reset();
        qy::msi::CloseInstallation(install);
        unlink(package.c_str());
    }
    // Opens the package as it is at this moment, so rows a test adds must be in place before the
    // call. INSTALLSTATE_LOCAL plays a module being installed and INSTALLSTATE_ABSENT one being
    // removed. The function returns void because ASSERT_NE needs that.
    void Open(INSTALLSTATE actionState) {
        qy::msi::SessionOptions options;
        options.package = package;
        install = qy::msi::OpenInstallation(options);
        ASSERT_NE(install, 0u);
        module = std::make_unique<CQYSWModules>(install, kProduct.c_str(), kModule.c_str(), "ModKey", "{KEY}");
        module->recordedComponent = "ModKey";
        module->recordedActionState = actionState;
    }
    // Reads the tables through the open installation and not from the file, so the rows mirrored
    // during the session are seen. Record fields count from 1, and an empty field shows as two
    // bars side by side.
    std::vector<std::string> Rows(const std::string& table) {
        std::vector<std::string> rows;
        for (const auto& r : qy::msi::InstallationSession(install)->database()->Rows(table)) {
            std::string line;
            for (unsigned f = 1; f <= r.count(); ++f) line += (f > 1 ? "|" : "") + r.Text(f);
            rows.push_back(line);
        }
        return rows;
    }
    // The status is dropped, so a missing row and an empty value both come back as an empty text.
    // The tests therefore compare with values that are not empty.
    std::string Journal(const std::string& key, const char* value) {
        std::string text;
        RegReadString(HKEY_LOCAL_MACHINE, key, value, text);
        return text;
    }
    std::string package;
    MSIHANDLE install = 0;
    std::unique_ptr<CQYSWModules> module;
};

// One deferred change is written twice under the same id: in the journal in the registry, and as a
// row of the installation's Registry table.
TEST_F(JournalTest, ADeferredNumberIsOneJournalRowAndOneRegistryRow) {
    Open(INSTALLSTATE_LOCAL);
    EXPECT_EQ(module->DeferredRegSetDWORD(HKEY_LOCAL_MACHINE, "Software\\X", "Count", 5), 0u);
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.0", "Key"), "Software\\X");
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.0", "ValueName"), "Count");
    // The journal keeps the number in the form the Registry table uses for a DWORD, where #5 means
    // the number 5 and a plain 5 would be text.
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.0", "Value"), "#5");
    // The fields are id, root, key, name, value and component. Root 2 is HKEY_LOCAL_MACHINE in the
    // installer's tables.
    EXPECT_EQ(Rows("Registry"), std::vector<std::string>{"qyumdefreg1311.0|2|Software\\X|Count|#5|ModKey"});
}

// Adds and deletes draw from one serial, so an id belongs to one change across both parts of the
// journal: the add takes .0 and the delete .1.
TEST_F(JournalTest, RowIdsFollowEachOtherAndNeverOverwriteAnEarlierLoadsRows) {
    Open(INSTALLSTATE_LOCAL);
    module->DeferredRegSetString(HKEY_LOCAL_MACHINE, "Software\\X", "a", "first");
    module->DeferredRegDel(HKEY_LOCAL_MACHINE, "Software\\X", "b");
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.0", "Value"), "first");
    EXPECT_EQ(Journal(kPendingDeleteKey + "qyumdefreg1311.1", "ValueName"), "b");

    // The serial starts over while the journal still holds two rows. The next change must get .2,
    // and the serial then stands at 3.
    CQYSWModules::tempRegSerial = 0;  // the library loaded again
    module->DeferredRegSetString(HKEY_LOCAL_MACHINE, "Software\\Y", "c", "second");
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.0", "Value"), "first") << "a pending row was overwritten";
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.2", "Value"), "second");
    EXPECT_EQ(CQYSWModules::tempRegSerial, 3);
}

// The installer handles the two tables at different times. RemoveRegistry rows act when their
// component is installed, and a Registry row named - has its key removed when the component is
// uninstalled. A delete in the wrong table would have no effect.
TEST_F(JournalTest, DeletesMirrorIntoTheTableThatFitsTheModulesAction) {
    struct Case {
        const char* name;
        INSTALLSTATE actionState;
        const char* table;
        std::string row;
    };
    // RemoveRegistry has no value column, so its row has five fields. The Registry row has six,
    // and its empty value gives the two bars before ModKey.
    const Case cases[] = {
        {"installing: removed by the installer", INSTALLSTATE_LOCAL, "RemoveRegistry",
         "qyumdefreg1311.0|2|Software\\X|-|ModKey"},
        {"removing: goes with the component", INSTALLSTATE_ABSENT, "Registry", "qyumdefreg1311.0|2|Software\\X|-||ModKey"},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once, but each case needs its own. A fresh registry,
        // serial and package let both cases expect the id that ends in .0.
        SetUp();
        Open(c.actionState);
        EXPECT_EQ(module->DeferredRegDel(HKEY_LOCAL_MACHINE, "Software\\X", "-"), 0u) << c.name;
        EXPECT_EQ(Rows(c.table), std::vector<std::string>{c.row}) << c.name;
        TearDown();
    }
}

TEST_F(JournalTest, AClashingTemporaryRowIsReportedAndTheJournalRowStays) {
    // The id is already taken in the package's table but not in the journal, so the change gets it
    // and the row cannot be added.
    TestPackage::Existing(package).Row("Registry", {"qyumdefreg1311.0", 2, "Software\\Old", "v", "x", "App"});
    Open(INSTALLSTATE_LOCAL);
    EXPECT_EQ(module->DeferredRegSetString(HKEY_LOCAL_MACHINE, "Software\\X", "v", "y"), ERROR_FUNCTION_FAILED);
    // The failure is returned to the caller, yet the journal row written for the change is not
    // taken back.
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.0", "Value"), "y");
}

// While a component is being removed, the installer deletes what its Registry rows name and does
// not write it. A mirror row would therefore undo the set, so the value is written directly and
// the table stays empty.
TEST_F(JournalTest, ASetWhileTheModuleIsRemovedIsInPlaceAtOnce) {
    Open(INSTALLSTATE_ABSENT);
    module->DeferredRegSetString(HKEY_LOCAL_MACHINE, "Software\\X", "Parent", "Main");
    module->DeferredRegSetDWORD(HKEY_LOCAL_MACHINE, "Software\\X", "Count", 7);
    std::string parent;
    DWORD count = 0;
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\X", "Parent", parent), kRegOk);
    EXPECT_EQ(parent, "Main");
    EXPECT_EQ(RegReadDWORD(HKEY_LOCAL_MACHINE, "Software\\X", "Count", count), kRegOk);
    EXPECT_EQ(count, 7u);
    // The change is still journalled, and the number keeps its # form there although the registry
    // itself holds a real DWORD.
    EXPECT_EQ(Journal(kPendingAddKey + "qyumdefreg1311.1", "Value"), "#7");
    EXPECT_TRUE(Rows("Registry").empty());
}

// A row id is free only if the journal does not hold it. The delete row takes .0 beforehand, so
// the first id handed out is .1.
TEST(JournalRowIds, TheHangingCleanUpCountsOnItsOwnAndSkipsUsedIds) {
    qy::UseInMemoryRegistry();
    int counter = 0;
    JournalDelete("qyumdefreg1369.0", "Software\\Old", "-");
    EXPECT_EQ(TakeRowId(counter, kHangingRowPrefix), "qyumdefreg1369.1");
    // The first id was never written as a row, and still the next one differs, because taking an
    // id already moves the counter on.
    EXPECT_EQ(TakeRowId(counter, kHangingRowPrefix), "qyumdefreg1369.2");
    // A different prefix has ids of its own, so this one starts at .0 despite the rows of the
    // other.
    int other = 0;
    EXPECT_EQ(TakeRowId(other, kDeferredRowPrefix), "qyumdefreg1311.0");
}

// A load does not walk the rows to find a free id: it starts at the number the journal keeps after its last.
TEST(JournalRowIds, ALoadStartsAfterTheJournalsLastId) {
    qy::UseInMemoryRegistry();
    int counter = 0;
    // Taking an id also records the next number in the registry. That is why the count can go on
    // at .2 below although no row was written and the counter went back to 0.
    EXPECT_EQ(TakeRowId(counter, kDeferredRowPrefix), "qyumdefreg1311.0");
    EXPECT_EQ(TakeRowId(counter, kDeferredRowPrefix), "qyumdefreg1311.1");
    counter = 0;  // the library loaded again, the rows of the earlier load gone
    EXPECT_EQ(TakeRowId(counter, kDeferredRowPrefix), "qyumdefreg1311.2");
    // The number is a DWORD under the pending key, named by the prefix, and it is the next id to
    // give out: 5000 yields .5000 and leaves the counter at 5001.
    RegWriteDWORD(HKEY_LOCAL_MACHINE, kPendingKey, std::string(kDeferredRowPrefix), 5000);
    counter = 0;
    EXPECT_EQ(TakeRowId(counter, kDeferredRowPrefix), "qyumdefreg1311.5000");
    EXPECT_EQ(counter, 5001);
    int hanging = 0;
    EXPECT_EQ(TakeRowId(hanging, kHangingRowPrefix), "qyumdefreg1369.0") << "each prefix keeps its own number";
}

struct JournalRestore : ::testing::Test {
    void SetUp() override {
        qy::UseInMemoryRegistry();
        // The list of rows belongs to the process, not to the registry. Clearing the registry
        // alone would leave names in it from an earlier test, and the counts would be off.
        Rows().clear();
        RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, "Usage", "Owner");
        RegWriteString(HKEY_LOCAL_MACHINE, kProductKey + "\\Features\\Shared", "Parent", "Main");
        RegWriteDWORD(HKEY_LOCAL_MACHINE, kProductKey + "\\Features\\Shared", "Count", 5);
        // Writing a value and deleting it again leaves a key with no values. Such a key is lost if
        // only values are saved, so the restore has to record keys as well.
        RegWriteString(HKEY_LOCAL_MACHINE, kProductKey + "\\Features\\Empty\\Leaf", "x", "1");
        RegDeleteValueOf(HKEY_LOCAL_MACHINE, kProductKey + "\\Features\\Empty\\Leaf", "x");
    }
    // The changes an upgrade makes at once to another product's registration.
    void ChangeAtOnce() {
        // Usage goes from Owner to User to Provider. A restore has to end at Owner, so the value
        // saved by the second write must not be the last one put back.
        EXPECT_EQ(WriteAtOnce(kProductKey, StringValue("Usage", "User")), kRegOk);
        EXPECT_EQ(WriteAtOnce(kProductKey, StringValue("LaunchedByUpgrade", "True")), kRegOk);
        EXPECT_EQ(WriteAtOnce(kProductKey, StringValue("Usage", "Provider")), kRegOk);
        // The name - stands for the whole key, so this takes away Features with both of its
        // subkeys.
        EXPECT_EQ(DeleteAtOnce(kProductKey + "\\Features", "-"), kRegOk);
        EXPECT_EQ(Text("Usage"), "Provider");
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey + "\\Features"));
    }
    // The marker keeps a missing value apart from one that is present but empty.
    static std::string Text(const char* name, const std::string& key = kProductKey) {
        std::string text;
        return RegReadString(HKEY_LOCAL_MACHINE, key, name, text) == kRegOk ? text : "<none>";
    }
    // A missing Restore key counts as 0, so the check holds whether the emptied key stays or goes.
    static std::size_t RestoreRows() {
        return SubkeyNames(HKEY_LOCAL_MACHINE, kPendingKey + "\\Restore").value_or(std::vector<std::string>{}).size();
    }
    static inline const std::string kProductKey = ProductKey(kModule, kProduct);
};

// After a rollback the registration must look as it did before the changes: old values back, new
// ones gone, deleted keys rebuilt, and no restore rows left behind.
TEST_F(JournalRestore, ARollbackPutsBackEveryValueAndKeyReplaced) {
    ChangeAtOnce();
    const std::vector<std::string> rows = SplitRows(JoinRows(Rows()));  // as the rollback action gets them
    // The list travels as one text, so joining and splitting must return the same rows in the same
    // order.
    EXPECT_EQ(rows, Rows());
    EXPECT_EQ(RollBackRows(rows), rows.size());
    EXPECT_EQ(Text("Usage"), "Owner");
    EXPECT_EQ(Text("LaunchedByUpgrade"), "<none>") << "a value that did not exist is removed again";
    EXPECT_EQ(Text("Parent", kProductKey + "\\Features\\Shared"), "Main");
    // The typed read shows that the number comes back as a DWORD with the same bytes and not as
    // text that merely looks like 5.
    const auto count = RegReadTyped(HKEY_LOCAL_MACHINE, kProductKey + "\\Features\\Shared", "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(count->data, DwordValue("Count", 5).data);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey + "\\Features\\Empty\\Leaf")) << "a key without values";
    EXPECT_EQ(RestoreRows(), 0u);
}

// A commit drops the saved state and leaves the registry as changed. It works from a list that it
// is handed, so names that do not fit a journal row must be passed over.
TEST_F(JournalRestore, ACommitKeepsTheChangesAndClearsOnlyTheListedRows) {
    ChangeAtOnce();
    JournalAdd("qyumdefreg1311.0", "Software\\X", "v", "1");
    // The last argument marks a row that has to outlive the installation. Such a row is not
    // entered in the list, and so the commit leaves it alone.
    JournalDelete("qyumdefreg1369.0", "Software\\X", "-", true);  // pending after the installation
    RegWriteString(HKEY_LOCAL_MACHINE, kPendingKey + "\\Other\\x", "Key", "kept");
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Delete\\qyumdefreg1369.0"), 0);
    // Each name breaks the form of group and id in its own way: a foreign group, one level too
    // many, an empty id, and a group with no id. Deleting by the last two could otherwise take
    // away a whole group.
    rows.insert(rows.end(), {"Other\\x", "Add\\qyumdefreg1311.0\\Key", "Add\\", "Restore"});  // not journal rows
    // The extra names went into a copy, so the list itself still holds the real rows alone, and
    // the count returned must match it.
    EXPECT_EQ(ClearRows(rows), Rows().size());
    EXPECT_EQ(Text("Usage"), "Provider");
    EXPECT_EQ(RestoreRows(), 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPendingAddKey + "qyumdefreg1311.0"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kPendingDeleteKey + "qyumdefreg1369.0"));
    // The foreign key under the pending key is still there although its name was in the list
    // handed over.
    EXPECT_EQ(Text("Key", kPendingKey + "\\Other\\x"), "kept");
}

}  // namespace
