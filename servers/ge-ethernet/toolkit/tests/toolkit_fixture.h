#pragma once
// A toolkit as a fresh process has it, a GEF_CFG.INI of the test's own in a Windows folder of its own, and a
// controller simulator on the test's loopback address at the controller port. Sessions are closed and the
// toolkit reset when the test ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "servers/ge-ethernet/toolkit/hct_api.h"
#include "servers/ge-ethernet/toolkit/session_table.h"

namespace qy::hct::testing {

class ToolkitFixture : public ::testing::Test {
protected:
    // host: the last number of the test's address 127.33.2.host.
    void Start(int host, const std::string& timeouts = "REQUEST_TIMEOUT=5000\nCONNECT_TIMEOUT=5000\n") {
        address_ = "127.33.2." + std::to_string(host);
        folder_ = std::filesystem::temp_directory_path() / ("ge_toolkit_" + std::to_string(::getpid()) + "_" +
                                                            std::to_string(host));
        std::filesystem::create_directories(folder_);
        ::setenv("QY_WINDIR", folder_.c_str(), 1);
        WriteSettings(timeouts);
        ResetToolkit();
        ge_test::SimulatorOptions options;
        options.address = address_;
        simulator_ = std::make_unique<ge_test::GeSimulator>(options);
    }

    void WriteSettings(const std::string& timeouts, const std::string& extra = "") {
        std::ofstream(folder_ / "GEF_CFG.INI") << "[ETH]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=" << address_
                                               << "\n[HCT_Timeout]\n" << timeouts << extra;
    }

    void TearDown() override {
        ResetToolkit();
        simulator_.reset();
        ::unsetenv("QY_WINDIR");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    LONG Open() {
        LONG session = 0;
        const LONG result = HctEstablishSession("PLC", "ETH", &session, 0);
        EXPECT_EQ(result, kHctConnectionUp);
        return session;
    }

    ge_test::GeSimulator& Sim() { return *simulator_; }

    std::string address_;
    std::filesystem::path folder_;
    std::unique_ptr<ge_test::GeSimulator> simulator_;
};

}  // namespace qy::hct::testing
