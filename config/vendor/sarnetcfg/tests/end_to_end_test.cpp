// A Local board and an Image channel, a device on each and an item of each added through Sarnetcfg by the
// qy-config program, then read by the Applicom server through `vexa-host`: the server finds the resources' board,
// channel and mode, the device's equipment number and the item's address where the library wrote them, and
// reads what the stand-in (set up by its description file, as both programs load it) holds in the board's
// database and in the equipment's memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/serial/testkit/qy_config_runs.h"
#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"
#include "config/vendor/sarnetcfg/applicom_device_dialog.h"
#include "config/vendor/sarnetcfg/applicom_item_dialog.h"
#include "tests/serverhost/sarnet_host.h"

namespace qy::sarnetcfg {
namespace {

using qy::sarnet::test::kServer;
using qy::sarnet::test::SarnetHostTest;
using qy::test::ProgramResult;

class ApplicomConfiguredByQyConfig : public cfg::testing::ConfiguredByQyConfig<SarnetHostTest> {
protected:
    void SetUp() override {
        cfg::testing::ConfiguredByQyConfig<SarnetHostTest>::SetUp();
        // Board 1's word 100; board 2's channel 1 (protocol 6) with equipment 12, whose word 40 holds 29517.
        const std::string boards = dir_.File("boards.txt");
        std::ofstream(boards) << "board 1\nword 1 100 18043\nboard 2\nchannel 5 6\nequipment 5 12 0\n"
                                 "memory 5 12 word 40 29517\n";
        ::setenv("QY_APPLICOM_BOARDS", boards.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QY_APPLICOM_BOARDS");
        cfg::testing::ConfiguredByQyConfig<SarnetHostTest>::TearDown();
    }
    static bool Says(const ProgramResult& run, const std::string& text) {
        return run.output.find(text) != std::string::npos;
    }
};

TEST_F(ApplicomConfiguredByQyConfig, TheServerReadsTheBoardAndTheEquipmentQyConfigAdded) {
    ASSERT_NO_FATAL_FAILURE(Configure({}, {}));
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{comm_control::kName, "Board1"},
                                              {comm_control::kBoard, "1"},
                                              {comm_control::kMode, "Local"}},
                                             {{device_control::kName, "PLC"}, {device_control::kResource, "Board1"}},
                                             "PLC",
                                             {{item_control::kName, "Level"}, {item_control::kAddress, "W100"}}}));
    // The library is registered by now: the Image channel's records through the same dialogs.
    ASSERT_NO_FATAL_FAILURE(AddWithQyConfig({{{comm_control::kName, "Chan"},
                                              {comm_control::kBoard, "2"},
                                              {comm_control::kMode, "Image"},
                                              {comm_control::kChannel, "1"}},
                                             {{device_control::kName, "Press"},
                                              {device_control::kResource, "Chan"},
                                              {device_control::kEquipment, "12"}},
                                             "Press",
                                             {{item_control::kName, "Force"}, {item_control::kAddress, "W40"}}}));

    const ProgramResult local = Host({kServer, "read", "PLC", "Level"});
    EXPECT_EQ(local.exitCode, 0) << local.output;
    EXPECT_TRUE(Says(local, "18043")) << local.output;

    const ProgramResult image = Host({kServer, "read", "Press", "Force"});
    EXPECT_EQ(image.exitCode, 0) << image.output;
    EXPECT_TRUE(Says(image, "29517")) << image.output;
}

}  // namespace
}  // namespace qy::sarnetcfg
