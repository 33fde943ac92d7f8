// A host that leaves the server running with advises in flight and then exits, or unloads the library: the
// library's own teardown terminates the server while every queue, list and lock the terminate touches still
// exists, and the process ends promptly and cleanly. Each case runs in a child process that the test waits
// for with a deadline (a hang is a failure, and the child is killed); a sanitizer report in the child makes
// its exit status non-zero.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "vexa_host.h"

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
    int StartBusyServer() {
        if (api().InitializeVEXAServer() != 0) return kSetUpFailed;
        DWORD completion = 0;
        if (api().CreateAsynchCBCompletion(&Deliveries::Record, &completion) != 0) return kSetUpFailed;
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

}  // namespace
}  // namespace qy::test
