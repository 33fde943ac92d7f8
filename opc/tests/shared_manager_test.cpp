#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "opc/module/shared_manager.h"
#include "platform/win32/thread.h"

namespace qy::opc {
namespace {

std::atomic<int> started{0};
std::atomic<int> stopped{0};
std::atomic<bool> failNext{false};
std::atomic<bool> noThreadNext{false};

// A manager with a worker thread that runs until the manager goes.
class Worker {
public:
    Worker() { ++started; }
    ~Worker() {
        stop_.Set();
        thread_.Join();
        ++stopped;
    }

private:
    // Fails before the thread exists, as a manager whose set-up fails must.
    static bool MayStart() {
        if (failNext.exchange(false)) throw static_cast<HRESULT>(E_ACCESSDENIED);
        // What std::thread throws when the system has no thread left to give.
        if (noThreadNext.exchange(false)) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return true;
    }

    bool mayStart_ = MayStart();
    Event stop_{Event::Kind::ManualReset};
    Thread thread_{[this]() -> DWORD { return stop_.Wait(INFINITE) ? 0 : 1; }};
};

using Workers = SharedManager<Worker>;

TEST(SharedManager, FirstAcquireStartsLastReleaseStopsAndALaterAcquireStartsAnew) {
    Worker* first = nullptr;
    Worker* second = nullptr;
    ASSERT_EQ(Workers::Acquire(&first), S_OK);
    ASSERT_EQ(Workers::Acquire(&second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(started.load(), 1);
    Workers::Release();
    EXPECT_EQ(stopped.load(), 0);
    Workers::Release();
    EXPECT_EQ(stopped.load(), 1);
    Workers::Release();  // more releases than acquires change nothing
    EXPECT_EQ(stopped.load(), 1);

    Worker* again = nullptr;
    ASSERT_EQ(Workers::Acquire(&again), S_OK);
    EXPECT_EQ(started.load(), 2);
    Workers::Release();
    EXPECT_EQ(stopped.load(), 2);
}

TEST(SharedManager, AThreadThatCannotStartIsAFailureCodeNotAnException) {
    const int stoppedBefore = stopped.load();
    {
        noThreadNext = true;
        Workers::Use use;
        EXPECT_EQ(Workers::Acquire(use), E_OUTOFMEMORY);
        EXPECT_FALSE(use);
        EXPECT_EQ(Workers::UseCount(), 0u);
        ASSERT_EQ(Workers::Acquire(use), S_OK);
        {
            const Workers::Use copy = use;  // a group's copy of its server's use: it only counts
            EXPECT_EQ(Workers::UseCount(), 2u);
        }
        EXPECT_EQ(Workers::UseCount(), 1u);
        EXPECT_EQ(stopped.load(), stoppedBefore);
    }
    EXPECT_EQ(Workers::UseCount(), 0u);
    EXPECT_EQ(stopped.load(), stoppedBefore + 1);
}

TEST(SharedManager, AFailedCreationLeavesNothingCounted) {
    const int before = started.load();
    failNext = true;
    Worker* manager = reinterpret_cast<Worker*>(1);
    EXPECT_EQ(Workers::Acquire(&manager), E_ACCESSDENIED);
    EXPECT_EQ(manager, nullptr);
    ASSERT_EQ(Workers::Acquire(&manager), S_OK);
    EXPECT_EQ(started.load(), before + 1);
    Workers::Release();
}

}  // namespace
}  // namespace qy::opc
