#pragma once
// The host fixture of the Modbus Plus server's tests: the servers' host (tests/serverhost) bound to
// Farrendel, whose resources are adapters ("Adapter Number=n") and whose devices are routing paths, with the
// netlib.dll stand-in found on PATH as the server loads it by its plain name. The test holds the same loaded
// stand-in through its controls: it seeds and reads the slaves' memory, sees each request's bytes, and sets
// faults. One step of the time-out byte is 1 ms, so a silent slave costs a millisecond a receive.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/netlib/netlib_control.h"
#include "platform/win32/library.h"
#include "tests/serialkit/reply_gate.h"
#include "tests/serverhost/unit_host.h"

namespace qy::farrendel::test {

using namespace qy::test::host_names;
using Bytes = qy::test::HostBytes;

inline constexpr const char* kServer = "Modbus Plus";

inline std::string Settings(int width, int retries, int timeout, int maxTransfer) {
    return "Reg Width=" + std::to_string(width) + ";Retry Count=" + std::to_string(retries) +
           ";Timeout=" + std::to_string(timeout) + ";Max Transfer=" + std::to_string(maxTransfer) + ";";
}
inline ResourceDef Adapter(const std::string& name, int adapter) {
    return {name, "Adapter Number=" + std::to_string(adapter)};
}

// Puts the stand-in's folder first on PATH for the fixture's life (or leaves it off, for a test of the
// library's absence).
class NetlibOnPath {
public:
    explicit NetlibOnPath(bool found) {
        const char* path = std::getenv("PATH");
        saved_ = path != nullptr ? path : "";
        const std::string stripped = Without(saved_, QY_NETLIB_DIR);
        ::setenv("PATH", found ? (std::string(QY_NETLIB_DIR) + ":" + stripped).c_str() : stripped.c_str(), 1);
    }
    ~NetlibOnPath() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    static std::string Without(const std::string& path, const std::string& folder) {
        std::string out;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(':', start), path.size());
            const std::string part = path.substr(start, end - start);
            if (!part.empty() && part != folder) out += (out.empty() ? "" : ":") + part;
            start = end + 1;
        }
        return out;
    }
    std::string saved_;
};

class FarrendelHostTest : public qy::test::SerialHostTest {
protected:
    FarrendelHostTest()
        : SerialHostTest({kServer, QY_FARRENDEL_PATH, kServer, qy::test::LineForm::Text}), onPath_(true) {}

    void SetUp() override {
        module_ = LoadLibrary((std::string(QY_NETLIB_DIR) + "/netlib.dll").c_str());
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(net_.Bind(module_));
        net_.Reset();
        net_.SetTimeoutUnit(1000);
        qy::test::Results::Get().Clear();
        SerialHostTest::SetUp();
    }
    void TearDown() override {
        gate_.Open();
        SerialHostTest::TearDown();
        if (module_ != nullptr) {
            net_.Reset();
            FreeLibrary(module_);
        }
    }

    // Holds every receive at gate_ while it is armed (see serialkit::ReplyGate).
    void HoldReceivesAtGate() {
        net_.SetReceiveHook([](void* gate) { static_cast<serialkit::ReplyGate*>(gate)->Pass(); }, &gate_);
    }

    // The bytes of every request the slave received, oldest first.
    std::vector<Bytes> Requests(int adapter, const char* path) {
        std::vector<Bytes> all;
        const int count = net_.RequestCount(adapter, path);
        for (int i = 0; i < count; ++i) {
            Bytes bytes(256);
            const int length = net_.Request(adapter, path, static_cast<unsigned>(i), bytes.data(), 256);
            bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
            all.push_back(bytes);
        }
        return all;
    }
    Bytes LastRequest(int adapter, const char* path) {
        const std::vector<Bytes> all = Requests(adapter, path);
        return all.empty() ? Bytes{} : all.back();
    }

    std::vector<std::uint16_t> Registers(int adapter, const char* path, int kind, unsigned first, unsigned count) {
        std::vector<std::uint16_t> values(count, 0xEEEE);
        EXPECT_EQ(net_.ReadMemory(adapter, path, kind, first, count, values.data()), 0);
        return values;
    }
    void SetRegisters(int adapter, const char* path, int kind, unsigned first, std::vector<std::uint16_t> values) {
        ASSERT_EQ(net_.WriteMemory(adapter, path, kind, first, static_cast<unsigned>(values.size()), values.data()), 0);
    }
    std::vector<std::uint8_t> Bits(int adapter, const char* path, int kind, unsigned first, unsigned count) {
        std::vector<std::uint8_t> values(count, 0xEE);
        EXPECT_EQ(net_.ReadMemory(adapter, path, kind, first, count, values.data()), 0);
        return values;
    }
    void SetBits(int adapter, const char* path, int kind, unsigned first, std::vector<std::uint8_t> values) {
        ASSERT_EQ(net_.WriteMemory(adapter, path, kind, first, static_cast<unsigned>(values.size()), values.data()), 0);
    }

    DWORD AsyncCompletion() {
        DWORD completion = 0;
        EXPECT_EQ(api().CreateAsynchCBCompletion(&qy::test::Results::Record, &completion), 0u);
        return completion;
    }

    NetlibOnPath onPath_;
    HMODULE module_ = nullptr;
    NetlibControl net_;
    serialkit::ReplyGate gate_;
};

}  // namespace qy::farrendel::test
