#include "platform/win32/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/win32/registry.h"
#include "platform/win32/serial_devices.h"
#include "platform/win32/serial_line.h"

namespace qy {
namespace {

using TimePoint = SerialClock::TimePoint;

LONG Win32ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EBUSY:
        case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
        case EBADF:
        case ENOTTY: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return kSerialDeviceError;
    }
}

// "COMn" with n from 1 and no leading zero, in any case; nullopt for every other name.
std::optional<unsigned long> ComPortNumber(const std::string& name) {
    constexpr std::size_t kMaxDigits = 9;
    if (name.size() < 4 || name.size() > 3 + kMaxDigits) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        if (static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) != "COM"[i]) return std::nullopt;
    }
    if (name[3] == '0') return std::nullopt;
    unsigned long number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return number;
}

// The device path whose SERIALCOMM value names port `number`.
std::optional<std::string> MappedDevicePath(unsigned long number) {
    for (const SerialCommValue& value : SerialCommValues()) {
        if (ComPortNumber(value.port) == number) return value.device;
    }
    return std::nullopt;
}

class SteadyClock final : public SerialClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    int PollTimeout(TimePoint until) override {
        // A poll ends at the latest after a day; a longer wait goes round again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
    }
};

bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned int deviceMajor = major(st.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;  // the Unix 98 pseudo-terminal slaves
}

// Start bit, data bits, parity bit and stop bits, at the line's rate, rounded up to whole microseconds.
std::chrono::microseconds CharacterTime(const SerialLineSettings& settings) {
    const unsigned bits = 1u + settings.dataBits + (settings.parity != NOPARITY ? 1u : 0u) +
                          (settings.stopBits == TWOSTOPBITS ? 2u : 1u);
    return std::chrono::microseconds((bits * 1'000'000ull + settings.baudRate - 1) / settings.baudRate);
}

bool HungUp(int fd) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

SerialClock& SteadySerialClock() {
    static SteadyClock clock;
    return clock;
}

std::string ResolveSerialPortName(const std::string& name) {
    const auto number = ComPortNumber(name);
    if (!number) return name;
    if (auto mapped = MappedDevicePath(*number)) return *mapped;
    return "/dev/ttyS" + std::to_string(*number - 1);
}

SerialPort::SerialPort(SerialClock& clock) : clock_(clock), cancelFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (cancelFd_ < 0) throw std::system_error(errno, std::generic_category(), "serial port cancel event");
}

SerialPort::~SerialPort() {
    Close();
    ::close(cancelFd_);
}

LONG SerialPort::Open(const std::string& name) {
    if (fd_ >= 0) return ERROR_INVALID_HANDLE;
    const std::string path = ResolveSerialPortName(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Win32ErrorFromErrno(errno);
    auto fail = [fd](LONG error) {
        ::close(fd);
        return error;
    };
    if (!isatty(fd)) return fail(ERROR_INVALID_HANDLE);
    // TIOCEXCL keeps other programs out but does not stop a privileged one, this process included; the
    // lock on the device node does, for every open that asks for it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(Win32ErrorFromErrno(errno));
    if (ioctl(fd, TIOCEXCL) != 0) return fail(Win32ErrorFromErrno(errno));
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        return fail(Win32ErrorFromErrno(error));
    }
    MakeRawLine(t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        return fail(Win32ErrorFromErrno(error));
    }
    fd_ = fd;
    return ERROR_SUCCESS;
}

LONG SerialPort::Configure(const SerialLineSettings& settings) {
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    termios before{};
    if (tcgetattr(fd_, &before) != 0) return Win32ErrorFromErrno(errno);
    termios t = before;
    if (!SetLineSettings(t, settings)) return ERROR_INVALID_PARAMETER;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) {
        // The C library reads the line back and fails when the driver dropped the parity or the character
        // size. A pseudo-terminal always does (it frames nothing: 8 bits, no parity) after taking the rest.
        if (errno != EINVAL || !IsPseudoTerminal(fd_)) return Win32ErrorFromErrno(errno);
    }

    // A driver without mark/space parity drops CMSPAR and still reports success, which would leave the
    // line on odd or even parity. (Pseudo-terminals force 8 bits without parity but keep CMSPAR, so this
    // is the one bit worth reading back.)
    if (t.c_cflag & CMSPAR) {
        termios applied{};
        if (tcgetattr(fd_, &applied) != 0) return Win32ErrorFromErrno(errno);
        if (!(applied.c_cflag & CMSPAR)) {
            tcsetattr(fd_, TCSANOW, &before);
            return ERROR_INVALID_PARAMETER;
        }
    }
    charTime_ = CharacterTime(settings);
    return ERROR_SUCCESS;
}

SerialPort::Wait SerialPort::WaitFor(short events, TimePoint until, LONG& error) const {
    for (;;) {
        std::array<pollfd, 3> fds{pollfd{cancelFd_, POLLIN, 0}, pollfd{fd_, events, 0},
                                  pollfd{clock_.WakeHandle(), POLLIN, 0}};
        const int rc = ::poll(fds.data(), fds.size(), clock_.PollTimeout(until));
        if (rc < 0) {
            if (errno == EINTR) continue;
            error = Win32ErrorFromErrno(errno);
            return Wait::Failed;
        }
        if (fds[2].revents & POLLIN) clock_.Woken();
        if (fds[0].revents & POLLIN) return Wait::Cancelled;
        if (fds[1].revents & events) return Wait::Ready;
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            error = kSerialDeviceError;
            return Wait::Failed;
        }
        if (clock_.Now() >= until) return Wait::TimedOut;
    }
}

std::size_t SerialPort::TakeAhead(std::span<BYTE> buffer) noexcept {
    const std::size_t count = std::min(buffer.size(), aheadEnd_ - aheadBegin_);
    std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(aheadBegin_), count, buffer.begin());
    aheadBegin_ += count;
    if (aheadBegin_ == aheadEnd_) DropAhead();
    return count;
}

SerialTransfer SerialPort::Read(std::span<BYTE> buffer, Milliseconds total, Milliseconds gap) {
    if (fd_ < 0) return {0, SerialEnd::Error, ERROR_INVALID_HANDLE};
    if (cancelled_.load(std::memory_order_acquire)) return {0, SerialEnd::Cancelled, ERROR_OPERATION_ABORTED};
    const auto deadline = clock_.Now() + total;
    std::size_t count = TakeAhead(buffer);
    TimePoint lastByte = count > 0 ? clock_.Now() : TimePoint{};
    for (;;) {
        if (count == buffer.size()) return {count, SerialEnd::Complete, ERROR_SUCCESS};
        const bool gapFirst = count > 0 && lastByte + gap < deadline;
        LONG error = ERROR_SUCCESS;
        switch (WaitFor(POLLIN, gapFirst ? lastByte + gap : deadline, error)) {
            case Wait::Cancelled: return {count, SerialEnd::Cancelled, ERROR_OPERATION_ABORTED};
            case Wait::Failed: return {count, SerialEnd::Error, error};
            case Wait::TimedOut:
                if (gapFirst) return {count, SerialEnd::Gap, ERROR_SUCCESS};
                return {count, SerialEnd::Deadline, ERROR_TIMEOUT};
            case Wait::Ready: break;
        }
        // A short request reads ahead into the port's own buffer (empty here: TakeAhead emptied it or the
        // caller's buffer is full); a long one reads straight into the caller's.
        const std::size_t wanted = buffer.size() - count;
        const bool ahead = wanted < ahead_.size();
        const ssize_t n =
            ahead ? ::read(fd_, ahead_.data(), ahead_.size()) : ::read(fd_, buffer.data() + count, wanted);
        if (n == 0) {
            // A raw line also reads 0 when it is empty (another reader was quicker); only a hang-up ends.
            if (HungUp(fd_)) return {count, SerialEnd::Error, kSerialDeviceError};
            continue;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return {count, SerialEnd::Error, Win32ErrorFromErrno(errno)};
        }
        if (ahead) {
            aheadEnd_ = static_cast<std::size_t>(n);
            count += TakeAhead(buffer.subspan(count));
        } else {
            count += static_cast<std::size_t>(n);
        }
        lastByte = clock_.Now();
        // A line that never goes quiet must not hold the caller past its deadline.
        if (count < buffer.size() && lastByte >= deadline) return {count, SerialEnd::Deadline, ERROR_TIMEOUT};
    }
}

SerialTransfer SerialPort::Write(std::span<const BYTE> data, Milliseconds total) {
    if (fd_ < 0) return {0, SerialEnd::Error, ERROR_INVALID_HANDLE};
    if (cancelled_.load(std::memory_order_acquire)) return {0, SerialEnd::Cancelled, ERROR_OPERATION_ABORTED};
    const auto deadline = clock_.Now() + total;
    std::size_t count = 0;
    auto abandon = [&](SerialEnd end, LONG error) {
        tcflush(fd_, TCOFLUSH);
        return SerialTransfer{count, end, error};
    };
    // The line normally takes a request at once: the wait comes only when it is full.
    bool wait = false;
    while (count < data.size()) {
        if (wait) {
            LONG error = ERROR_SUCCESS;
            switch (WaitFor(POLLOUT, deadline, error)) {
                case Wait::Cancelled: return abandon(SerialEnd::Cancelled, ERROR_OPERATION_ABORTED);
                case Wait::Failed: return {count, SerialEnd::Error, error};
                case Wait::TimedOut: return abandon(SerialEnd::Deadline, ERROR_TIMEOUT);
                case Wait::Ready: break;
            }
        }
        const ssize_t n = ::write(fd_, data.data() + count, data.size() - count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                wait = true;
                continue;
            }
            return {count, SerialEnd::Error, Win32ErrorFromErrno(errno)};
        }
        count += static_cast<std::size_t>(n);
        wait = true;
        if (count < data.size() && clock_.Now() >= deadline) return abandon(SerialEnd::Deadline, ERROR_TIMEOUT);
    }
    return {count, SerialEnd::Complete, ERROR_SUCCESS};
}

bool SerialPort::Drain(Milliseconds total) {
    if (fd_ < 0) return false;
    const auto deadline = clock_.Now() + total;
    for (;;) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return false;
        if (queued <= 0) return true;
        const auto now = clock_.Now();
        if (now >= deadline) return false;
        // No event says that the output queue has emptied: wait as long as the line needs to send what is
        // queued (at least a millisecond), then look again.
        const auto needed = std::max<std::chrono::microseconds>(charTime_ * queued, std::chrono::milliseconds(1));
        LONG error = ERROR_SUCCESS;
        // With no events asked for, only a cancel, a hang-up or the time ends the wait.
        if (WaitFor(0, std::min<TimePoint>(deadline, now + needed), error) != Wait::TimedOut) return false;
    }
}

LONG SerialPort::Purge(bool input, bool output, Milliseconds drain) {
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    const bool discardOutput = output && !Drain(drain);
    if (input) DropAhead();
    if (!input && !discardOutput) return ERROR_SUCCESS;
    const int queues = input && discardOutput ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return tcflush(fd_, queues) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
}

void SerialPort::Cancel() {
    cancelled_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    // The counter only fails to take a 1 when it is near 2^64, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t n = ::write(cancelFd_, &one, sizeof one);
}

void SerialPort::ResetCancel() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(cancelFd_, &value, sizeof value);  // EAGAIN when not cancelled
    cancelled_.store(false, std::memory_order_release);
}

void SerialPort::Close(Milliseconds drain) {
    if (fd_ < 0) return;
    if (!Drain(drain)) tcflush(fd_, TCOFLUSH);
    // The exclusive flag belongs to the terminal, not to this descriptor: clear it so that the next
    // owner can open the device once this one is done (the lock goes with the descriptor).
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    DropAhead();
}

}  // namespace qy
