// The installer stand-in: its query language, records and whole-value reads, temporary rows, deferred mode,
// feature and component states, and what completing an installation leaves on the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/msi/installation.h"
#include "platform/win32/registry.h"
#include "tests/msipackage/test_package.h"

using qy::msitest::TestPackage;

namespace {

// The module id put into the package; the query cases expect it back from the ModuleID column.
const std::string kModule = "QYShared.0F1E2D3C_4B5A_4968_8776_A5B4C3D2E1F0";
const std::string kProduct = "{11111111-2222-4333-8444-555555555555}";

// Gives each test its own package file and keeps every installation it opens for closing at the
// end. The process id in the file name keeps test processes that run side by side apart.
struct InstallationTest : ::testing::Test {
    void SetUp() override {
        // Complete writes registry rows, so the tests run against a registry in memory.
        qy::UseInMemoryRegistry();
        package = std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_installation.qypkg";
        TestPackage p = TestPackage::Product(package, kProduct, "Alpha", kModule, "1.2.0.0.0");
        // The apostrophe tests values bound as parameters. Level 0 keeps this feature out of the
        // default installation and out of the query for Level = 1.
        p.Row("Feature", {"O'Brien", nullptr, "Quoted", nullptr, 1, 0, nullptr, 0});
        // Longer than the 260 character buffer that the length test reads into.
        p.Row("Property", {"Long", std::string(300, 'L')});
        // Stored as the number 5, while the next row, without a "#", is stored as text.
        p.Row("Registry", {"reg1", 2, "Software\\Alpha", "Count", "#5", "App"});
        p.Row("Registry", {"reg2", 2, "Software\\Alpha", "Path", "C:\\Alpha\\", "App"});
        // The name "-" stands for the whole key with everything below it, cleared when App is
        // installed.
        p.Row("RemoveRegistry", {"rem1", 2, "Software\\Stale", "-", "App"});
        p.Row("ListView", {"CONFIRMATION_INSTALL", 1, "1", "one", nullptr});
    }
    void TearDown() override {
        // Installations are closed one by one because MsiCloseAllHandles leaves them open, as the
        // deferred test checks.
        for (MSIHANDLE h : opened) qy::msi::CloseInstallation(h);
        MsiCloseAllHandles();
        unlink(package.c_str());
    }
    MSIHANDLE Open(std::map<std::string, std::string> properties = {}, bool deferred = false) {
        qy::msi::SessionOptions options;
        options.package = package;
        options.properties = std::move(properties);
        options.deferred = deferred;
        const MSIHANDLE h = qy::msi::OpenInstallation(options);
        // Recorded at once, so the handle is closed even when the test stops at a failed
        // assertion.
        opened.push_back(h);
        return h;
    }
    // The rows of a query as "a|b" texts, or the failing status as "status N".
    std::vector<std::string> Query(MSIHANDLE install, const std::string& sql, std::vector<std::string> params = {}) {
        const MSIHANDLE db = MsiGetActiveDatabase(install);
        MSIHANDLE view = 0;
        std::vector<std::string> rows;
        UINT rc = MsiDatabaseOpenView(db, sql.c_str(), &view);
        MSIHANDLE values = 0;
        if (rc == ERROR_SUCCESS && !params.empty()) {
            // Parameters are bound as record fields counted from 1. With none, the view is
            // executed with handle 0.
            values = MsiCreateRecord(static_cast<UINT>(params.size()));
            for (std::size_t i = 0; i < params.size(); ++i) MsiRecordSetString(values, static_cast<UINT>(i + 1), params[i].c_str());
        }
        if (rc == ERROR_SUCCESS) rc = MsiViewExecute(view, values);
        MSIHANDLE row = 0;
        // One status runs through opening, executing and fetching, so a failure at any step skips
        // the rest and is reported below.
        while (rc == ERROR_SUCCESS && (rc = MsiViewFetch(view, &row)) == ERROR_SUCCESS) {
            std::string line;
            for (UINT f = 1; f <= MsiRecordGetFieldCount(row); ++f) {
                char text[256];
                // Set again for each field, because the call overwrites it with the length of the
                // text.
                DWORD size = sizeof text;
                MsiRecordGetString(row, f, text, &size);
                line += (f > 1 ? "|" : "") + std::string(text);
            }
            rows.push_back(line);
            MsiCloseHandle(row);
        }
        // Running out of rows is the normal end; any other status becomes the last line of the
        // result.
        if (rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS)) rows.push_back("status " + std::to_string(rc));
        MsiCloseHandle(values);
        MsiCloseHandle(view);
        MsiCloseHandle(db);
        return rows;
    }
    std::string package;
    std::vector<MSIHANDLE> opened;
};

using Rows = std::vector<std::string>;

// Runs accepted and refused queries through the public calls, so both the parser and the name
// checks against the package are covered.
TEST_F(InstallationTest, TheQueryLanguage) {
    const MSIHANDLE install = Open();
    struct Case {
        const char* sql;
        std::vector<std::string> params;
        Rows expected;
    };
    // The first cases cover quoting, lower-case keywords, qualified names and joins. Values with
    // quotes in them are compared as one text, so "x' OR '1'='1" finds no row. Refused queries
    // give the same status whether the form is wrong or a name is unknown: five tables exceed the
    // limit, and an unqualified column that two tables share is ambiguous. The last case leaves
    // its parameter without a value, which fails on execution instead.
    const Case cases[] = {
        {"SELECT `Feature` FROM `Feature` WHERE `Feature_Parent` IS NULL AND Level = 1", {}, {"Main"}},
        {"select Feature from Feature where Feature_Parent is not null", {}, {"Shared"}},
        {"SELECT Feature.Feature FROM Feature WHERE Feature.Feature = 'Shared'", {}, {"Shared"}},
        {"SELECT DISTINCT FeatureComponents.Feature_ FROM QYUpgrade, FeatureComponents WHERE QYUpgrade.ModuleID = ? "
         "AND QYUpgrade.KeyComponent = FeatureComponents.Component_",
         {kModule},
         {"Shared"}},
        {"SELECT FeatureComponents.Feature_, Title, KeyComponent, ModuleID FROM Feature, FeatureComponents, QYUpgrade, "
         "Component WHERE Component_ = Component AND Component = KeyComponent AND Feature.Feature = "
         "FeatureComponents.Feature_",
         {},
         {"Shared|Shared|ModKey|" + kModule}},
        {"SELECT Title FROM Feature WHERE Feature = ?", {"O'Brien"}, {"Quoted"}},
        {"SELECT Title FROM Feature WHERE Feature = ?", {"x' OR '1'='1"}, {}},
        {"SELECT * FROM Feature WHERE Feature = ?", {"Main' --"}, {}},
        {"SELECT * FROM Missing", {}, {"status 1615"}},
        {"SELECT Nope FROM Feature", {}, {"status 1615"}},
        {"SELECT Attributes FROM Feature, Component", {}, {"status 1615"}},
        {"SELECT * FROM Feature, Component, Property, Registry, Upgrade", {}, {"status 1615"}},
        {"SELECT * FROM Feature WHERE Feature = 'Main' OR 1 = 1", {}, {"status 1615"}},
        {"SELECT * FROM Feature; DROP TABLE Feature", {}, {"status 1615"}},
        {"DELETE FROM Feature", {}, {"status 1615"}},
        {"SELECT Feature FROM Feature WHERE Feature = ?", {}, {"status 87"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Query(install, c.sql, c.params), c.expected) << c.sql;
    // Asked after the DROP and DELETE cases, to show that they changed nothing.
    EXPECT_EQ(Query(install, "SELECT Feature FROM Feature WHERE Feature = 'Main'"), Rows{"Main"}) << "the table is intact";
}

// Follows the two-step read that callers use: ask for the length, then read with a buffer that is
// large enough.
TEST_F(InstallationTest, TextsAreReadWholeAfterAskingTheirLength) {
    const MSIHANDLE install = Open();
    char buffer[260];
    DWORD size = sizeof buffer;
    EXPECT_EQ(MsiGetProperty(install, "Long", buffer, &size), static_cast<UINT>(ERROR_MORE_DATA));
    // The reported length is that of the full text without its terminator, not the number of
    // characters copied.
    EXPECT_EQ(size, 300u);
    // 260 characters of buffer leave 259 for the text and one for the terminator.
    EXPECT_EQ(std::string(buffer), std::string(259, 'L')) << "cut to the buffer, terminated";
    // 300 characters plus one for the terminator, so the second read fits exactly.
    std::string whole(size + 1, '\0');
    size = static_cast<DWORD>(whole.size());
    EXPECT_EQ(MsiGetProperty(install, "Long", whole.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    size = 0;
    // With no buffer the call only reports the length, and that counts as success.
    EXPECT_EQ(MsiGetProperty(install, "Long", nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    size = sizeof buffer;
    // An unset property is not an error: it reads as a text of length 0.
    EXPECT_EQ(MsiGetProperty(install, "Unset", buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
}

TEST_F(InstallationTest, RecordsFormatAndLog) {
    const MSIHANDLE install = Open();
    // Three fields besides field 0, which holds the template. Field 3 stays null throughout.
    const MSIHANDLE record = MsiCreateRecord(3);
    MsiRecordSetString(record, 1, "one");
    MsiRecordSetInteger(record, 2, 42);
    EXPECT_EQ(MsiRecordGetInteger(record, 2), 42);
    // The text "one" is not a number, so it reads as the null integer.
    EXPECT_EQ(MsiRecordGetInteger(record, 1), MSI_NULL_INTEGER);
    EXPECT_TRUE(MsiRecordIsNull(record, 3));
    // Field 0 is still null, so the line is built from the numbered fields, without the null third
    // one.
    EXPECT_EQ(MsiProcessMessage(install, INSTALLMESSAGE_INFO, record), 1);
    // The parts give "one", " of ", "Alpha", ": ", "42", " ", then "[" from the escaped bracket.
    // The last "]" has no opening bracket of its own and is copied, which makes "[x]".
    MsiRecordSetString(record, 0, "[1] of [ProductName]: [2] [\\[]x]");
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiRecordClearData(record);
    EXPECT_TRUE(MsiRecordIsNull(record, 1));
    // The record was made with three fields, and setting a fourth is refused rather than growing
    // it.
    EXPECT_EQ(MsiRecordSetString(record, 4, "x"), static_cast<UINT>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(qy::msi::InstallationSession(install)->log(), (Rows{"1: one 2: 42", "one of Alpha: 42 [x]"}));
}

// Rows inserted or deleted through a view change the open installation only, not the package file.
TEST_F(InstallationTest, TemporaryRowsLiveWithTheInstallation) {
    const MSIHANDLE install = Open();
    const MSIHANDLE db = MsiGetActiveDatabase(install);
    MSIHANDLE view = 0;
    ASSERT_EQ(MsiDatabaseOpenView(db, "SELECT UpgradeCode, Attributes, Remove, ActionProperty FROM Upgrade", &view), ERROR_SUCCESS);
    MsiViewExecute(view, 0);
    // The fields follow the order of the view's columns, not the order of the table's own. The
    // fourth one, ActionProperty, stays null.
    const MSIHANDLE row = MsiCreateRecord(4);
    MsiRecordSetString(row, 1, "{CODE}");
    MsiRecordSetInteger(row, 2, 4);
    MsiRecordSetString(row, 3, "A,B, QYUPDMGR=True");
    EXPECT_EQ(MsiViewModify(view, MSIMODIFY_INSERT_TEMPORARY, row), ERROR_SUCCESS);
    // An unknown mode is refused before it can touch the table.
    EXPECT_EQ(MsiViewModify(view, 99, row), static_cast<UINT>(ERROR_INVALID_PARAMETER));
    MSIHANDLE actions = 0;
    MsiDatabaseOpenView(db, "SELECT Action, Type, Source, Target FROM CustomAction", &actions);
    MsiViewExecute(actions, 0);
    // The same record serves here because its fields are matched by position; "{CODE}" becomes the
    // Action, which is the key.
    EXPECT_EQ(MsiViewModify(actions, MSIMODIFY_INSERT_TEMPORARY, row), ERROR_SUCCESS);
    EXPECT_EQ(MsiViewModify(actions, MSIMODIFY_INSERT_TEMPORARY, row), ERROR_FUNCTION_FAILED) << "same key";
    // The columns that the view did not select come out empty, hence the run of bars before the 4.
    EXPECT_EQ(Query(install, "SELECT * FROM Upgrade"), Rows{"{CODE}||||4|A,B, QYUPDMGR=True|"});

    MSIHANDLE list = 0, fetched = 0;
    MsiDatabaseOpenView(db, "SELECT * FROM ListView WHERE Property = 'CONFIRMATION_INSTALL'", &list);
    MsiViewExecute(list, 0);
    // Deleting works on a fetched record, so the test stops here if there is none.
    ASSERT_EQ(MsiViewFetch(list, &fetched), ERROR_SUCCESS);
    EXPECT_EQ(MsiViewModify(list, MSIMODIFY_DELETE, fetched), ERROR_SUCCESS);
    // This record came from MsiCreateRecord, so it has no row in the view that could be deleted.
    EXPECT_EQ(MsiViewModify(list, MSIMODIFY_DELETE, row), ERROR_FUNCTION_FAILED) << "not fetched by this view";
    EXPECT_TRUE(Query(install, "SELECT * FROM ListView").empty());

    // A second installation of the same package sees neither the inserted Upgrade row nor the
    // deletion from ListView.
    const MSIHANDLE again = Open();
    EXPECT_TRUE(Query(again, "SELECT * FROM Upgrade").empty()) << "the package file itself is unchanged";
    EXPECT_EQ(Query(again, "SELECT Text FROM ListView"), Rows{"one"});
}

TEST_F(InstallationTest, DeferredActionsSeeOnlyTheirData) {
    // Opened as deferred from the start, with the action's data passed in as a property.
    const MSIHANDLE install = Open({{"CustomActionData", "C:\\a.dll"}}, true);
    char text[64];
    DWORD size = sizeof text;
    MsiGetProperty(install, "CustomActionData", text, &size);
    EXPECT_EQ(std::string(text), "C:\\a.dll");
    size = sizeof text;
    MsiGetProperty(install, "ProductCode", text, &size);
    EXPECT_EQ(std::string(text), kProduct);
    size = sizeof text;
    MsiGetProperty(install, "ProductName", text, &size);
    // The package does set ProductName, to "Alpha"; deferred mode hides it.
    EXPECT_EQ(std::string(text), "");
    // A deferred session hands out no database, which the action sees as handle 0.
    EXPECT_EQ(MsiGetActiveDatabase(install), 0u);
    EXPECT_TRUE(MsiGetMode(install, MSIRUNMODE_SCHEDULED));
    // The count covers handles that were closed. Only the installation is open here, and it is
    // left alone.
    EXPECT_EQ(MsiCloseAllHandles(), 0u) << "the runner's installation is not the action's to close";
    EXPECT_NE(qy::msi::InstallationSession(install), nullptr);
}

// After the immediate actions, a commit or rollback action runs deferred in its own run mode, with the
// property named after it (as the immediate actions left it) as its CustomActionData.
TEST_F(InstallationTest, CommitAndRollbackActionsGetThePropertyNamedAfterThem) {
    for (const int mode : {MSIRUNMODE_COMMIT, MSIRUNMODE_ROLLBACK}) {
        const MSIHANDLE install = Open();
        // Both properties are set in both rounds, so picking the wrong one would show.
        MsiSetProperty(install, "Commit", "c1;c2");
        MsiSetProperty(install, "Rollback", "r1");
        qy::msi::Session& session = *qy::msi::InstallationSession(install);
        // No script mode is in force until EnterScript is called.
        EXPECT_FALSE(MsiGetMode(install, mode));
        session.EnterScript(mode);
        session.BeginScriptAction(mode == MSIRUNMODE_COMMIT ? "Commit" : "Rollback");
        char text[64];
        DWORD size = sizeof text;
        MsiGetProperty(install, "CustomActionData", text, &size);
        EXPECT_EQ(std::string(text), mode == MSIRUNMODE_COMMIT ? "c1;c2" : "r1");
        size = sizeof text;
        // The property still exists in the session, but a deferred action cannot read it by name.
        MsiGetProperty(install, "Rollback", text, &size);
        EXPECT_EQ(std::string(text), "") << "a deferred action reads only its data";
        EXPECT_TRUE(MsiGetMode(install, mode));
        EXPECT_FALSE(MsiGetMode(install, mode == MSIRUNMODE_COMMIT ? MSIRUNMODE_ROLLBACK : MSIRUNMODE_COMMIT));
        EXPECT_TRUE(MsiGetMode(install, MSIRUNMODE_SCHEDULED));
        EXPECT_EQ(MsiGetActiveDatabase(install), 0u);
        // No property has this name, so the data of the action before it must be gone rather than
        // carried over.
        session.BeginScriptAction("Unset");
        size = sizeof text;
        MsiGetProperty(install, "CustomActionData", text, &size);
        EXPECT_EQ(std::string(text), "");
    }
}

// Installs the product and then removes it, checking after each step the states that the session
// reports and what the machine is left with.
TEST_F(InstallationTest, StatesFollowTheRequestAndCompletingLeavesThemOnTheMachine) {
    INSTALLSTATE installed = 0, action = 0;
    const MSIHANDLE first = Open();
    EXPECT_FALSE(MsiGetMode(first, MSIRUNMODE_MAINTENANCE));
    EXPECT_EQ(MsiGetFeatureState(first, "Shared", &installed, &action), ERROR_SUCCESS);
    // Nothing is installed yet, and a first installation with no feature request takes Shared by
    // its level.
    EXPECT_EQ(std::make_pair(installed, action), std::make_pair(INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL));
    EXPECT_EQ(MsiGetFeatureState(first, "Nope", &installed, &action), ERROR_UNKNOWN_FEATURE);
    EXPECT_EQ(MsiGetComponentState(first, "ModKey", &installed, &action), ERROR_SUCCESS);
    // The component has no request of its own; its action follows from the feature Shared.
    EXPECT_EQ(std::make_pair(installed, action), std::make_pair(INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL));
    // Placed in a subkey, to show that the RemoveRegistry row clears the whole tree and not just
    // values of the key.
    qy::RegSetString(HKEY_LOCAL_MACHINE, "Software\\Stale\\Sub", "v", "x");
    qy::msi::InstallationSession(first)->Complete();

    DWORD count = 0;
    std::string path;
    EXPECT_EQ(qy::RegGetDword(HKEY_LOCAL_MACHINE, "Software\\Alpha", "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "Software\\Alpha", "Path", path), ERROR_SUCCESS);
    EXPECT_EQ(path, "C:\\Alpha\\");
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "Software\\Stale\\Sub", "v", path), ERROR_FILE_NOT_FOUND);
    char name[64];
    DWORD size = sizeof name;
    EXPECT_EQ(MsiGetProductInfo(kProduct.c_str(), "InstalledProductName", name, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "Alpha");
    // A GUID in braces has 38 characters, and the terminator makes 39.
    char client[39];
    EXPECT_EQ(MsiEnumClients("{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}", 0, client), ERROR_SUCCESS);
    EXPECT_EQ(std::string(client), kProduct);
    // Index 1 is past the end, so the product was recorded as a client exactly once.
    EXPECT_EQ(MsiEnumClients("{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}", 1, client), static_cast<UINT>(ERROR_NO_MORE_ITEMS));

    // ALL names every feature. The product is registered by now, so this installation runs as
    // maintenance.
    const MSIHANDLE removal = Open({{"REMOVE", "ALL"}});
    EXPECT_TRUE(MsiGetMode(removal, MSIRUNMODE_MAINTENANCE));
    MsiGetFeatureState(removal, "Shared", &installed, &action);
    EXPECT_EQ(std::make_pair(installed, action), std::make_pair(INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT));
    MsiGetComponentState(removal, "ModKey", &installed, &action);
    EXPECT_EQ(std::make_pair(installed, action), std::make_pair(INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT));
    qy::msi::InstallationSession(removal)->Complete();
    // The Registry rows that were written on installation are taken away when App goes absent.
    EXPECT_EQ(qy::RegGetDword(HKEY_LOCAL_MACHINE, "Software\\Alpha", "Count", count), ERROR_FILE_NOT_FOUND);
    size = sizeof name;
    // No feature is left on, so the product itself is no longer registered.
    EXPECT_EQ(MsiGetProductInfo(kProduct.c_str(), "InstalledProductName", name, &size), ERROR_UNKNOWN_PRODUCT);
}

// A component that another product uses too goes absent for the product that leaves it (the module code
// reads that as the module being removed), while the machine keeps it, with its registry rows, for the other.
TEST_F(InstallationTest, ASharedComponentGoesAbsentForTheProductThatLeavesIt) {
    const std::string kOther = "{22222222-2222-4333-8444-555555555555}";
    const std::string other = package + ".other";
    TestPackage::Product(other, kOther, "Beta", kModule, "1.2.0.0.0");
    // Both packages get the same marker row on the shared component, so it shows whether the
    // component's registry rows survive.
    for (const std::string& path : {package, other})
        TestPackage::Existing(path).Row("Registry", {"regm", 2, "Software\\Shared Module", "Marker", "on", "ModKey"});
    // Alpha goes first and writes the marker. For Beta the component is already present, so Beta
    // only joins as a client.
    qy::msi::InstallationSession(Open())->Complete();
    qy::msi::SessionOptions options;
    options.package = other;
    const MSIHANDLE beta = qy::msi::OpenInstallation(options);
    // The fixture's Open knows only its own package, so this handle is recorded by hand for
    // TearDown.
    opened.push_back(beta);
    qy::msi::InstallationSession(beta)->Complete();

    const MSIHANDLE removal = Open({{"REMOVE", "ALL"}});
    INSTALLSTATE installed = 0, action = 0;
    EXPECT_EQ(MsiGetComponentState(removal, "ModKey", &installed, &action), ERROR_SUCCESS);
    // The session reports absent although Beta still uses the component; only Complete looks at
    // the other clients.
    EXPECT_EQ(std::make_pair(installed, action), std::make_pair(INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT));
    qy::msi::InstallationSession(removal)->Complete();
    std::string marker;
    // Complete turned the removal into no action, so the marker row was left in place.
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "Software\\Shared Module", "Marker", marker), ERROR_SUCCESS);
    char client[39];
    EXPECT_EQ(MsiEnumClients("{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}", 0, client), ERROR_SUCCESS);
    // Alpha is off the list and Beta has become the first and only client.
    EXPECT_EQ(std::string(client), kOther);
    EXPECT_EQ(MsiEnumClients("{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}", 1, client), static_cast<UINT>(ERROR_NO_MORE_ITEMS));

    // A product that never used the component does not remove it.
    const MSIHANDLE stranger = Open({{"ProductCode", "{33333333-2222-4333-8444-555555555555}"}, {"ADDLOCAL", "Main"}});
    // ADDLOCAL names only Main, so Shared stays off and nothing wants the component. This product
    // is not among its clients either, so there is nothing to remove.
    MsiGetComponentState(stranger, "ModKey", &installed, &action);
    EXPECT_EQ(std::make_pair(installed, action), std::make_pair(INSTALLSTATE_LOCAL, INSTALLSTATE_UNKNOWN));
    // TearDown deletes only the fixture's own package file.
    unlink(other.c_str());
}

// Closing the runner's installation closes what the actions left open on it; the runner's final release
// takes the rest, so nothing outlives the run.
TEST_F(InstallationTest, ClosingAnInstallationClosesWhatWasLeftOpenOnIt) {
    const MSIHANDLE install = Open();
    const MSIHANDLE database = MsiGetActiveDatabase(install);
    MSIHANDLE view = 0;
    ASSERT_EQ(MsiDatabaseOpenView(database, "SELECT Feature FROM Feature", &view), ERROR_SUCCESS);
    // Created on its own rather than from the installation, so closing the installation does not
    // take it along.
    const MSIHANDLE record = MsiCreateRecord(2);
    qy::msi::CloseInstallation(install);
    EXPECT_EQ(qy::msi::InstallationSession(install), nullptr);
    // The view went with the installation that it was opened on.
    EXPECT_EQ(MsiViewExecute(view, 0), static_cast<UINT>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(MsiGetActiveDatabase(install), 0u);
    MSIHANDLE again = 0;
    // The database handle went too, although the test did not close it.
    EXPECT_EQ(MsiDatabaseOpenView(database, "SELECT Feature FROM Feature", &again), static_cast<UINT>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(MsiRecordGetFieldCount(record), 2u);
    // Only the free record is left to close: the view and the database are already gone, so the
    // count is 1.
    EXPECT_EQ(MsiCloseAllHandles(), 1u);
    // A closed record reports -1, which sets it apart from a record with no fields.
    EXPECT_EQ(MsiRecordGetFieldCount(record), static_cast<UINT>(-1));
}

}  // namespace
