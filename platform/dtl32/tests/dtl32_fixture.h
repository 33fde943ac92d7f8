#pragma once
// A test's hold on the dtl32.dll stand-in: the file loaded by its path, its ordinals resolved by number, its
// controls reset before and after each test, and a small network: drivers "AB_ETH-1" (0) and "AB_DF1-1" (1),
// a PLC-5 at station 12 (octal, 10) and an SLC-500 at station 3 on driver 0, each with a few files.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/dtl32/dtl32_control.h"
#include "platform/win32/library.h"

namespace qy::dtl32::test {

using Completion = void (*)(std::uint32_t, std::uint32_t);

// What one transfer's completion procedure saw.
struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<std::uint32_t> status{0xFFFFFFFF};
    std::mutex mutex;
    std::condition_variable cv;

    void WaitCalled() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return calls.load() > 0; });
    }
};

// The parameter is the index of an Outcome in Outcomes().
inline Outcome* Outcomes() {
    static Outcome outcomes[64];
    return outcomes;
}
inline void Record(std::uint32_t parameter, std::uint32_t status) {
    Outcome& o = Outcomes()[parameter];
    std::lock_guard lock(o.mutex);
    o.status = status;
    ++o.calls;
    o.cv.notify_all();
}

class Dtl32 : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibrary(QY_DTL32_PATH);
        ASSERT_NE(module_, nullptr) << QY_DTL32_PATH;
        ASSERT_TRUE(control_.Bind(module_));
        Network();
    }
    // The network of a new test: every earlier transfer, definition and setting gone.
    void Network() {
        control_.Reset();
        for (Outcome* o = Outcomes(); o != Outcomes() + 64; ++o) {
            o->calls = 0;
            o->status = 0xFFFFFFFF;
        }
        Resolve(init_, 2);
        Resolve(uninit_, 75);
        Resolve(text_, 50);
        Resolve(available_, 19);
        Resolve(define_, 17);
        Resolve(undefine_, 35);
        Resolve(read_, 94);
        Resolve(write_, 95);
        Resolve(list_, 137);
        Resolve(open_, 138);
        Resolve(close_, 139);
        Resolve(maskEmpty_, 8);
        Resolve(maskAdd_, 9);
        Resolve(maskRemove_, 10);
        Resolve(maskTest_, 11);
        Resolve(reset_, 12);
        Resolve(signal_, 13);
        Resolve(wait_, 7);
        const char* drivers[] = {"AB_ETH-1", "AB_DF1-1"};
        ASSERT_EQ(control_.SetDrivers(drivers, 2), 0);
        ASSERT_EQ(control_.AddStation(0, 012, "PLC5"), 0);
        ASSERT_EQ(control_.AddStation(0, 3, "SLC500"), 0);
        for (int station : {012, 3}) {
            ASSERT_EQ(control_.AddFile(0, station, 'N', 7, 100), 0);
            ASSERT_EQ(control_.AddFile(0, station, 'B', 3, 16), 0);
            ASSERT_EQ(control_.AddFile(0, station, 'F', 8, 20), 0);
            ASSERT_EQ(control_.AddFile(0, station, 'A', 9, 10), 0);
            ASSERT_EQ(control_.AddFile(0, station, 'D', 9, 10), 0);
        }
        ASSERT_EQ(control_.AddFile(0, 012, 'I', -1, 64), 0);
        ASSERT_EQ(control_.AddFile(0, 3, 'I', 1, 4), 0);
        ASSERT_EQ(init_(100), 0u);
        ASSERT_EQ(open_(0, "AB_ETH-1", 2000), 0u);
    }
    void TearDown() override {
        if (module_ == nullptr) return;
        control_.Reset();
        FreeLibrary(module_);
    }

    template <typename Fn>
    void Resolve(Fn& fn, WORD ordinal) {
        fn = reinterpret_cast<Fn>(GetProcAddress(module_, MAKEINTRESOURCE(ordinal)));
        ASSERT_NE(fn, nullptr) << "ordinal " << ordinal;
    }

    // A definition on the PLC-5 (station 12) of driver 0; 0 when refused (status in status).
    std::uint32_t Define(const std::string& text, std::uint32_t* status = nullptr) {
        std::uint32_t id = 0;
        const std::uint32_t s = define_(&id, text.c_str());
        if (status != nullptr) *status = s;
        return s == 0 ? id : 0;
    }

    HMODULE module_ = nullptr;
    Dtl32Control control_;
    std::uint32_t (*init_)(std::uint32_t) = nullptr;
    std::uint32_t (*uninit_)(std::uint32_t) = nullptr;
    std::uint32_t (*text_)(std::uint32_t, char*, std::uint32_t) = nullptr;
    std::uint32_t (*available_)(std::uint32_t*) = nullptr;
    std::uint32_t (*define_)(std::uint32_t*, const char*) = nullptr;
    std::uint32_t (*undefine_)(std::uint32_t) = nullptr;
    std::uint32_t (*read_)(std::uint32_t, void*, std::uint32_t, Completion, std::uint32_t) = nullptr;
    std::uint32_t (*write_)(std::uint32_t, void*, std::uint32_t, Completion, std::uint32_t) = nullptr;
    std::uint32_t (*list_)(void*, std::uint32_t*, std::uint32_t) = nullptr;
    std::uint32_t (*open_)(std::uint32_t, const char*, std::uint32_t) = nullptr;
    std::uint32_t (*close_)(std::uint32_t, std::uint32_t) = nullptr;
    std::uint32_t (*maskEmpty_)(void*) = nullptr;
    std::uint32_t (*maskAdd_)(void*, std::uint32_t) = nullptr;
    std::uint32_t (*maskRemove_)(void*, std::uint32_t) = nullptr;
    std::uint32_t (*maskTest_)(const void*, std::uint32_t) = nullptr;
    std::uint32_t (*reset_)(std::uint32_t) = nullptr;
    std::uint32_t (*signal_)(std::uint32_t) = nullptr;
    std::uint32_t (*wait_)(const void*, std::uint32_t*, void*, std::uint32_t) = nullptr;
};

}  // namespace qy::dtl32::test
