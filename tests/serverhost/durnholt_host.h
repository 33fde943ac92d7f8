#pragma once
// The host fixture of the Ethernet controller server's tests: the servers' host (tests/serverhost) bound to
// Durnholt, whose device rows carry the controller model in the protocol column, with a settings file
// GEF_CFG.INI of the test's own (its Windows folder is the test's private directory) naming each port's
// transport and each controller's loopback address, where a simulator (ge_simulator.h) answers.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/profile.h"
#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "tests/serverhost/unit_host.h"

namespace qy::durnholt::test {

using namespace qy::test::host_names;
using ge_test::GeSimulator;
using ge_test::Segment;

inline constexpr const char* kServer = "GE Fanuc Ethernet";

// One controller of a test: its device row and where its simulator listens.
struct ControllerDef {
    std::string device;
    std::string address;  // loopback address of the simulator
    std::string model = "Series 90-70";
    std::string port = "ETH1";
};

class DurnholtHostTest : public qy::test::SerialHostTest {
protected:
    DurnholtHostTest() : SerialHostTest({kServer, QY_DURNHOLT_PATH, "Series 90-70"}) {}

    void SetUp() override {
        ::setenv("QY_WINDIR", dir_.path().c_str(), 1);
        SerialHostTest::SetUp();
        // Time-outs are read once per process: every test of a program names the same ones.
        Setting("HCT_Timeout", "CONNECT_TIMEOUT", "3000");
        Setting("HCT_Timeout", "REQUEST_TIMEOUT", "1000");
        Results::Get().Clear();
    }

    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "GEF_CFG.INI"));
    }

    // A simulator at address, port 18245.
    static std::unique_ptr<GeSimulator> Simulator(const std::string& address) {
        ge_test::SimulatorOptions options;
        options.address = address;
        return std::make_unique<GeSimulator>(options);
    }

    // The settings file and the rows for these controllers (ports with TYPE=TCPIP_ETH), then the launch.
    void StartControllers(const std::vector<ControllerDef>& controllers, const std::vector<ItemDef>& items = {}) {
        ASSERT_NO_FATAL_FAILURE(ConfigureControllers(controllers, items));
        ASSERT_NO_FATAL_FAILURE(Launch());
    }
    void ConfigureControllers(const std::vector<ControllerDef>& controllers, const std::vector<ItemDef>& items = {}) {
        std::vector<ResourceDef> ports;
        std::vector<DeviceDef> devices;
        for (const ControllerDef& c : controllers) {
            Setting(c.port, "TYPE", "TCPIP_ETH");
            Setting(c.device, "IP_ADDR", c.address);
            if (std::none_of(ports.begin(), ports.end(), [&](const ResourceDef& r) { return r.name == c.port; })) {
                ports.push_back({c.port, c.port});
            }
            devices.push_back({c.device, c.address, c.port, "", DeviceDef::Form::Text, {}, c.model});
        }
        ASSERT_NO_FATAL_FAILURE(Configure(ports, devices, items));
    }

    DWORD AsyncCompletion() {
        DWORD completion = 0;
        EXPECT_EQ(api().CreateAsynchCBCompletion(&Results::Record, &completion), 0u);
        return completion;
    }
};

}  // namespace qy::durnholt::test
