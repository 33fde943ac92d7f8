// Binding in a program that exports "AZNewHandle" and "DSSetHandleSize" of its own but not "gGNRTVersion":
// it is taken as the host, before a loaded "gnrt.dll"; a function it lacks ends the process with the
// second fatal box; and a module set with SetGNRTModule first is used without searching the program.
// Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "bridges/hostforms/host_binding.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/win32/library.h"

namespace {
std::atomic<int> ownResizes{0};
}  // namespace

extern "C" GnHandle AZNewHandle(std::int32_t) { return nullptr; }
extern "C" std::int32_t DSSetHandleSize(GnHandle, std::int32_t) {
    ++ownResizes;
    return 77;
}

namespace qy::bridges {
namespace {

class PartialHostTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

std::int64_t RuntimeResizes(HMODULE runtime) {
    return reinterpret_cast<decltype(&GnrtResizeCalls)>(GetProcAddress(runtime, "GnrtResizeCalls"))();
}

TEST_F(PartialHostTest, TheProgramIsTheHostEvenWithGnrtDllLoaded) {
    EXPECT_EXIT(
        {
            HMODULE runtime = LoadLibrary("gnrt.dll");
            if (runtime == nullptr) std::exit(2);
            std::uint8_t* block = nullptr;
            const bool own = HostSetHandleSize(&block, 8) == 77 && ownResizes == 1 && RuntimeResizes(runtime) == 0;
            std::exit(own ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PartialHostTest, AFunctionTheHostLacksEndsTheProcess) {
    EXPECT_EXIT(HostOccur(1), ::testing::ExitedWithCode(1),
                "Fatal Error: GRAPHLON\\.LIB could not locate \"Occur\"\\.");
    EXPECT_EXIT(HostSetHSzClr(nullptr, 0), ::testing::ExitedWithCode(1), "could not locate \"DSSetHSzClr\"\\.");
}

TEST_F(PartialHostTest, BindingEveryFunctionAtOnceEndsAtTheFirstTheHostLacks) {
    EXPECT_EXIT(BindHostFunctions(), ::testing::ExitedWithCode(1), "could not locate \"RTSetCleanupProc\"\\.");
}

// The Graphlon bridge binds them in its first session's start, on the program's thread, before anything
// else: never first in a device server's completion, on the server's thread.
TEST_F(PartialHostTest, TheGraphlonBridgeBindsEveryFunctionWhenItsFirstSessionStarts) {
    EXPECT_EXIT(
        {
            HMODULE bridge = LoadLibrary(QY_TEST_BRANNOCK);
            if (bridge == nullptr) std::exit(2);
            auto initialize = reinterpret_cast<std::int32_t (*)(const char*, std::uint32_t*, GnHandle)>(
                GetProcAddress(bridge, "wzgn_initialize"));
            std::uint32_t session = 0;
            initialize(nullptr, &session, nullptr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "could not locate \"RTSetCleanupProc\"\\.");
}

TEST_F(PartialHostTest, AModuleSetFirstSparesTheSearch) {
    EXPECT_EXIT(
        {
            HMODULE runtime = LoadLibrary("gnrt.dll");
            if (runtime == nullptr) std::exit(2);
            SetHostModule(runtime);
            auto newHandle = reinterpret_cast<decltype(&AZNewHandle)>(GetProcAddress(runtime, "AZNewHandle"));
            GnHandle handle = newHandle(2);
            const bool set = HostSetHandleSize(handle, 8) == kGnNoError && ownResizes == 0 && RuntimeResizes(runtime) == 1;
            // The module serves later bindings too: the run-time's Occur, which the program lacks.
            std::exit(set && HostOccur(3) == kGnNoError ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PartialHostTest, AModuleSetAfterABindingServesOnlyTheFunctionsNotYetBound) {
    EXPECT_EXIT(
        {
            HMODULE runtime = LoadLibrary("gnrt.dll");
            if (runtime == nullptr) std::exit(2);
            std::uint8_t* block = nullptr;
            HostSetHandleSize(&block, 8);
            SetHostModule(runtime);
            HostSetHandleSize(&block, 8);
            auto count = reinterpret_cast<decltype(&GnrtOccurrenceCount)>(GetProcAddress(runtime, "GnrtOccurrenceCount"));
            HostOccur(9);
            std::exit(ownResizes == 2 && RuntimeResizes(runtime) == 0 && count(9) == 1 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qy::bridges
