// The configuration database's command-line tool, run in-process on a private registry and database: what
// each command prints, the rows it leaves where the device servers read them (by field position), and every
// refusal with its cause and exit code.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/api/vexa_api.h"
#include "platform/com/com_api.h"
#include "platform/moxl/tests/temp_dir.h"
#include "platform/win32/registry.h"
#include "tools/moxl-create/moxl_commands.h"

namespace qy::moxltool {
namespace {

// One finished command: its exit code and the full text of both streams. Tests compare all three,
// since a refusal has to show in the code and in err while out stays empty.
struct Result {
    int exit;
    std::string out;
    std::string err;
};

// Runs one command line through RunMoxl with streams of its own, so the text of one command never
// mixes with that of the next.
Result Moxl(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int exit = RunMoxl(args, out, err);
    return Result{exit, out.str(), err.str()};
}

// An empty part is found in every text, so a table case with "" as its message checks only the
// exit code and the empty out.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Settings texts are compared whole, character for character, because the tool stores them as
// given.
constexpr const char* kSerial = "Port=/dev/ttyUSB0;BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=1000";
constexpr const char* kModbus =
    "Reg Width=2;Retry Count=1;Timeout=1000;Max Coils=1000;Max Discretes=1000;Max HRegs=100;Max IRegs=100";

// gtest builds a new fixture object for each test, so each one starts with its own dir_, registry
// and database, and no test depends on rows from another.
class MoxlTool : public ::testing::Test {
protected:
    // The in-memory registry has to be in place before anything is written, and the launch value
    // has to be there before a test adds the server, because "server add" takes the library path
    // from it. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        UseInMemoryRegistry();
        RegSetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\Rudlow", QY_VEXA_LAUNCH_VALUE,
                     "/opt/qy/lib/librudlow.so");
        // A path as the only argument creates the database and makes it the active one, which is
        // why no later command names a file.
        const Result created = Moxl({dir_.File("config.moxl")});
        ASSERT_EQ(created.exit, 0) << created.err;
    }
    // Swaps the registry again so that the active path and the launch value of this test do not
    // reach the next one.
    void TearDown() override { UseInMemoryRegistry(); }

    // A server with a resource, a device and an item, as the README's walk-through configures one.
    void Configure() {
        // The order matters: the resource and the device need the server, the device names COM1,
        // and the item names PLC. A row added before the one it refers to is refused with exit
        // code 2.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"server", "add", "Rudlow"},
                 {"resource", "add", "Rudlow", "COM1", "--settings", kSerial},
                 {"device", "add", "Rudlow", "PLC", "--resource", "COM1", "--address", "1", "--settings", kModbus},
                 {"item", "add", "Rudlow", "PLC", "Level", "--address", "4:1", "--type", "VT_UI2", "--access", "2",
                  "--rate", "500", "--on-change"},
             }) {
            const Result run = Moxl(args);
            // A failed ASSERT returns from Configure only, not from the test. Callers therefore
            // wrap the call in ASSERT_NO_FATAL_FAILURE, which ends the test too.
            ASSERT_EQ(run.exit, 0) << args[0] << " " << args[1] << ": " << run.err;
        }
    }

    // Every field of "SELECT * FROM <table> WHERE ..." as text, row by row, read as a device server reads them.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        // The checks in this helper are EXPECTs because gtest's ASSERT macros need a function
        // returning void. A failure is still reported, and the caller gets whatever rows were
        // read.
        std::vector<std::vector<std::string>> rows;
        // RunMoxl keeps COM initialised only while it runs, so the helper needs its own
        // initialisation, paired with CoUninitialize below.
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        {
            // The inner block destroys the manager, the recordset and the field values before
            // CoUninitialize; COM objects must be released while COM is still up on the thread.
            IManager manager;
            EXPECT_TRUE(AttachDispatchByProgID("QYMOXL.IManager", manager));
            std::string path;
            // The path is read from the registry on each call, so the rows come from the database
            // that is active now, which after a create or "use" command may not be config.moxl.
            RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL", path);
            manager.OpenDatabase(path, nullptr);
            CdbRecordset recordset;
            // When Attach returns false the result is empty, just as when no row matches.
            if (recordset.Attach(manager.OpenRecordset(sql, 2))) {
                for (recordset.MoveFirst(); !recordset.GetEOF(); recordset.MoveNext()) {
                    std::vector<std::string>& row = rows.emplace_back();
                    for (SHORT f = 0; f < recordset.GetFieldCount(); ++f) {
                        std::string text;
                        const ComVariant value = recordset.GetField(f);
                        // A value that cannot be read as text becomes "?" instead of being left
                        // out, so the later fields keep their positions and indexes such as row[8]
                        // stay right.
                        if (FAILED(DispatchArg<std::string>::Read(value.get(), text))) text = "?";
                        row.push_back(text);
                    }
                }
                // The recordset is closed before the database it was opened from.
                recordset.Close();
            }
            manager.CloseDatabase();
        }
        CoUninitialize();
        return rows;
    }

    // Holds the database files of one test; File() gives the full path that is passed to the tool.
    moxl::testing::TempDir dir_;
};

// The indexes are the point of this test: device servers read fields by position, so a column
// added or moved in the middle has to fail here even if its name is right. Each row count is
// asserted before indexing, since servers[0] on an empty result would be undefined.
TEST_F(MoxlTool, WritesRowsWhereTheDeviceServersReadThem) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    const auto servers = Rows("SELECT * FROM Servers WHERE [server name] = 'Rudlow'");
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0][2], "/opt/qy/lib/librudlow.so");  // the registered "Launch"
    EXPECT_EQ(servers[0][3], "VEXA");

    const auto resources = Rows("SELECT * FROM [generic resources]");
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0][0], "COM1");
    EXPECT_EQ(resources[0][1], "Rudlow");  // the type is the owning server's name
    EXPECT_EQ(resources[0][2], kSerial);

    const auto devices = Rows("SELECT * FROM Devices WHERE Server = 'Rudlow'");
    ASSERT_EQ(devices.size(), 1u);
    // Positions 0, 3, 7 and 8 hold the device's name, address, resource and settings, as given in
    // Configure.
    EXPECT_EQ(devices[0][0], "PLC");
    EXPECT_EQ(devices[0][3], "1");
    EXPECT_EQ(devices[0][7], "COM1");
    EXPECT_EQ(devices[0][8], kModbus);

    const auto items = Rows("SELECT * FROM Items WHERE Server = 'Rudlow'");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][0], "Level");
    EXPECT_EQ(items[0][1], "PLC");
    EXPECT_EQ(items[0][3], "VT_UI2");
    EXPECT_EQ(items[0][4], "18");  // the VARTYPE number beside the name
    EXPECT_EQ(items[0][5], "4:1");
    // Fields 8 to 10 come from --rate 500, --on-change and --access 2, with the flag stored as 1.
    EXPECT_EQ(items[0][8], "500");
    EXPECT_EQ(items[0][9], "1");
    EXPECT_EQ(items[0][10], "2");
}

// Follows one configuration through listing, renaming and removal. The steps build on each other:
// each command has to use the names that the commands before it left behind.
TEST_F(MoxlTool, ListsChangesAndRemovesRows) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    Result listed = Moxl({"list", "rudlow"});  // names compare without regard to letter case
    ASSERT_EQ(listed.exit, 0) << listed.err;
    EXPECT_TRUE(Has(listed.out, std::string("resource COM1  settings \"") + kSerial + "\"")) << listed.out;
    EXPECT_TRUE(Has(listed.out, "device PLC  resource COM1  address \"1\"")) << listed.out;
    EXPECT_TRUE(Has(listed.out, "item PLC  Level  address \"4:1\"  VT_UI2  count 1  read/write  rate 500 ms  on change"))
        << listed.out;

    // Renaming a resource carries its devices, renaming a device its items.
    ASSERT_EQ(Moxl({"resource", "change", "Rudlow", "COM1", "--name", "Line A"}).exit, 0);
    // Two columns change in one command. From here on the device answers to Tank, so the item
    // command below names Tank and not PLC.
    ASSERT_EQ(Moxl({"device", "change", "Rudlow", "PLC", "--name", "Tank", "--address", "7"}).exit, 0);
    // Only the named options change. The type is given in lower case and listed as VT_I4, while
    // access and rate, not mentioned here, stay read/write and 500 ms.
    ASSERT_EQ(Moxl({"item", "change", "Rudlow", "Tank", "Level", "--count", "2", "--type", "vt_i4", "--no-on-change"})
                  .exit,
              0);
    listed = Moxl({"list", "Rudlow"});
    EXPECT_TRUE(Has(listed.out, "device Tank  resource Line A  address \"7\"")) << listed.out;
    // The newline in the expected text matters: the line must end right after the rate, which
    // proves that "on change" is gone. Without it the check would also pass with the flag still
    // set.
    EXPECT_TRUE(Has(listed.out, "item Tank  Level  address \"4:1\"  VT_I4  count 2  read/write  rate 500 ms\n"))
        << listed.out;

    const Result servers = Moxl({"server", "list"});
    EXPECT_TRUE(Has(servers.out, "server Rudlow  launch /opt/qy/lib/librudlow.so")) << servers.out;

    // A device goes with its items; then the resource and the server can go.
    const Result removed = Moxl({"device", "remove", "Rudlow", "Tank"});
    EXPECT_EQ(removed.exit, 0) << removed.err;
    EXPECT_TRUE(Has(removed.out, "removed device Tank and its 1 item(s)")) << removed.out;
    // There is no WHERE here, so an item left behind under the old or the new device name would be
    // found.
    EXPECT_TRUE(Rows("SELECT * FROM Items").empty());
    // The device had to go first: a resource in use by a device is refused, and so is a server
    // that still has resources or devices.
    EXPECT_EQ(Moxl({"resource", "remove", "Rudlow", "Line A"}).exit, 0);
    EXPECT_EQ(Moxl({"server", "remove", "Rudlow"}).exit, 0);
    EXPECT_TRUE(Rows("SELECT * FROM Servers").empty());
}

// Each case runs against the same rows from Configure. Since a refusal changes nothing, the cases
// do not affect each other and can be added in any order.
TEST_F(MoxlTool, RefusalsNameTheirCause) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    // err is a fragment that the message must contain, not the whole message. Exit code 1 stands
    // for bad arguments, 2 for a refusal by the database.
    const struct {
        std::vector<std::string> args;
        int exit;
        const char* err;
    } cases[] = {
        {{}, 1, "missing arguments"},
        {{"device"}, 1, "needs a verb"},
        {{"device", "poke", "Rudlow"}, 1, "unknown command \"device poke\""},
        {{"item", "add", "Rudlow", "PLC"}, 1, "wrong number of arguments for item add"},
        {{"item", "add", "Rudlow", "PLC", "X", "--address", "4:2"}, 1, "needs --address TEXT and --type"},
        {{"item", "add", "Rudlow", "PLC", "X", "--address", "4:2", "--type", "VT_FOO"}, 1, "--type takes a type name"},
        {{"item", "add", "Rudlow", "PLC", "X", "--address", "4:2", "--type", "VT_I2", "--count", "0"}, 1,
         "--count takes a number from 1"},
        {{"item", "add", "Rudlow", "PLC", "X", "--address", "4:2", "--type", "VT_I2", "--access", "1"}, 1,
         "--access takes 2 (read/write) or 0"},
        {{"item", "change", "Rudlow", "PLC", "Level", "--on-change", "--no-on-change"}, 1, "exclude each other"},
        {{"device", "add", "Rudlow", "D", "--rate"}, 1, "--rate needs a value"},
        {{"device", "add", "Rudlow", "D", "--colour", "red"}, 1, "unknown option --colour"},
        {{"list", "Nobody"}, 2, "no server \"Nobody\" in the configuration database"},
        {{"resource", "add", "Nobody", "COM1"}, 2, "no server \"Nobody\""},
        {{"server", "add", "RUDLOW"}, 2, "already has a server \"RUDLOW\""},
        {{"resource", "add", "Rudlow", "com1"}, 2, "already has a communication resource \"com1\""},
        {{"device", "add", "Rudlow", "D"}, 2, "needs a communication resource"},
        {{"device", "add", "Rudlow", "D", "--resource", "COM9"}, 2, "has no communication resource \"COM9\""},
        {{"device", "add", "Rudlow", "PLC", "--resource", "COM1"}, 2, "already has a device \"PLC\""},
        {{"device", "change", "Rudlow", "Nowhere", "--address", "2"}, 2, "has no device \"Nowhere\""},
        {{"item", "add", "Rudlow", "Nowhere", "X", "--address", "4:2", "--type", "VT_I2"}, 2,
         "has no device \"Nowhere\""},
        {{"item", "add", "Rudlow", "PLC", "level", "--address", "4:2", "--type", "VT_I2"}, 2,
         "already has an item \"level\""},
        {{"item", "remove", "Rudlow", "PLC", "Volume"}, 2, "has no item \"Volume\""},
        {{"item", "list", "Rudlow", "Nowhere"}, 2, "has no device \"Nowhere\""},
        {{"resource", "remove", "Rudlow", "COM1"}, 2, "is used by device \"PLC\""},
        {{"server", "remove", "Rudlow"}, 2, "still has 1 communication resource(s) and 1 device(s)"},
        {{dir_.File("config.moxl")}, 2, ""},  // an existing database is never overwritten
    };
    for (const auto& c : cases) {
        const Result run = Moxl(c.args);
        // Labels a failure with the first two arguments. The size checks are needed because the
        // table has a case with no arguments and one with a single word.
        const std::string name = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(run.exit, c.exit) << name << "\n" << run.err;
        EXPECT_TRUE(Has(run.err, c.err)) << name << "\n" << run.err;
        // A refused command may not report anything as done, so out has to be empty.
        EXPECT_TRUE(run.out.empty()) << name << "\n" << run.out;
    }
    // Nothing refused changed a row.
    EXPECT_EQ(Rows("SELECT * FROM Items").size(), 1u);
    EXPECT_EQ(Rows("SELECT * FROM Devices").size(), 1u);
    EXPECT_EQ(Rows("SELECT * FROM [generic resources]").size(), 1u);
}

// Checks that a change of several columns is one transaction. Names compare without regard to
// case, so renaming Volume to LEVEL collides with the existing Level.
TEST_F(MoxlTool, ARenameOntoATakenNameLeavesEveryRowAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    ASSERT_EQ(Moxl({"item", "add", "Rudlow", "PLC", "Volume", "--address", "4:2", "--type", "VT_UI2"}).exit, 0);
    const Result run = Moxl({"item", "change", "Rudlow", "PLC", "Volume", "--address", "4:9", "--name", "LEVEL"});
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(Has(run.err, "already has an item \"LEVEL\"")) << run.err;
    // The address written before the rename failed was rolled back with it.
    const auto items = Rows("SELECT * FROM Items WHERE [item name] = 'Volume'");
    // Finding the row under Volume shows that the name was kept, and 4:2 instead of 4:9 shows that
    // the address was restored.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][5], "4:2");
}

// Pasted unescaped between quotes, the resource name would read 'R' OR '1'='1', a condition true
// for every row. Doubled quotes keep it a plain name, so it is stored and listed unchanged. The
// server has no launch value registered, and the add still succeeds.
TEST_F(MoxlTool, QuotesInNamesStayInsideTheirLiterals) {
    ASSERT_EQ(Moxl({"server", "add", "O'Brien"}).exit, 0);
    ASSERT_EQ(Moxl({"resource", "add", "O'Brien", "R' OR '1'='1"}).exit, 0);
    const Result run = Moxl({"resource", "list", "O'Brien"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "resource R' OR '1'='1  settings \"\"\n");
}

TEST_F(MoxlTool, WithoutAnActiveDatabaseSaysHowToMakeOne) {
    // Drops the active path that SetUp had registered; the database file itself still exists, so
    // only the registry decides the outcome.
    UseInMemoryRegistry();
    const Result run = Moxl({"server", "list"});
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(Has(run.err, "no configuration database is active")) << run.err;
    EXPECT_TRUE(Has(run.err, "moxl-create PATH")) << run.err;
}

// Creating a second database switches to it, and "use" switches back without touching the rows. A
// file that does not exist is a refusal (2), while a missing path is a usage error (1).
TEST_F(MoxlTool, UsesAnExistingDatabaseAgain) {
    ASSERT_NO_FATAL_FAILURE(Configure());
    ASSERT_EQ(Moxl({dir_.File("other.moxl")}).exit, 0);
    EXPECT_EQ(Moxl({"list", "Rudlow"}).exit, 2);  // the new, empty one is active
    const Result used = Moxl({"use", dir_.File("config.moxl")});
    ASSERT_EQ(used.exit, 0) << used.err;
    EXPECT_EQ(used.out, dir_.File("config.moxl") + "\n");
    EXPECT_TRUE(Has(Moxl({"list", "Rudlow"}).out, "device PLC")) << "the configured database is active again";
    const Result missing = Moxl({"use", dir_.File("nothing.moxl")});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_FALSE(missing.err.empty());
    EXPECT_EQ(Moxl({"use"}).exit, 1);
}

// Asking for help is a success: all three spellings return 0 and print to out, not to err.
TEST_F(MoxlTool, HelpPrintsTheUsage) {
    for (const char* word : {"--help", "-h", "help"}) {
        const Result run = Moxl({word});
        EXPECT_EQ(run.exit, 0);
        EXPECT_TRUE(Has(run.out, "moxl-create item add SERVER DEVICE NAME")) << run.out;
    }
}

}  // namespace
}  // namespace qy::moxltool
