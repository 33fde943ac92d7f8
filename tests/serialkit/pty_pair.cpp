#include "tests/serialkit/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace serialkit {
namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

PtyPair::PtyPair() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (master_.get() < 0) Fail("posix_openpt");
    if (grantpt(master_.get()) != 0) Fail("grantpt");
    if (unlockpt(master_.get()) != 0) Fail("unlockpt");
    char path[128];
    if (ptsname_r(master_.get(), path, sizeof path) != 0) Fail("ptsname_r");
    slavePath_ = path;
    spareSlave_ = OpenRawTty(slavePath_);
    MakeRaw(master_.get());
}

bool PtyPair::AwaitSlaveInput(std::size_t count) const {
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    for (;;) {
        int pending = 0;
        if (ioctl(spareSlave_.get(), FIONREAD, &pending) != 0) return false;
        if (static_cast<std::size_t>(pending) >= count) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        // The first bytes wake the poll; a write that the line delivers in pieces (rare for a few bytes)
        // is waited for by yielding until the rest is in.
        pollfd p{spareSlave_.get(), POLLIN, 0};
        if (pending == 0) {
            if (poll(&p, 1, PollTimeout(until)) < 0 && errno != EINTR) return false;
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace serialkit
