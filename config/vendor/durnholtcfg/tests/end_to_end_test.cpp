// A port, a device at a controller simulator's address and items added through Durnholtcfg by the qy-config
// program, then read by the GE Fanuc Ethernet server through `vexa-host`: the server finds the port's TYPE
// and the device's IP_ADDR where the library wrote them, and refuses with its own statuses what the dialogs
// store but it cannot use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/serial/testkit/qy_config_runs.h"
#include "config/vendor/durnholtcfg/gef_comm_dialog.h"
#include "config/vendor/durnholtcfg/gef_device_dialog.h"
#include "config/vendor/durnholtcfg/gef_item_dialog.h"
#include "tests/serverhost/durnholt_host.h"

namespace qy::durnholtcfg {
namespace {

using qy::cfg::testing::ControlValues;
using qy::durnholt::test::DurnholtHostTest;
using qy::durnholt::test::kServer;
using qy::durnholt::test::Segment;
using qy::test::ProgramResult;

class GeConfiguredByQyConfig : public cfg::testing::ConfiguredByQyConfig<DurnholtHostTest> {
protected:
    // qy-config's dialog command on the server with these values, then OK; must succeed.
    void Dialog(std::vector<std::string> args, const ControlValues& values) {
        args.insert(args.begin(), kServer);
        for (const auto& [control, text] : values) {
            args.push_back("--set");
            args.push_back(std::to_string(control) + "=" + text);
        }
        args.push_back("--ok");
        const ProgramResult run = QyConfig(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // Whether the run's output holds the text.
    static bool Says(const ProgramResult& run, const std::string& text) {
        return run.output.find(text) != std::string::npos;
    }
};

TEST_F(GeConfiguredByQyConfig, TheServerReadsTheRegisterQyConfigAdded) {
    auto controller = Simulator("127.34.57.1");
    controller->SetWord(Segment::R, 9, 4321);  // %R:10
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{comm_control::kName, "ETH1"}},
                                             {{device_control::kName, "PLC"},
                                              {device_control::kPort, "ETH1"},
                                              {device_control::kAddress, "127.34.57.1"}},
                                             "PLC",
                                             {{item_control::kName, "Level"},
                                              {item_control::kAccessData, "%R"},
                                              {item_control::kOffset, "10"},
                                              {item_control::kDataType, "2-byte Int"}}}));

    const ProgramResult read = Host({kServer, "read", "PLC", "Level"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_TRUE(Says(read, "4321")) << read.output;
}

TEST_F(GeConfiguredByQyConfig, WhatTheDialogsStoreButTheServerCannotUseGetsTheServersStatus) {
    auto controller = Simulator("127.34.57.2");
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    const ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    ASSERT_NO_FATAL_FAILURE(Dialog({"register-resource"}, {{comm_control::kName, "ETH1"}}));
    ASSERT_NO_FATAL_FAILURE(
        Dialog({"register-device"}, {{device_control::kName, "PLC"}, {device_control::kAddress, "127.34.57.2"}}));
    // Letters for an address: stored as typed, refused when the server connects.
    ASSERT_NO_FATAL_FAILURE(
        Dialog({"register-device"}, {{device_control::kName, "Named"}, {device_control::kAddress, "plc.local"}}));
    struct Item {
        const char* device;
        const char* name;
        ControlValues values;
        const char* status;
    };
    const std::vector<Item> items{
        // The bytes of %I as Booleans: the server's check of the item refuses it before any read.
        {"PLC", "Bits",
         {{item_control::kAccessData, "%I"},
          {item_control::kOffset, "5"},
          {item_control::kDataType, "Boolean"},
          {item_control::kCount, "8"}},
         "ValidateIOPoint PLC Bits failed: status 32819"},
        // 2050 bytes: more than one read returns.
        {"PLC", "Wide",
         {{item_control::kAccessData, "%R"}, {item_control::kDataType, "2-byte Int"}, {item_control::kCount, "1025"}},
         "status 32819"},
        // The device whose address is letters does not load.
        {"Named", "Level", {{item_control::kAccessData, "%R"}},
         "device \"Named\" of \"GE Fanuc Ethernet\" did not load: status 32907"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        ControlValues values{{item_control::kName, item.name}};
        values.insert(values.end(), item.values.begin(), item.values.end());
        ASSERT_NO_FATAL_FAILURE(Dialog({"register-item", item.device}, values));
        const ProgramResult read = Host({kServer, "read", item.device, item.name});
        EXPECT_NE(read.exitCode, 0) << read.output;
        EXPECT_TRUE(Says(read, item.status)) << read.output;
    }
    // Nothing was asked of the controller.
    EXPECT_EQ(controller->Snapshot().byService[ge_test::service::kReadMemory], 0u);
}

}  // namespace
}  // namespace qy::durnholtcfg
