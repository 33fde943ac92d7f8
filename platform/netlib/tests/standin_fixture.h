#pragma once
// A test's hold on the netlib.dll stand-in: the file loaded by its path, its entry points by ordinal and its
// controls, reset before and after each test; requests and replies as byte vectors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/netlib/netlib_control.h"
#include "platform/win32/library.h"

namespace qy::netlib::test {

using Bytes = std::vector<std::uint8_t>;

inline std::string StandInPath() { return std::string(QY_NETLIB_DIR) + "/netlib.dll"; }

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibrary(StandInPath().c_str());
        ASSERT_NE(module_, nullptr) << StandInPath();
        ASSERT_TRUE(net_.Bind(module_));
        net_.Reset();
    }
    void TearDown() override {
        if (module_ == nullptr) return;
        net_.Reset();
        FreeLibrary(module_);
    }

    std::int32_t Send(std::uint32_t path, const Bytes& request, std::uint8_t timeout = 2) {
        return net_.Send(path, static_cast<std::int32_t>(request.size()), request.data(), timeout);
    }
    // The reply area after a receive, every byte first set to 0xEE so that what the receive wrote shows.
    std::int32_t Receive(std::uint32_t path, std::array<std::uint8_t, 256>& area, std::uint8_t timeout = 2) {
        area.fill(0xEE);
        return net_.Receive(path, area.data(), timeout);
    }
    // One transaction that must succeed; the first n bytes of the reply area.
    Bytes Transact(std::uint32_t path, const Bytes& request, std::size_t n) {
        std::array<std::uint8_t, 256> area{};
        EXPECT_EQ(Send(path, request), 0);
        EXPECT_EQ(Receive(path, area), 0);
        return Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(n));
    }

    HMODULE module_ = nullptr;
    NetlibControl net_;
};

}  // namespace qy::netlib::test
