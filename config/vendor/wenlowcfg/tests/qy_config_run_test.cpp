// libwenlowcfg.so as a person runs it with qy-config: registered, its resources listed from the RSLinx
// stand-in's network file (QY_DTL32_NETWORK), a device and two items (an N-file word and a B-file bit) added
// through its dialogs from the command line, and the rows the configuration database then holds read from the
// file itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/moxl/tests/moxl_fixture.h"
#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

using qy::test::Outcome;
using Strings = std::vector<std::string>;

// Both programs take this as the argument that picks the server. The rows expected below spell the
// same text out as their type, so a change here has to be made there too.
constexpr const char* kServer = "Allen-Bradley (RSLinx)";

// Each test starts from an empty folder with its own registry, network file and database. The
// programs learn of the first two through environment variables, so SetUp has to set these before
// its first Run.
class WenlowQyConfig : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the path, which is why whatever is there is removed first.
        work_ = fs::temp_directory_path() / ("wenlowcfg-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        ::setenv("QY_REGISTRY", (work_ / "registry.reg").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // file is complete before a program reads it.
        std::ofstream(work_ / "network.txt") << "driver AB_ETH-1\n"
                                                "driver AB_DF1-1\n"
                                                "station 0 12 PLC5\n"
                                                "file 0 12 N 7 100\n"
                                                "file 0 12 B 3 16\n"
                                                "value 0 12 N 7 0 -1234\n"
                                                "value 0 12 B 3 2 32\n";
        ::setenv("QY_DTL32_NETWORK", (work_ / "network.txt").c_str(), 1);
        database_ = (work_ / "config.moxl").string();
        ASSERT_EQ(Run(QY_MOXL_CREATE, {database_}).exit, 0);
        // Config names a server and no library file, so the library has to be registered before
        // the first Config call. This goes through Run because "register" takes no server name in
        // front.
        const Outcome registered = Run(QY_QY_CONFIG, {"register", QY_WENLOWCFG_LIBRARY});
        ASSERT_EQ(registered.exit, 0) << registered.err;
    }
    void TearDown() override {
        ::unsetenv("QY_DTL32_NETWORK");
        fs::remove_all(work_);
    }

    Outcome Run(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }
    // The arguments are taken by value, so the server's name goes in front of a copy:
    // {"resources"} runs as the server's name, then "resources".
    Outcome Config(std::vector<std::string> args) {
        args.insert(args.begin(), kServer);
        return Run(QY_QY_CONFIG, args);
    }
    // The probe lives for one query, so each call sees what the programs have stored by then. The
    // queries join their columns with '||', which gives NULL as soon as one part is NULL; hence
    // the coalesce around settings and options.
    Strings Rows(const std::string& sql) {
        qy::moxl::testing::FileProbe probe(database_);
        return probe.Column(sql);
    }

    fs::path work_;
    std::string database_;
};

// The steps build on each other: the items need the device, and the reads at the end need the rows
// of all three. The exit codes are therefore asserted, with the program's error text as the
// message.
TEST_F(WenlowQyConfig, TheDriversAreListedAndADeviceAndItsItemsAreAdded) {
    const Outcome resources = Config({"resources"});
    ASSERT_EQ(resources.exit, 0) << resources.err;
    EXPECT_EQ(resources.out, "AB_ETH-1\nAB_DF1-1\n");
    // The program prints the drivers in the network file's order, while this query sorts by name,
    // so AB_DF1-1 comes first here.
    EXPECT_EQ(Rows("SELECT \"resource name\" || '|' || type FROM \"generic resources\" ORDER BY \"resource name\""),
              (Strings{"AB_DF1-1|Allen-Bradley (RSLinx)", "AB_ETH-1|Allen-Bradley (RSLinx)"}));
    EXPECT_EQ(Config({"procedures"}).out, "0x7BBF4\n");

    const Outcome device = Config({"register-device", "--set", "1015=PLC", "--set", "1112=AB_ETH-1", "--set",
                                   "1027=PLC-5", "--set", "1014=2", "--set", "1016=12", "--set", "1018=1000", "--ok"});
    ASSERT_EQ(device.exit, 0) << device.err;
    EXPECT_EQ(device.out, "PLC\n");
    // No data type is set for the word, and VT_I2 is expected all the same. The 500 set for 1024
    // is the last field printed.
    const Outcome word = Config({"register-item", "PLC", "--set", "1017=Level", "--set", "1020=N7:0", "--set",
                                 "1024=500", "--ok"});
    ASSERT_EQ(word.exit, 0) << word.err;
    EXPECT_EQ(word.out, "PLC\tLevel\tN7:0\tVT_I2\t1\t0\t500\n");
    const Outcome bit = Config({"register-item", "PLC", "--set", "1017=Run", "--set", "1020=B3:2/5", "--set",
                                "1010=Boolean", "--set", "1030=yes", "--ok"});
    ASSERT_EQ(bit.exit, 0) << bit.err;
    // No rate was set for the bit, so the line ends with an empty field after its last tab. The 1
    // before it is the yes set for 1030.
    EXPECT_EQ(bit.out, "PLC\tRun\tB3:2/5\tVT_BOOL\t1\t1\t\n");

    // 1014=2 and 1016=12 come back inside the address as 2,12, and 1027=PLC-5 both as PLC5 there
    // and as the protocol. No block setting was given, so the last column shows the dialog's
    // defaults.
    EXPECT_EQ(Rows("SELECT \"device name\" || '|' || \"comm resource\" || '|' || address || '|' || protocol || '|' || "
                   "rate || '|' || coalesce(settings, 'NULL') FROM devices"),
              (Strings{"PLC|AB_ETH-1|AB:LOCAL/C:2,12,PLC5|PLC-5|1000|/MaxBlockSize=64;/MaxGapSize=8"}));
    // The on-change flag printed as 1 is stored as -1, and the bit's missing rate as 0.0.
    EXPECT_EQ(Rows("SELECT \"item name\" || '|' || address || '|' || \"native data type\" || '|' || count || '|' || "
                   "rate || '|' || \"on data change\" || '|' || access || '|' || coalesce(options, 'NULL') FROM items "
                   "ORDER BY \"item name\""),
              (Strings{"Level|N7:0|VT_I2|1|500.0|0|2|NULL", "Run|B3:2/5|VT_BOOL|1|0.0|-1|2|NULL"}));

    // The server, registered beside its configuration library, serves the rows just written: each item's value
    // is the one the network file put in the stand-in's memory (N7:0 holds -1234; B3:2 holds bit 5 alone).
    const Outcome server = Run(QY_VEXA_HOST, {"register", QY_WENLOW_LIBRARY});
    ASSERT_EQ(server.exit, 0) << server.err;
    const Outcome level = Run(QY_VEXA_HOST, {kServer, "read", "PLC", "Level"});
    ASSERT_EQ(level.exit, 0) << level.err;
    EXPECT_NE(level.out.find("  PLC  Level  -1234  status 0"), std::string::npos) << level.out;
    const Outcome run = Run(QY_VEXA_HOST, {kServer, "read", "PLC", "Run"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("  PLC  Run  -1  status 0"), std::string::npos) << run.out;  // VARIANT_TRUE
}

// Even with --ok the command fails: the entry point's answer 5 becomes exit code 1. The list
// command is not run here, so a row in the table could only come from register-resource.
TEST_F(WenlowQyConfig, TheResourceCommandsShowTheNoticeAndWriteNothing) {
    const Outcome added = Config({"register-resource", "--ok"});
    EXPECT_EQ(added.exit, 1);
    EXPECT_NE(added.err.find("answered 5"), std::string::npos) << added.err;
    EXPECT_EQ(Rows("SELECT \"resource name\" FROM \"generic resources\""), Strings{});
}

}  // namespace
