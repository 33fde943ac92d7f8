#pragma once
// A test's hold on the Applicom.dll stand-in: the file loaded by its path, its entry points by name and its
// controls, reset before and after each test.
#include <gtest/gtest.h>

#include <string>

#include "platform/applicom/applicom_control.h"
#include "platform/win32/library.h"

namespace qy::applicom::test {

inline std::string StandInPath() { return std::string(QY_APPLICOM_DIR) + "/Applicom.dll"; }

using Status1 = void (*)(short*);
using Database = void (*)(short* board, short* count, short* address, void* data, short* status);
using Info = void (*)(short* channel, short* number, unsigned char* area, short* status);
using MasterInfo = void (*)(short* channel, short* length, unsigned char* area, short* status);

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibrary(StandInPath().c_str());
        ASSERT_NE(module_, nullptr) << StandInPath();
        ASSERT_TRUE(control_.Bind(module_));
        control_.Reset();
        Call<Status1>("initbus", &status_);
    }
    void TearDown() override {
        if (module_ == nullptr) return;
        Call<Status1>("exitbus", &status_);
        control_.Reset();
        FreeLibrary(module_);
    }

    template <typename Fn, typename... Args>
    void Call(const char* name, Args... args) {
        auto fn = reinterpret_cast<Fn>(GetProcAddress(module_, name));
        ASSERT_NE(fn, nullptr) << name;
        fn(args...);
    }

    // A database entry called with count and address; returns its status.
    short Db(const char* name, short board, short count, short address, void* data) {
        short status = -999;
        Call<Database>(name, &board, &count, &address, data, &status);
        return status;
    }

    HMODULE module_ = nullptr;
    ApplicomControl control_;
    short status_ = 0;
};

}  // namespace qy::applicom::test
