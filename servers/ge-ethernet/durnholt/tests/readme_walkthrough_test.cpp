// The README's "Read a GE Fanuc Ethernet controller", run line by line as a person would type them: the
// controller's address replaced by a controller simulator's, the install replaced by registering the built
// server; then what the README says of a controller that cannot be reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/moxl/tests/temp_dir.h"
#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "tests/program_run.h"
#include "tests/readme_walkthrough.h"

namespace qy::durnholt::test {
namespace {

constexpr const char* kReadmeAddress = "192.168.0.10";
constexpr const char* kControllerAddress = "127.34.4.1";
constexpr const char* kMarker = "<!-- Run line by line by servers/ge-ethernet/durnholt/tests/readme_walkthrough_test.cpp";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class GeWalkthrough : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ge_test::SimulatorOptions options;
        options.address = kControllerAddress;
        sim_ = new ge_test::GeSimulator(options);
        sim_->SetWord(ge_test::Segment::R, 99, 564);
        for (std::uint16_t i = 0; i < 4; ++i) sim_->SetWord(ge_test::Segment::R, i, static_cast<std::uint16_t>(11 * (i + 1)));
        sim_->SetControllerType(12, 0x34);
        home_ = new moxl::testing::TempDir();
        std::filesystem::create_directories(home_->File(".config/qy-servers"));
        // What ./dev install does for this server.
        const qy::test::Outcome registered = Shell(std::string("vexa-host register ") + QY_DURNHOLT_PATH);
        ASSERT_EQ(registered.exit, 0) << registered.out << registered.err;
        for (const std::string& command : qy::test::ReadmeCommands(QY_TEST_README, kMarker)) {
            walkthrough_.push_back({command, Shell(qy::test::Replaced(command, kReadmeAddress, kControllerAddress))});
        }
    }
    static void TearDownTestSuite() {
        delete sim_;
        delete home_;
    }

    // One command line through the shell, as typed, with the programs on the PATH and a home of its own.
    static qy::test::Outcome Shell(const std::string& line) {
        const std::string home = home_->path();
        return qy::test::RunProgram(
            "/usr/bin/env",
            {"HOME=" + home, "PATH=" + std::string(QY_TEST_BIN_DIR) + ":" + std::getenv("PATH"),
             "QY_REGISTRY=" + home + "/.config/qy-servers/registry.reg", "QY_WINDIR=" + home + "/.config/qy-servers",
             "/bin/sh", "-c", line},
            home);
    }

    static ge_test::GeSimulator* sim_;
    static moxl::testing::TempDir* home_;
    static std::vector<std::pair<std::string, qy::test::Outcome>> walkthrough_;
};

ge_test::GeSimulator* GeWalkthrough::sim_ = nullptr;
moxl::testing::TempDir* GeWalkthrough::home_ = nullptr;
std::vector<std::pair<std::string, qy::test::Outcome>> GeWalkthrough::walkthrough_;

TEST_F(GeWalkthrough, TheReadmeCommandsReadTheController) {
    ASSERT_EQ(walkthrough_.size(), 10u) << "the README's walk-through block was not found whole";
    for (const auto& [command, result] : walkthrough_) {
        EXPECT_EQ(result.exit, 0) << command << "\n" << result.out << result.err;
    }
    EXPECT_TRUE(Has(walkthrough_[6].second.out, "  Level  %R:100  VT_I2  read/write")) << walkthrough_[6].second.out;
    EXPECT_TRUE(Has(walkthrough_[7].second.out, "  PLC  Level  564  status 0 ")) << walkthrough_[7].second.out;
    EXPECT_TRUE(Has(walkthrough_[8].second.out, "  PLC  %R:1  11,22,33,44  status 0 ")) << walkthrough_[8].second.out;
    EXPECT_TRUE(Has(walkthrough_[9].second.out, "  PLC  CPU TYPE  13324  status 0 ")) << walkthrough_[9].second.out;  // 0x340C
    // Every command connected to the controller once.
    EXPECT_EQ(sim_->Snapshot().connectionsAccepted, 4u);
    EXPECT_EQ(sim_->Snapshot().malformed, 0u) << sim_->LastMalformed();
}

// A second device whose controller cannot be reached (here it refuses at once; an absent host would cost
// the connect time-out): the device does not load (32921), and the reachable one is read as before.
TEST_F(GeWalkthrough, AControllerThatCannotBeReachedDoesNotLoadAndTheOtherIsStillRead) {
    const std::string ini = home_->File(".config/qy-servers/GEF_CFG.INI");
    ASSERT_EQ(Shell("moxl-create device add \"GE Fanuc Ethernet\" FAR --resource ETH1 --protocol \"Series 90-30\"").exit, 0);
    // Nothing listens at this address's port; a short connect time-out keeps the test quick.
    ASSERT_EQ(Shell("printf '\\n[FAR]\\nIP_ADDR=127.34.4.2\\n\\n[HCT_Timeout]\\nCONNECT_TIMEOUT=300\\n' >> " + ini).exit, 0);
    const qy::test::Outcome read = Shell("vexa-host \"GE Fanuc Ethernet\" read PLC Level");
    const qy::test::Outcome far = Shell("vexa-host \"GE Fanuc Ethernet\" read FAR %R:1");
    ASSERT_EQ(Shell("moxl-create device remove \"GE Fanuc Ethernet\" FAR").exit, 0);
    EXPECT_EQ(read.exit, 0) << read.out << read.err;
    EXPECT_TRUE(Has(read.out, "  PLC  Level  564  status 0 ")) << read.out;
    EXPECT_NE(far.exit, 0);
    EXPECT_TRUE(Has(far.out + far.err, "32921")) << far.out << far.err;
}

}  // namespace
}  // namespace qy::durnholt::test
