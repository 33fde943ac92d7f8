// A host that leaves the server running with advises in flight and then exits, or unloads the library: the
// library's own teardown terminates the server while every queue, list and lock the terminate touches still
// exists, and the process ends promptly and cleanly; a thread that calls an export while another runs
// exit() is answered 32808 once the teardown has begun, without touching what it destroys. Each case runs in a child process that the test waits
// for with a deadline (a hang is a failure, and the child is killed); a sanitizer report in the child makes
// its exit status non-zero.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/serverhost/vexa_host.h"

namespace qy::test {
namespace {

// Runs body in a child process, which ends with body's result unless body ends the process itself. The
// child's exit status (128 + the signal when a signal ended it), or nullopt when it had not ended within
// the deadline (it is killed then).
std::optional<int> RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return std::nullopt;
    }
    if (pid == 0) {
        ::_exit(body());
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (pidfd >= 0) {
        pollfd child{pidfd, POLLIN, 0};
        ended = ::poll(&child, 1, static_cast<int>(deadline.count())) == 1;
        ::close(pidfd);
    } else {
        ADD_FAILURE() << "no process descriptor for the child: the wait is unbounded";
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ended) {
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr int kSetUpFailed = 90;

class ProcessEnd : public HostTest {
protected:
    // The callbacks' record is built before the library is loaded, so that at exit it is destroyed after
    // the library's teardown has stopped the thread that calls them.
    ProcessEnd() { Deliveries::Get().Clear(); }

    // In the child: the server running, with rate-0 advises on two resources whose results the callback
    // thread delivers while the workers queue more. 0, or kSetUpFailed.
    int StartBusyServer(CompletionCallback callback = &Deliveries::Record) {
        if (api().InitializeVEXAServer() != 0) return kSetUpFailed;
        DWORD completion = 0;
        if (api().CreateAsynchCBCompletion(callback, &completion) != 0) return kSetUpFailed;
        int index = 0;
        for (const char* device : {"PLC1", "PLC2"}) {
            DWORD point = 0;
            DWORD task = 0;
            if (api().CreateTagIOPoint("Tank", device, &point) != 0 ||
                api().Advise(point, 0, FALSE, buffers_[index++], sizeof buffers_[0], completion, 1, &task) != 0) {
                return kSetUpFailed;
            }
        }
        return Deliveries::Get().WaitCount(50) ? 0 : kSetUpFailed;
    }

    WORD buffers_[2][2] = {};
};

constexpr auto kChildDeadline = std::chrono::seconds(30);

TEST_F(ProcessEnd, ExitWithTheServerRunningEndsCleanly) {
    const std::optional<int> status = RunInChild(
        [&] {
            if (const int failed = StartBusyServer()) return failed;
            std::exit(0);  // no terminate: the library's teardown at exit must do it
        },
        kChildDeadline);
    ASSERT_TRUE(status.has_value()) << "the process did not end";
    EXPECT_EQ(*status, 0);
}

TEST_F(ProcessEnd, UnloadWithTheServerRunningEndsCleanly) {
    const std::optional<int> status = RunInChild(
        [&] {
            if (const int failed = StartBusyServer()) return failed;
            library_.reset();  // no terminate: the library's teardown at unload must do it
            std::exit(0);
        },
        kChildDeadline);
    ASSERT_TRUE(status.has_value()) << "the process did not end";
    EXPECT_EQ(*status, 0);
}

// The child's meeting points for the export during exit: kernel pipes and plain atomics, nothing that the
// exit destroys. The caller writes to `released` when an export answered it 32808; the report to the
// parent is a letter a step: 'H' the callback thread is held inside the teardown's terminate, 'S' the
// caller had 32808, 'T' the held callback gave up waiting for that.
int released[2] = {-1, -1};
int report[2] = {-1, -1};
std::atomic<bool> exiting{false};
std::atomic<bool> holding{false};

// Until the exit: counted as usual. Once it has begun, the first callback holds the callback thread (and
// so the teardown's terminate, which waits for it) until the caller has been answered 32808.
void HoldTheTeardown(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    if (!exiting.load()) {
        Deliveries::Record(item, status, buffer, size, time, userData);
        return;
    }
    if (holding.exchange(true)) return;
    [[maybe_unused]] ssize_t n = ::write(report[1], "H", 1);
    pollfd answered{released[0], POLLIN, 0};
    if (::poll(&answered, 1, 10'000) != 1) n = ::write(report[1], "T", 1);
}

TEST_F(ProcessEnd, AnExportDuringTheTeardownAtExitAnswers32808) {
    ASSERT_EQ(::pipe(released), 0);
    ASSERT_EQ(::pipe(report), 0);
    const std::optional<int> status = RunInChild(
        [&] {
            if (const int failed = StartBusyServer(&HoldTheTeardown)) return failed;
            exiting.store(true);
            std::thread([this] {
                for (;;) {
                    VARTYPE type = 0;
                    WORD access = 0;
                    if (api().ValidateIOPoint("PLC1", "Tank", 1, &type, &access) == 32808) {
                        [[maybe_unused]] ssize_t n = ::write(report[1], "S", 1);
                        n = ::write(released[1], "x", 1);
                        return;
                    }
                }
            }).detach();
            std::exit(0);
        },
        kChildDeadline);
    ::close(report[1]);
    std::string steps;
    char step = 0;
    while (::read(report[0], &step, 1) == 1) steps += step;
    ::close(report[0]);
    ::close(released[0]);
    ::close(released[1]);
    ASSERT_TRUE(status.has_value()) << "the process did not end";
    EXPECT_EQ(*status, 0);
    // The caller was answered while the callback was held inside the terminate (or before the terminate
    // delivered it): the exports were closed before the terminate began, not after it ended.
    EXPECT_TRUE(steps == "HS" || steps == "SH") << steps;
}

}  // namespace
}  // namespace qy::test
