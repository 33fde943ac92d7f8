// Binding in a program that exports nothing of the run-time: it ends with the fatal box unless "gnrt.dll"
// is loaded or set with SetGNRTModule. Each case runs in a child process of its own, since a bound slot is
// never bound again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bridges/hostforms/host_binding.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/win32/library.h"

namespace qy::bridges {
namespace {

template <typename F>
F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

// Resizes a handle of the loaded run-time through the binding; exits 0 when that run-time served the call.
[[noreturn]] void ResizeThroughBindingAndExit(HMODULE runtime) {
    auto newHandle = Export<decltype(&AZNewHandle)>(runtime, "AZNewHandle");
    auto calls = Export<decltype(&GnrtResizeCalls)>(runtime, "GnrtResizeCalls");
    auto size = Export<decltype(&GnrtHandleSize)>(runtime, "GnrtHandleSize");
    if (newHandle == nullptr || calls == nullptr || size == nullptr) std::exit(3);
    GnHandle handle = newHandle(1);
    const bool done = HostSetHandleSize(handle, 40) == kGnNoError && calls() == 1 && size(handle) == 40;
    std::exit(done ? 0 : 4);
}

class BareHostTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BareHostTest, EndsWithTheFatalBoxWhenNoRunTimeIsThere) {
    std::uint8_t* block = nullptr;
    EXPECT_EXIT(HostSetHSzClr(&block, 4), ::testing::ExitedWithCode(1),
                "Fatal Error: GRAPHLON\\.LIB was not called from a Graphlon process\\.");
    EXPECT_EXIT(HostOccur(5), ::testing::ExitedWithCode(1), "not called from a Graphlon process");
}

TEST_F(BareHostTest, BindsFromAGnrtDllTheProcessHasLoaded) {
    EXPECT_EXIT(
        {
            HMODULE runtime = LoadLibrary("gnrt.dll");
            if (runtime == nullptr) std::exit(2);
            ResizeThroughBindingAndExit(runtime);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BareHostTest, BindsFromTheModuleSetFirst) {
    EXPECT_EXIT(
        {
            HMODULE runtime = LoadLibrary("gnrt.dll");
            if (runtime == nullptr || SetHostModule(runtime) != runtime) std::exit(2);
            ResizeThroughBindingAndExit(runtime);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qy::bridges
