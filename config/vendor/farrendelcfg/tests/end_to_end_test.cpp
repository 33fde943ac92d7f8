// An adapter, a device at a routing path and items added through Farrendelcfg by the qy-config program, then
// read and written by the Modbus Plus server through `vexa-host`. The slave behind the netlib.dll stand-in
// keeps its memory in the stand-in's file (QY_NETLIB_SLAVES), which the test writes before the host program
// runs and reads after it: what the server read is what the slave held, and what it wrote is what the slave
// received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/serial/testkit/qy_config_runs.h"
#include "servers/vendor/modbus-plus/farrendel/tests/farrendel_host.h"
#include "tests/program_run.h"

namespace qy::farrendelcfg {
namespace {

using qy::farrendel::test::FarrendelHostTest;
using qy::farrendel::test::kServer;
using qy::test::ProgramResult;

class ModbusPlusConfiguredByQyConfig : public cfg::testing::ConfiguredByQyConfig<FarrendelHostTest> {
protected:
    void SetUp() override {
        ConfiguredByQyConfig::SetUp();
        slaves_ = dir_.File("slaves.txt");
        // Set after the fixture loaded its own stand-in, so that only the child processes use the file.
        ::setenv("QY_NETLIB_SLAVES", slaves_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QY_NETLIB_SLAVES");
        ConfiguredByQyConfig::TearDown();
    }

    // qy-config's dialog command on the server with each value set by its control's label, then OK.
    ProgramResult Dialog(std::vector<std::string> args, const std::vector<std::string>& values) {
        args.insert(args.begin(), kServer);
        for (const std::string& value : values) {
            args.push_back("--set");
            args.push_back(value);
        }
        args.push_back("--ok");
        return QyConfig(args);
    }
    void Add(std::vector<std::string> args, const std::vector<std::string>& values) {
        const ProgramResult run = Dialog(std::move(args), values);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    void WriteSlaves(const std::string& text) { std::ofstream(slaves_, std::ios::binary | std::ios::trunc) << text; }
    std::string Slaves() { return qy::test::Slurp(slaves_); }
    static bool Says(const ProgramResult& run, const std::string& text) {
        return run.output.find(text) != std::string::npos;
    }

    std::string slaves_;
};

TEST_F(ModbusPlusConfiguredByQyConfig, TheServerReadsAndWritesTheSlaveQyConfigDescribed) {
    // Holding registers 99 to 101 (4X 100 to 102) and coils 15 to 17 (0X 16 to 18) of the slave at DM.12.
    WriteSlaves(
        "0 DM.12 4 98 0x0101 0x1234 0x0202\n"
        "0 DM.12 0 15 1 1 1\n");
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    const ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    ASSERT_NO_FATAL_FAILURE(Add({"register-resource"}, {"Adapter Name=MB1", "Adapter Number=0"}));
    ASSERT_NO_FATAL_FAILURE(Add({"register-device"}, {"Device Name=PLC", "Transaction Path=DM.12"}));
    ASSERT_NO_FATAL_FAILURE(Add({"register-item", "PLC"}, {"Item Name=Level", "Reference=4X HReg",
                                                           "Data Type=2-byte UInt", "Address=100"}));
    ASSERT_NO_FATAL_FAILURE(Add({"register-item", "PLC"}, {"Item Name=Pump", "Reference=0X Coil",
                                                           "Data Type=Boolean", "Address=17"}));

    const ProgramResult read = Host({kServer, "read", "PLC", "Level", ";", "read", "PLC", "Pump"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_TRUE(Says(read, "  PLC  Level  4660  status 0 ")) << read.output;
    EXPECT_TRUE(Says(read, "  PLC  Pump  true  status 0 ")) << read.output;

    const ProgramResult write = Host({kServer, "write", "PLC", "Level", "48879", ";", "write", "PLC", "Pump", "0"});
    EXPECT_EQ(write.exitCode, 0) << write.output;
    // The register and the coil changed, their neighbours did not.
    EXPECT_EQ(Slaves(),
              "0 DM.12.0.0.0.0 0 15 1\n"
              "0 DM.12.0.0.0.0 0 17 1\n"
              "0 DM.12.0.0.0.0 4 98 0x0101 0xBEEF 0x0202\n");
}

TEST_F(ModbusPlusConfiguredByQyConfig, TheLargestItemTheDialogAllowsIsReadWhole) {
    // 125 holding registers from 4X 1 (250 data bytes, as much as one reply carries), each its number.
    std::string registers = "0 DM.7 4 0";
    std::string expected;
    for (int n = 1; n <= 125; ++n) {
        registers += " " + std::to_string(n);
        expected += (n > 1 ? "," : "") + std::to_string(n);
    }
    WriteSlaves(registers + "\n");
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    const ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    ASSERT_NO_FATAL_FAILURE(Add({"register-resource"}, {"Adapter Name=MB1", "Adapter Number=0"}));
    ASSERT_NO_FATAL_FAILURE(Add({"register-device"}, {"Device Name=PLC", "Transaction Path=DM.7"}));
    ASSERT_NO_FATAL_FAILURE(Add({"register-item", "PLC"}, {"Item Name=Block", "Reference=4X HReg",
                                                           "Data Type=2-byte UInt", "Address=1", "Item Count=125"}));
    const ProgramResult read = Host({kServer, "read", "PLC", "Block"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_TRUE(Says(read, "  PLC  Block  " + expected + "  status 0 ")) << read.output;
}

TEST_F(ModbusPlusConfiguredByQyConfig, APathTheServerCannotReadIsStoredAsTypedAndRefusedAtLoad) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    const ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    ASSERT_NO_FATAL_FAILURE(Add({"register-resource"}, {"Adapter Name=MB1", "Adapter Number=0"}));
    struct Case {
        const char* device;
        const char* path;
        const char* status;
    };
    for (const Case& c : {Case{"Far", "DM.300", "32914"}, Case{"Other", "XY.12", "32913"}}) {
        SCOPED_TRACE(c.path);
        const ProgramResult device = Dialog({"register-device"},
                                            {std::string("Device Name=") + c.device, std::string("Transaction Path=") + c.path});
        ASSERT_EQ(device.exitCode, 0) << device.output;
        ASSERT_NO_FATAL_FAILURE(Add({"register-item", c.device}, {"Item Name=Level", "Address=100"}));
        const ProgramResult read = Host({kServer, "read", c.device, "Level"});
        EXPECT_NE(read.exitCode, 0) << read.output;
        EXPECT_TRUE(Says(read, std::string("device \"") + c.device + "\" of \"Modbus Plus\" did not load: status " +
                                   c.status))
            << read.output;
    }
    // No request reached a slave: the stand-in never wrote its file.
    EXPECT_FALSE(std::filesystem::exists(slaves_));
}

}  // namespace
}  // namespace qy::farrendelcfg
