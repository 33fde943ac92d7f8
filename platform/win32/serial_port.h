#pragma once
// A serial port on a tty: exclusive open by name, line settings in raw mode, reads and writes bounded by
// deadlines on the steady clock, cancellation from another thread, and purge.
//
// No transfer outlives its call: every read and write is a poll loop on the caller's thread over a
// non-blocking descriptor, so when Read or Write returns, nothing will touch the caller's buffer any more.
//
// System calls per transfer: a write is tried at once and waits only when the line cannot take it; a read
// takes in whatever the line holds, up to kReadAhead bytes, and keeps what the caller did not ask for, so
// the next read of the same reply finds it without a call. The bytes kept are the line's in every other
// respect: later reads return them first, in order, and Purge and Close discard them with the rest.
//
// A write that returns complete has handed its bytes to the line, and they are the peer's from then on:
// Purge and Close let them leave first (bounded by the time given) and discard only output that could not
// leave by then. Discarding them at once would lose a protocol's closing byte (an acknowledgement, an
// end of transmission) whenever the purge comes before the line has sent it; on a pseudo-terminal the
// "output queue" is the peer's unread input, so it would be lost even after it was delivered.
//
// Time: deadlines and gaps are measured on a SerialClock, the steady clock unless the port is given another
// (a test's hand-driven clock reaches a deadline without waiting for it).
//
// Threads: one thread at a time opens, configures, reads, writes, purges and closes the port (a
// communication manager's worker, after the thread that built the manager has opened it). Cancel and
// ResetCancel may be called from any thread at any time, also while the port is closed.
//
// Errors are Win32 numbers: ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND for a name that names nothing,
// ERROR_ACCESS_DENIED for a port that is already open (here or in another process) or not permitted,
// ERROR_INVALID_HANDLE for a file that is not a terminal or a port that is not open, ERROR_INVALID_PARAMETER
// for line settings the port cannot take, ERROR_TIMEOUT and ERROR_OPERATION_ABORTED for transfers that ran
// out of time or were cancelled, and kSerialDeviceError for a device that failed or hung up.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "platform/win32/types.h"

// Parity codes of the line settings.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;

// Stop-bit codes of the line settings.
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

// Purge flags, by their published values.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

namespace qy {

// ERROR_GEN_FAILURE: the device stopped working or hung up under a transfer.
constexpr LONG kSerialDeviceError = 31;

struct SerialLineSettings {
    DWORD baudRate = 9600;  // one of the standard rates, 50 to 4000000
    BYTE dataBits = 8;      // 5 to 8
    BYTE parity = NOPARITY;
    BYTE stopBits = ONESTOPBIT;  // ONE5STOPBITS does not exist on this platform and is refused
};

// Why a transfer ended.
enum class SerialEnd {
    Complete,   // every byte asked for was transferred
    Gap,        // read only: bytes arrived, then the line stayed quiet for the gap
    Deadline,   // the total deadline passed first
    Cancelled,  // Cancel was called (before or during the transfer)
    Error,      // the device failed; error holds the Win32 number
};

struct SerialTransfer {
    std::size_t count = 0;  // bytes transferred, also when the transfer ended early
    SerialEnd end = SerialEnd::Complete;
    LONG error = ERROR_SUCCESS;  // ERROR_SUCCESS for Complete and Gap, ERROR_TIMEOUT for Deadline,
                                 // ERROR_OPERATION_ABORTED for Cancelled, the device's error otherwise
};

// The device path a port name opens: "COMn" (any case, n from 1, no leading zero) is looked up among the
// values of HKEY_LOCAL_MACHINE "HARDWARE\DEVICEMAP\SERIALCOMM" (value name: device path, data: "COMn"),
// else it is /dev/ttyS<n-1>; any other name is used as a path unchanged.
std::string ResolveSerialPortName(const std::string& name);

// The time a serial port measures its deadlines in, and how it waits for one.
class SerialClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~SerialClock() = default;
    virtual TimePoint Now() = 0;
    // How long a wait that ends at `until` may block in poll(), in poll()'s terms: milliseconds, -1 without
    // limit, 0 not at all. A clock that moves only when told returns -1 and wakes the waiter through WakeHandle.
    virtual int PollTimeout(TimePoint until) = 0;
    // A descriptor that becomes readable when the time has been moved on (-1: none, the time moves by
    // itself); a waiting port polls it beside the line and calls Woken when it was readable.
    virtual int WakeHandle() { return -1; }
    virtual void Woken() {}
};

// The steady clock; shared by every port that is given no other.
SerialClock& SteadySerialClock();

class SerialPort {
public:
    using Milliseconds = std::chrono::milliseconds;
    // The most a read takes in beyond what its caller asked for (a whole Modbus frame, and more).
    static constexpr std::size_t kReadAhead = 512;
    static constexpr Milliseconds kDefaultDrain{2000};

    // clock must outlive the port. Throws std::system_error when no cancellation descriptor can be had.
    explicit SerialPort(SerialClock& clock = SteadySerialClock());
    ~SerialPort();  // closes the port
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port for exclusive use; a second open of the same device, by this or another process,
    // fails with ERROR_ACCESS_DENIED until the first is closed. The line is put in raw mode (no
    // translation, no echo, no flow control, receiver on, modem lines ignored) and otherwise keeps its
    // settings until Configure. ERROR_INVALID_HANDLE when this object already has a port open.
    LONG Open(const std::string& name);
    bool IsOpen() const { return fd_ >= 0; }

    // Applies the line settings; ERROR_INVALID_PARAMETER (and the line unchanged) for a rate that is not
    // standard, data bits outside 5-8, an unknown parity, stop bits other than one or two, or mark or
    // space parity on a driver that cannot do them.
    LONG Configure(const SerialLineSettings& settings);

    // Reads up to buffer.size() bytes. Ends Complete when all arrived; otherwise at whichever comes
    // first: Gap when at least one byte arrived and then none for `gap`, Deadline when `total` has passed
    // since the call (also while bytes keep coming), Cancelled, or Error. The count says what arrived.
    SerialTransfer Read(std::span<BYTE> buffer, Milliseconds total, Milliseconds gap);

    // Writes the bytes within `total`. A write that ends early (Deadline, Cancelled) discards what the
    // port still holds for output, so no part of an abandoned request goes out later.
    SerialTransfer Write(std::span<const BYTE> data, Milliseconds total);

    // Waits until the bytes that completed writes handed over have left the port, at most `total`: true when
    // they have (at once where the driver keeps no queue of its own, as on a pseudo-terminal); false when some
    // are still queued at the end, on Cancel, or when the port is not open or failed.
    bool Drain(Milliseconds total);

    // Input: discards what the port has received and not yet been read, the bytes read ahead included.
    // Output: lets what completed writes handed over leave the port (Drain, for at most `drain`), then
    // discards only what is still queued, so a purge never eats the last bytes of the exchange before it.
    // Both by default; `drain` defaults to the serial manager's default time-out.
    LONG Purge(bool input = true, bool output = true, Milliseconds drain = kDefaultDrain);

    // Makes the transfer in progress, and every later one, end at once with Cancelled, until ResetCancel.
    void Cancel();
    void ResetCancel();

    // Idempotent. Nothing is pending by construction, so closing needs no abort. What completed writes
    // handed over may leave the port for at most `drain` first; what is queued then is discarded, so that
    // closing never waits on a line that cannot send (the driver would hold the close for half a minute).
    void Close(Milliseconds drain = Milliseconds::zero());

    // The open descriptor (-1 when closed), for the platform layer's own checks and for tests.
    int nativeHandle() const { return fd_; }

private:
    enum class Wait { Ready, Cancelled, TimedOut, Failed };
    Wait WaitFor(short events, SerialClock::TimePoint until, LONG& error) const;
    // Moves bytes read ahead into the front of buffer; the count moved.
    std::size_t TakeAhead(std::span<BYTE> buffer) noexcept;
    void DropAhead() noexcept { aheadBegin_ = aheadEnd_ = 0; }

    SerialClock& clock_;
    int fd_ = -1;
    // How long the line takes to send one character with its start, parity and stop bits, rounded up; the
    // drain waits that long per queued character before it looks again (no event says the queue emptied).
    std::chrono::microseconds charTime_{1042};  // 9600 baud, 8 data bits, no parity, one stop bit
    int cancelFd_ = -1;  // eventfd; readable while cancelled
    // Set and cleared with the eventfd, so a transfer that starts cancelled ends without a system call.
    std::atomic<bool> cancelled_{false};
    // Bytes received and not yet read: ahead_[aheadBegin_, aheadEnd_). The transferring thread only.
    std::array<BYTE, kReadAhead> ahead_{};
    std::size_t aheadBegin_ = 0;
    std::size_t aheadEnd_ = 0;
};

}  // namespace qy
