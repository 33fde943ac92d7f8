#include "tests/serialkit/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <system_error>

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

}  // namespace serialkit
