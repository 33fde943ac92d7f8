#pragma once
// The host fixture of the Allen-Bradley server's tests: the servers' host (tests/serverhost) bound to
// Wenlow, in front of the dtl32.dll stand-in (platform/dtl32), which the fixture loads by its path (the same
// file, so the same network, as the server's) and sets up through its control exports: drivers "AB_ETH-1"
// (0) and "AB_DF1-1" (1); on driver 0 a PLC-5 at station 12 (octal) and an SLC-500 at station 3, on driver 1
// a PLC-5 at station 7, each with files N7, B3, F8, A9 and D9. A device's resource name is its driver's name.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dtl32/dtl32_control.h"
#include "platform/win32/library.h"
#include "tests/serverhost/unit_host.h"

namespace qy::wenlow::test {

using namespace qy::test::host_names;

inline constexpr const char* kServer = "Allen-Bradley (RSLinx)";

// Devices of the fixture's network.
inline DeviceDef Plc5(const std::string& settings = "") {
    return {"PLC5", "AB:LOCAL/C:2,12,PLC5", "AB_ETH-1", settings};
}
inline DeviceDef Slc500() { return {"SLC", "AB:LOCAL,3,SLC500", "AB_ETH-1", ""}; }
inline DeviceDef OtherDriverPlc5() { return {"REMOTE", "AB:DF1MASTER,7,PLC5", "AB_DF1-1", ""}; }

class WenlowHostTest : public qy::test::SerialHostTest {
protected:
    WenlowHostTest() : SerialHostTest({kServer, QY_WENLOW_PATH, "Allen-Bradley"}) {}

    void SetUp() override {
        module_ = LoadLibrary(QY_DTL32_PATH);
        ASSERT_NE(module_, nullptr) << QY_DTL32_PATH;
        ASSERT_TRUE(dtl_.Bind(module_));
        ASSERT_NO_FATAL_FAILURE(Network());
        SerialHostTest::SetUp();
        Results::Get().Clear();
    }
    void TearDown() override {
        SerialHostTest::TearDown();
        if (module_ != nullptr) {
            dtl_.Reset();
            FreeLibrary(module_);
        }
    }

    void Network() {
        dtl_.Reset();
        const char* drivers[] = {"AB_ETH-1", "AB_DF1-1"};
        ASSERT_EQ(dtl_.SetDrivers(drivers, 2), 0);
        ASSERT_EQ(dtl_.AddStation(0, 012, "PLC5"), 0);
        ASSERT_EQ(dtl_.AddStation(0, 3, "SLC500"), 0);
        ASSERT_EQ(dtl_.AddStation(1, 7, "PLC5"), 0);
        for (const auto& [driver, station] : {std::pair{0, 012}, std::pair{0, 3}, std::pair{1, 7}}) {
            ASSERT_EQ(dtl_.AddFile(driver, station, 'N', 7, 200), 0);
            ASSERT_EQ(dtl_.AddFile(driver, station, 'B', 3, 16), 0);
            ASSERT_EQ(dtl_.AddFile(driver, station, 'F', 8, 20), 0);
            ASSERT_EQ(dtl_.AddFile(driver, station, 'A', 9, 10), 0);
            ASSERT_EQ(dtl_.AddFile(driver, station, 'D', 9, 10), 0);
        }
        dtl_.SetLatency(200);
    }

    // The station's memory, as the controller holds it: count elements (2 bytes, 4 for F) from first.
    std::vector<BYTE> Memory(char letter, int number, int first, int count, int station = 012, int driver = 0) {
        std::vector<BYTE> data(static_cast<std::size_t>(count) * (letter == 'F' ? 4 : 2));
        EXPECT_EQ(dtl_.ReadMemory(driver, station, letter, number, first, count, data.data()), 0);
        return data;
    }
    template <class T>
    void Store(char letter, int number, int first, const std::vector<T>& values, int station = 012, int driver = 0) {
        std::vector<BYTE> data(values.size() * sizeof(T));
        std::memcpy(data.data(), values.data(), data.size());
        const int elementBytes = letter == 'F' ? 4 : 2;
        ASSERT_EQ(dtl_.WriteMemory(driver, station, letter, number, first,
                                   static_cast<int>(data.size()) / elementBytes, data.data()),
                  0);
    }

    // Polls the stand-in until holds() (it has no wait for its counts), for 20 s at most.
    template <class Condition>
    static bool Eventually(Condition holds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    DWORD AsyncCompletion() {
        DWORD completion = 0;
        EXPECT_EQ(api().CreateAsynchCBCompletion(&Results::Record, &completion), 0u);
        return completion;
    }

    HMODULE module_ = nullptr;
    Dtl32Control dtl_;
};

}  // namespace qy::wenlow::test
