#pragma once
// CCommRS232Mgr: the communication manager of a serial port. It reads the resource's communication settings
// from the configuration database (the generic-resource row of the server's type, else the legacy serial
// row), opens the port for exclusive use with those line settings, and gives the protocol unit's transfers
// bounded reads and writes and a purge.
//
// Settings text (written by the configuration libraries):
//     Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000
// Fields are read in that order; the first one that is missing or malformed ends the reading, and it and
// every later field keep their defaults: no port, 9600 baud, parity 0 (none), 8 data bits, stop bits 0
// (one), time-out 2000 ms. The port text ends at a semicolon or an apostrophe and may be at most 128
// characters. Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space; stop-bit codes: 0 one, 1 one and a
// half (not available on this platform: the set-up fails), 2 two. A server whose profile asks for the
// colon form ("COM1:9600:None:8:0", colon_settings.h) has its generic-resource text read that way instead.
//
// Reads: one read waits for the bytes asked for until the time-out has passed since the call; whatever
// arrived by then is the reply (a short one is reported as read, the unit checks its length), nothing at
// all is 32828. The line's inter-byte time-out equals the whole read's, and it can only start once a byte
// has arrived, so a quiet line never ends a read before the deadline does: a read lasts until all bytes
// are in or the time-out has passed. A late reply is read until that deadline and reported short rather
// than thrown away. No transfer outlives its call.
//
// Threads: construction and destruction run in the thread that loads or terminates the server; Read, Write,
// Purge and SetTimeout only in the manager's worker (protocol units call them from DoRead and DoWrite).
// CancelTransfers may be called from any thread.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "framework/base/status_codes.h"
#include "framework/managers/comm_mgr.h"
#include "platform/win32/serial_port.h"
#include "platform/win32/types.h"

namespace qy {

class CCommRS232Mgr : public CCommMgr {
public:
    static constexpr DWORD kDefaultTimeout = 2000;
    static constexpr std::size_t kMaxPortText = 128;

    // The communication settings of a resource, as the settings text and the legacy row carry them.
    struct Settings {
        std::string port;
        int baudRate = 9600;
        int parity = NOPARITY;
        int dataBits = 8;
        int stopBits = ONESTOPBIT;
        DWORD timeout = kDefaultTimeout;
    };

    // Reads the settings of the resource and opens and configures its port. Throws StatusError(32830) when
    // the settings cannot be read through either row or are refused, or the port cannot be opened or
    // configured; std::bad_alloc on memory exhaustion (32835 at the hook).
    explicit CCommRS232Mgr(const std::string& resourceName);
    // Stops the worker (ending a transfer in progress at once), then discards stale input and closes the
    // port, letting what was written leave first (within the time-out).
    ~CCommRS232Mgr() override;

    // Reads up to *length bytes into buffer; *length becomes the number read. 0 when all arrived, and also
    // for a short reply once the time-out has passed (the unit checks *length); 32828 with *length 0 when
    // nothing arrived within the time-out; 32768 when the transfer was cancelled (the stop path); 32800 when
    // the port failed, also for every later transfer of the task once it found the device gone (below);
    // 32830 when the port is gone and could not be opened again. Later revision (synchronous I/O): 0 only
    // when all arrived, 32828 for a short reply or none, 32800 for any failure (serial_blocking_status.h),
    // and 32830 as in the older one.
    //
    // A port whose device fails or hangs up under a read or write (a USB adapter unplugged) is closed at
    // once; the worker opens it again by its name before its next task, one attempt per task, so the
    // devices on it and their advises recover with the first task after the device is back.
    DWORD Read(BYTE* buffer, DWORD* length);
    // Sends the bytes within the time-out: 0, 32828 when the time-out passed first, 32768 when cancelled,
    // 32800 when the port failed or its device is gone, 32830 when it could not be opened again (as Read;
    // later revision: 32800 for every other failure).
    DWORD Write(const BYTE* data, DWORD length) override;
    // Discards what the port holds in the directions the flags name: input for PURGE_RXABORT or
    // PURGE_RXCLEAR; output for PURGE_TXABORT or PURGE_TXCLEAR, where what completed writes handed over
    // leaves the port first (within the time-out) and only what could not leave by then is discarded: a
    // purge forgets an abandoned exchange, never the last bytes of a finished one. No transfer is ever left
    // pending, so an abort flag does what its clear flag does. 0, or 32800 when the port is not open or the
    // purge fails.
    DWORD Purge(DWORD flags);

    // The bound of every read and write in milliseconds; units may change it before each transfer.
    DWORD GetTimeout() const noexcept { return timeout_.load(std::memory_order_relaxed); }
    void SetTimeout(DWORD milliseconds) noexcept { timeout_.store(milliseconds, std::memory_order_relaxed); }

    const std::string& GetPortName() const noexcept { return settings_.port; }
    int GetBaudRate() const noexcept { return settings_.baudRate; }
    int GetParity() const noexcept { return settings_.parity; }
    int GetDataBits() const noexcept { return settings_.dataBits; }
    int GetStopBits() const noexcept { return settings_.stopBits; }

    // Ends the transfer in progress, and every later one, at once (status 32768). For the stop path;
    // thread-safe.
    void CancelTransfers() { port_.Cancel(); }

    // Reads a settings text into settings (see the top of this file). False when the text is refused: a
    // port text longer than kMaxPortText, or a negative time-out.
    static bool ParseSettings(std::string_view text, Settings& settings);

protected:
    void OnStopRequested() override { CancelTransfers(); }

    // The generic-resource row: true with the settings read; false when the row cannot be read (no
    // database object, no row for this resource and server type, a settings value that is neither text
    // nor bytes). Throws StatusError(32830) when the text is refused.
    bool ReadSettings(const std::string& resourceName);
    // The legacy serial row; throws StatusError(32830) when it cannot be read or is refused.
    void ReadLegacySettings(const std::string& resourceName);

    // Reopens a port that went away (see Read) before the task's transfer.
    void ServeTask(CTask* task) override;

private:
    // Opens and configures the port by its name: 0, or 32830 with the port closed.
    DWORD OpenPort();
    void ClosePort();
    // Closes the port when the transfer found the device gone.
    void NoteTransfer(const SerialTransfer& result);

    Settings settings_;  // fixed once constructed
    // What a transfer on the closed port answers: 32800 once the device went away, 32830 once opening it
    // again failed. The worker only.
    DWORD closedStatus_ = status::kGeneralFailure;
    std::atomic<DWORD> timeout_{kDefaultTimeout};
    SerialPort port_;
};

}  // namespace qy
