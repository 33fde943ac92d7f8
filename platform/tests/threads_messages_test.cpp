// Thread message queues: delivery to the owner thread in order, quitting a loop, refusals for unknown
// windows and threads, peeking and filtering, and waiting on messages together with events.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win32/messages.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace {

using qy::Event;
using qy::Thread;
using Kind = qy::Event::Kind;

// Upper limit for things that must happen; a passing run does not wait this long.
constexpr DWORD kGenerousMs = 10'000;

// A thread that owns a window and runs a message loop, recording what it receives until WM_QUIT.
class LoopThread {
public:
    // The thread starts in the initialiser list and the body waits for ready_. window_ is written
    // before the Set and read after the Wait, so window() needs no lock once the constructor is
    // done.
    LoopThread()
        : thread_([this] {
              // Created on this thread because a window's messages go to the queue of the thread
              // that made it.
              window_ = qy::CreateMessageWindow();
              ready_.Set();
              MSG msg{};
              BOOL rc;
              // GetMessage gives a positive value for a message, 0 for WM_QUIT and -1 for an
              // error, so the loop ends on both of the last two.
              while ((rc = GetMessage(&msg, nullptr, 0, 0)) > 0) {
                  received_.push_back(msg);
                  // WM_APP is the tests' request to stop. It is recorded like the others first,
                  // and its wParam becomes the quit code.
                  if (msg.message == WM_APP) PostQuitMessage(static_cast<int>(msg.wParam));
              }
              quit_ = msg;
              // 0 after a WM_QUIT; an error's -1 would show up as a nonzero exit code.
              return static_cast<DWORD>(rc);
          }) {
        // A fatal ASSERT cannot be used in a constructor, so a late thread is only reported here
        // and window() may then still be null.
        EXPECT_TRUE(ready_.Wait(kGenerousMs));
    }

    HWND window() const { return window_; }
    DWORD threadId() const { return thread_.id(); }
    // Valid once the loop has ended.
    const std::vector<MSG>& received() const { return received_; }
    const MSG& quit() const { return quit_; }
    Thread& thread() { return thread_; }

private:
    Event ready_{Kind::ManualReset};
    HWND window_ = nullptr;
    std::vector<MSG> received_;
    MSG quit_{};
    Thread thread_;  // last: runs with every field above built
};

TEST(MessagesTest, WindowMessagesReachTheOwnerInOrderAndQuitEndsTheLoop) {
    LoopThread loop;
    ASSERT_TRUE(IsWindow(loop.window()));
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(loop.window(), &process), loop.threadId());
    EXPECT_EQ(process, GetCurrentProcessId());

    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        // Cycles through WM_USER, WM_USER + 1 and WM_USER + 2, so the order must hold across
        // different messages and not just within one kind.
        const UINT message = WM_USER + static_cast<UINT>(i % 3);
        // i and -i mark each message, so a lost, repeated or swapped one shows up in the checks
        // below.
        ASSERT_TRUE(PostMessage(loop.window(), message, static_cast<WPARAM>(i), -i));
    }
    ASSERT_TRUE(PostThreadMessage(loop.threadId(), WM_USER + 9, 1, 2));
    // Posted last: it ends the loop, and its 7 must come back as the wParam of WM_QUIT.
    ASSERT_TRUE(PostMessage(loop.window(), WM_APP, 7, 0));
    ASSERT_TRUE(loop.thread().Wait(kGenerousMs));

    EXPECT_EQ(loop.thread().exitCode(), 0u) << "GetMessage returns 0 for WM_QUIT";
    EXPECT_EQ(loop.quit().message, WM_QUIT);
    EXPECT_EQ(loop.quit().wParam, 7u);
    const auto& got = loop.received();
    // 200 window messages, the thread message and WM_APP make 202. WM_QUIT is not among them,
    // since the loop ends before recording it.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount + 2));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(got[i].hwnd, loop.window());
        EXPECT_EQ(got[i].message, WM_USER + static_cast<UINT>(i % 3));
        EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(got[i].lParam, -i);
    }
    // Index 200 is the thread message, which belongs to no window and so carries a null handle.
    EXPECT_EQ(got[kCount].hwnd, nullptr);
    EXPECT_EQ(got[kCount].message, WM_USER + 9);
}

TEST(MessagesTest, QueueAndWindowsEndWithTheirThread) {
    HWND window = nullptr;
    DWORD id = 0;
    {
        LoopThread loop;
        // Handle and id are copied out because they are used after loop is gone.
        window = loop.window();
        id = loop.threadId();
        ASSERT_TRUE(PostMessage(window, WM_APP, 0, 0));
        ASSERT_TRUE(loop.thread().Wait(kGenerousMs));
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));
}

TEST(MessagesTest, PostsToAThreadWithoutAQueueOrToAnUnknownWindowFail) {
    // Never resumed, so its function never runs and the thread has no chance to get a message
    // queue.
    Thread idle([] { return DWORD{0}; }, Thread::StartMode::Suspended);
    EXPECT_FALSE(PostThreadMessage(idle.id(), WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(std::uintptr_t{0x7777}), WM_USER, 0, 0));
    EXPECT_EQ(GetWindowThreadProcessId(reinterpret_cast<HWND>(std::uintptr_t{0x7777}), nullptr), 0u);
}

TEST(MessagesTest, DestroyWindowDiscardsItsMessagesAndBelongsToTheOwner) {
    const HWND keep = qy::CreateMessageWindow();
    const HWND gone = qy::CreateMessageWindow();
    ASSERT_NE(keep, gone);
    // Posted before the one for keep, so if destroying the window left it queued, the peek below
    // would return it first.
    ASSERT_TRUE(PostMessage(gone, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessage(keep, WM_USER + 2, 0, 0));

    // Starts TRUE so that the check fails unless the other thread stored a refusal.
    std::atomic<BOOL> foreign{TRUE};
    Thread other([&] { foreign = DestroyWindow(gone); return DWORD{0}; });
    other.Join();
    EXPECT_FALSE(foreign.load()) << "only the owner thread destroys a window";

    EXPECT_TRUE(DestroyWindow(gone));
    EXPECT_FALSE(DestroyWindow(gone));
    EXPECT_FALSE(PostMessage(gone, WM_USER + 3, 0, 0));

    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, keep);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(DestroyWindow(keep));
}

TEST(MessagesTest, PeekHonoursRemoveFlagAndFilters) {
    const HWND a = qy::CreateMessageWindow();
    const HWND b = qy::CreateMessageWindow();
    // The wParams 1, 2 and 3 give the posting order, and the cases below name the message they
    // expect by that number.
    ASSERT_TRUE(PostMessage(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessage(b, WM_USER + 5, 2, 0));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_APP, 3, 0));

    struct Case {
        const char* name;
        HWND window;
        UINT min;
        UINT max;
        UINT flags;
        WPARAM expected;  // 0: nothing matches
    };
    // The rows share one queue and depend on their order. Row four removes message 2, so the next
    // two rows find nothing although 1 and 3 are still queued; then 1 and 3 are removed in turn
    // and the last row meets an empty queue. A min and max of 0 mean no range filter.
    const Case cases[] = {
        {"peek without removing sees the oldest", nullptr, 0, 0, PM_NOREMOVE, 1},
        {"and it is still there", nullptr, 0, 0, PM_NOREMOVE, 1},
        {"window filter", b, 0, 0, PM_NOREMOVE, 2},
        {"range filter skips older messages", nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE, 2},
        {"range with nothing left in it", nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE, 0},
        {"window filter with nothing left for it", b, 0, 0, PM_REMOVE, 0},
        {"remove the oldest", nullptr, 0, 0, PM_REMOVE, 1},
        {"thread message is last", nullptr, 0, 0, PM_REMOVE, 3},
        {"empty", nullptr, 0, 0, PM_REMOVE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MSG msg{};
        const BOOL found = PeekMessage(&msg, c.window, c.min, c.max, c.flags);
        EXPECT_EQ(found, c.expected != 0 ? TRUE : FALSE);
        if (found) {
            EXPECT_EQ(msg.wParam, c.expected);
        }
    }
    // The windows belong to the test's own thread, which goes on to run other tests, so they are
    // not left behind.
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(MessagesTest, QuitComesAfterMessagesAlreadyQueued) {
    // The quit is asked for first and the message posted second, yet the message must come out
    // first: a pending quit waits until no posted message is left.
    PostQuitMessage(3);
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 11, 0));
    MSG msg{};
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.wParam, 11u);
    // PM_NOREMOVE shows the quit without using it up, so the GetMessage after it still receives
    // it.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit is delivered once";
}

TEST(MessagesTest, GetMessageRefusesAWindowFilterOfAnotherThread) {
    LoopThread loop;
    MSG msg{};
    // The window belongs to the loop's thread, so the call must fail at once with -1 instead of
    // blocking on a queue that can never hold its messages.
    EXPECT_EQ(GetMessage(&msg, loop.window(), 0, 0), -1);
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
    // Ends the loop, which would otherwise stay blocked in GetMessage.
    ASSERT_TRUE(PostMessage(loop.window(), WM_APP, 0, 0));
    ASSERT_TRUE(loop.thread().Wait(kGenerousMs));
}

TEST(MessagesTest, WaitForEventsOrMessagePrefersEventsAndLeavesTheMessage) {
    Event stop(Kind::ManualReset);
    Event* events[] = {&stop};
    EXPECT_EQ(qy::WaitForEventsOrMessage(events, 0), qy::kWaitTimeout);

    // The id is taken in the capture, on the test's thread; asked for inside the function it would
    // be the poster's own.
    Thread poster([self = GetCurrentThreadId()] { return static_cast<DWORD>(PostThreadMessage(self, WM_USER, 5, 0)); });
    // With one event in the list, 0 stands for that event and 1, the number of events, for a
    // waiting message.
    EXPECT_EQ(qy::WaitForEventsOrMessage(events, kGenerousMs), 1);
    poster.Join();
    EXPECT_EQ(poster.exitCode(), static_cast<DWORD>(TRUE));
    stop.Set();
    // The message is still queued, since the wait above did not take it, but a set event goes
    // before it.
    EXPECT_EQ(qy::WaitForEventsOrMessage(events, 0), 0);

    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    stop.Reset();
    // Both sources are used up now, the event by Reset and the message by the peek, so the wait
    // times out again.
    EXPECT_EQ(qy::WaitForEventsOrMessage(events, 0), qy::kWaitTimeout);
}

}  // namespace
