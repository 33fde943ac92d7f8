// The platform's serial port on pseudo-terminals: names, exclusive open, line settings, raw bytes,
// reads that end complete / by the gap / at the deadline / on hang-up, writes, purge and cancel.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <future>
#include <sstream>
#include <functional>
#include <numeric>

#include "platform/win32/registry.h"
#include "platform/win32/serial_line.h"
#include "platform/win32/serial_port.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/manual_serial_clock.h"
#include "tests/serialkit/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using qy::SerialEnd;
using qy::SerialLineSettings;
using qy::SerialPort;
using serialkit::Bytes;
using serialkit::Hex;
using serialkit::PtyPair;
using Clock = std::chrono::steady_clock;

constexpr const char* kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

void MapComPort(const std::string& devicePath, const std::string& portName) {
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, kSerialComm, devicePath, portName), ERROR_SUCCESS);
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        qy::UseInMemoryRegistry();
        ASSERT_EQ(port.Open(pty.slavePath()), ERROR_SUCCESS);
    }

    // Blocks until the port has `count` bytes waiting, so a purge or a read meets them all.
    void AwaitPending(std::size_t count) {
        pollfd p{port.nativeHandle(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, static_cast<int>(serialkit::kGenerous.count())), 1);
        int pending = 0;
        ASSERT_EQ(ioctl(port.nativeHandle(), FIONREAD, &pending), 0);
        ASSERT_EQ(static_cast<std::size_t>(pending), count);
    }

    PtyPair pty;
    SerialPort port;
};

TEST(SerialPortName, ComNamesResolveThroughTheDeviceMapElseToTtyS) {
    qy::UseInMemoryRegistry();
    MapComPort("/dev/ttyUSB7", "COM3");
    MapComPort("/dev/ttyACM0", "com10");
    ASSERT_EQ(qy::RegSetDword(HKEY_LOCAL_MACHINE, kSerialComm, "/dev/notaname", 4), ERROR_SUCCESS);
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM3", "/dev/ttyUSB7"},   {"com3", "/dev/ttyUSB7"},   {"COM10", "/dev/ttyACM0"},
        {"COM1", "/dev/ttyS0"},     {"COM4", "/dev/ttyS3"},     {"Com12", "/dev/ttyS11"},
        {"COM0", "COM0"},           {"COM03", "COM03"},         {"COM", "COM"},
        {"COM3x", "COM3x"},         {"COM1234567890", "COM1234567890"},
        {"/dev/pts/9", "/dev/pts/9"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qy::ResolveSerialPortName(c.name), c.path) << c.name;
    }
}

TEST_F(SerialPortTest, OpensThroughAComMapping) {
    port.Close();
    MapComPort(pty.slavePath(), "COM7");
    ASSERT_EQ(port.Open("COM7"), ERROR_SUCCESS);
    const Bytes hello = Hex("48 69");
    EXPECT_EQ(port.Write(hello, 1s).end, SerialEnd::Complete);
    EXPECT_EQ(serialkit::ReadUpTo(pty.master(), 2), hello);
}

TEST(SerialPortOpen, NamesThatAreNoPortAreRefused) {
    qy::UseInMemoryRegistry();
    MapComPort("/nonexistent/ttyX", "COM9");
    const struct {
        const char* name;
        LONG error;
    } cases[] = {
        {"/dev/definitely-not-a-port", ERROR_FILE_NOT_FOUND},
        {"COM9", ERROR_FILE_NOT_FOUND},    // mapped to a device that is not there
        {"COM250", ERROR_FILE_NOT_FOUND},  // /dev/ttyS249
        {"/dev/null", ERROR_INVALID_HANDLE},  // exists, but is not a terminal
        {"/tmp", ERROR_ACCESS_DENIED},
        {"", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SerialPort port;
        EXPECT_EQ(port.Open(c.name), c.error) << c.name;
        EXPECT_FALSE(port.IsOpen()) << c.name;
    }
}

TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed) {
    MapComPort(pty.slavePath(), "COM5");
    SerialPort second;
    EXPECT_EQ(second.Open(pty.slavePath()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(second.Open("COM5"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(port.Open(pty.slavePath()), ERROR_INVALID_HANDLE);  // this object already has it
    port.Close();
    EXPECT_EQ(second.Open("COM5"), ERROR_SUCCESS);
}

TEST_F(SerialPortTest, OpenLeavesTheLineRaw) {
    termios t{};
    ASSERT_EQ(tcgetattr(port.nativeHandle(), &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});

    // Every byte value passes unchanged both ways, and nothing is echoed back.
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), all));
    Bytes got(all.size());
    const auto read = port.Read(got, 5s, 5s);
    EXPECT_EQ(read.end, SerialEnd::Complete);
    EXPECT_EQ(got, all);
    ASSERT_EQ(port.Write(all, 5s).end, SerialEnd::Complete);
    EXPECT_EQ(serialkit::ReadUpTo(pty.master(), all.size()), all);
}

struct LineCase {
    SerialLineSettings settings;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;
    tcflag_t stop;
};

// Applied one after the other, so a bit left over from the row before shows.
const LineCase kLineCases[] = {
    {{1200, 5, MARKPARITY, ONESTOPBIT}, B1200, CS5, PARENB | CMSPAR | PARODD, 0},
    {{9600, 8, NOPARITY, ONESTOPBIT}, B9600, CS8, 0, 0},
    {{19200, 7, EVENPARITY, TWOSTOPBITS}, B19200, CS7, PARENB, CSTOPB},
    {{4800, 6, SPACEPARITY, TWOSTOPBITS}, B4800, CS6, PARENB | CMSPAR, CSTOPB},
    {{115200, 8, ODDPARITY, ONESTOPBIT}, B115200, CS8, PARENB | PARODD, 0},
    {{4000000, 7, NOPARITY, TWOSTOPBITS}, B4000000, CS7, 0, CSTOPB},
};

TEST(SerialLine, SettingsMapToTermios) {
    termios t{};
    t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CREAD | CLOCAL;
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.settings.baudRate);
        ASSERT_TRUE(qy::SetLineSettings(t, c.settings));
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        EXPECT_EQ(t.c_cflag & CSTOPB, c.stop);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
    }
}

TEST_F(SerialPortTest, ConfigureAppliesTheSettingsToTheLine) {
    // A pseudo-terminal forces 8 data bits without parity enable; what it keeps is seen from the other end.
    // Each row is applied twice, once over the row before and once over itself on a port opened anew.
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.settings.baudRate);
        ASSERT_EQ(port.Configure(c.settings), ERROR_SUCCESS);
        port.Close();
        ASSERT_EQ(port.Open(pty.slavePath()), ERROR_SUCCESS);
        ASSERT_EQ(port.Configure(c.settings), ERROR_SUCCESS);
        termios t{};
        ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity & (PARODD | CMSPAR));
        EXPECT_EQ(t.c_cflag & CSTOPB, c.stop);
    }
}

TEST_F(SerialPortTest, ConfigureRefusesWhatTheLineCannotDoAndLeavesItAsItWas) {
    const SerialLineSettings good{19200, 7, EVENPARITY, TWOSTOPBITS};
    ASSERT_EQ(port.Configure(good), ERROR_SUCCESS);
    termios before{};
    ASSERT_EQ(tcgetattr(port.nativeHandle(), &before), 0);
    const struct {
        const char* what;
        SerialLineSettings settings;
    } cases[] = {
        {"one and a half stop bits", {9600, 8, NOPARITY, ONE5STOPBITS}},
        {"stop-bit code 3", {9600, 8, NOPARITY, 3}},
        {"non-standard rate", {14400, 8, NOPARITY, ONESTOPBIT}},
        {"rate 0", {0, 8, NOPARITY, ONESTOPBIT}},
        {"4 data bits", {9600, 4, NOPARITY, ONESTOPBIT}},
        {"9 data bits", {9600, 9, NOPARITY, ONESTOPBIT}},
        {"parity code 5", {9600, 8, 5, ONESTOPBIT}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port.Configure(c.settings), ERROR_INVALID_PARAMETER) << c.what;
        termios after{};
        ASSERT_EQ(tcgetattr(port.nativeHandle(), &after), 0);
        EXPECT_EQ(after.c_cflag, before.c_cflag) << c.what;
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before)) << c.what;
    }
}

TEST_F(SerialPortTest, ReadEndsCompleteByGapOrAtDeadline) {
    const struct {
        const char* what;
        const char* sent;
        std::size_t asked;
        std::chrono::milliseconds total, gap;
        SerialEnd end;
        std::size_t count;
    } cases[] = {
        {"all bytes in time", "01 02 03 04 05 06 07 08", 8, 5000ms, 5000ms, SerialEnd::Complete, 8},
        {"more than asked stays for the next read", "0A 0B 0C", 2, 5000ms, 5000ms, SerialEnd::Complete, 2},
        {"short reply then silence", "01 02 03", 8, 5000ms, 100ms, SerialEnd::Gap, 3},
        {"short reply, gap as long as the deadline", "01 02 03", 8, 200ms, 200ms, SerialEnd::Deadline, 3},
        {"nothing at all", "", 8, 150ms, 50ms, SerialEnd::Deadline, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(port.Purge(), ERROR_SUCCESS);
        const Bytes sent = Hex(c.sent);
        ASSERT_TRUE(serialkit::WriteAll(pty.master(), sent));
        if (!sent.empty()) AwaitPending(sent.size());
        Bytes buffer(c.asked, 0xEE);
        const auto start = Clock::now();
        const auto result = port.Read(buffer, c.total, c.gap);
        const auto took = Clock::now() - start;
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.count)),
                  Bytes(sent.begin(), sent.begin() + static_cast<long>(c.count)));
        EXPECT_EQ(result.error, c.end == SerialEnd::Deadline ? ERROR_TIMEOUT : ERROR_SUCCESS);
        if (c.end == SerialEnd::Gap) {
            EXPECT_GE(took, c.gap);
            EXPECT_LT(took, c.total);
        }
        if (c.end == SerialEnd::Deadline) {
            EXPECT_GE(took, c.total);
        }
    }
}

// A read on a port whose clock the test moves, step by step from a script: "B" the peer sends a byte, "+N"
// N milliseconds pass. After each step the port has taken it in and waits again, or its read has returned.
struct ScriptedRead {
    qy::SerialTransfer result;
    std::size_t stepsBeforeTheEnd = 0;  // steps taken while the read was still running
    std::size_t steps = 0;
    bool ended = false;
};

ScriptedRead ReadUnderScript(const std::string& script, std::size_t asked, std::chrono::milliseconds total,
                             std::chrono::milliseconds gap) {
    PtyPair pty;
    serialkit::ManualSerialClock clock;
    SerialPort port(clock);
    ScriptedRead run;
    if (port.Open(pty.slavePath()) != ERROR_SUCCESS) {
        ADD_FAILURE() << "open";
        return run;
    }
    Bytes buffer(asked);
    auto reading = std::async(std::launch::async, [&] {
        const auto result = port.Read(buffer, total, gap);
        clock.Finish();
        return result;
    });
    EXPECT_TRUE(clock.AwaitBlockAfter(0));
    std::istringstream steps(script);
    std::uint8_t next = 0x30;
    for (std::string step; steps >> step; ++run.steps) {
        if (clock.Finished()) continue;
        ++run.stepsBeforeTheEnd;
        const std::size_t blocks = clock.Blocks();
        if (step == "B") {
            EXPECT_TRUE(serialkit::WriteAll(pty.master(), Bytes{next++}));
        } else {
            clock.Advance(std::chrono::milliseconds(std::stoi(step.substr(1))));
        }
        EXPECT_TRUE(clock.AwaitBlockAfter(blocks)) << step;
    }
    run.ended = clock.Finished();
    if (!run.ended) port.Cancel();
    run.result = reading.get();
    return run;
}

TEST(SerialPortClock, AReadEndsByTheGapAfterItsLastByteOrAtTheDeadline) {
    const struct {
        const char* what;
        const char* script;  // the last step must end the read, no step before it
        SerialEnd end;
        std::size_t count;
    } cases[] = {
        {"a quiet line ends at the deadline, not after a gap", "+300 +699 +1", SerialEnd::Deadline, 0},
        {"the gap starts with the first byte, not with the call", "+500 B +299 +1", SerialEnd::Gap, 1},
        {"the gap counts from the last byte", "B +200 B +200 B +299 +1", SerialEnd::Gap, 3},
        {"a gap that would end after the deadline", "+900 B +99 +1", SerialEnd::Deadline, 1},
        {"bytes that keep coming within the gap", "B +250 B +250 B +250 B +249 +1", SerialEnd::Deadline, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptedRead run = ReadUnderScript(c.script, 8, 1000ms, 300ms);
        EXPECT_TRUE(run.ended) << "the read was still running after the last step";
        EXPECT_EQ(run.stepsBeforeTheEnd, run.steps) << "the read ended before the last step";
        EXPECT_EQ(run.result.end, c.end);
        EXPECT_EQ(run.result.count, c.count);
    }
}

// A line that never goes quiet (another station chattering, noise) must not hold a read past its deadline:
// each time the port looks at the clock, 100 ms have passed and one more byte has arrived.
TEST(SerialPortClock, ALineThatNeverGoesQuietEndsTheReadAtItsDeadline) {
    PtyPair pty;
    serialkit::ManualSerialClock clock;
    SerialPort port(clock);
    ASSERT_EQ(port.Open(pty.slavePath()), ERROR_SUCCESS);
    clock.OnLook([&] {
        clock.Advance(100ms);
        serialkit::WriteAll(pty.master(), Bytes{0x55});
        pollfd arrived{port.nativeHandle(), POLLIN, 0};
        poll(&arrived, 1, static_cast<int>(serialkit::kGenerous.count()));
    });
    Bytes buffer(64);
    auto reading = std::async(std::launch::async, [&] { return port.Read(buffer, 1000ms, 300ms); });
    const bool ended = reading.wait_for(serialkit::kGenerous) == std::future_status::ready;
    if (!ended) port.Cancel();
    const auto result = reading.get();
    clock.OnLook({});
    EXPECT_TRUE(ended) << "the read was still running";
    EXPECT_EQ(result.end, SerialEnd::Deadline);
    EXPECT_LT(result.count, buffer.size());
    // The deadline was set at the read's first look at the clock (100 ms); the read ends at one of the
    // next two looks after it.
    EXPECT_GE(clock.Elapsed(), 1100ms);
    EXPECT_LE(clock.Elapsed(), 1300ms);
}

TEST_F(SerialPortTest, AHangUpEndsTheReadAtOnce) {
    pty.CloseMaster();
    Bytes buffer(4);
    const auto start = Clock::now();
    const auto result = port.Read(buffer, 10s, 10s);
    EXPECT_EQ(result.end, SerialEnd::Error);
    EXPECT_EQ(result.error, qy::kSerialDeviceError);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(SerialPortTest, TransfersOnAClosedPortFail) {
    port.Close();
    Bytes buffer(4);
    EXPECT_EQ(port.Read(buffer, 10ms, 10ms).error, ERROR_INVALID_HANDLE);
    EXPECT_EQ(port.Write(buffer, 10ms).error, ERROR_INVALID_HANDLE);
    EXPECT_EQ(port.Purge(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(port.Configure({}), ERROR_INVALID_HANDLE);
}

TEST_F(SerialPortTest, WriteSendsEveryByteOrStopsAtItsDeadline) {
    const Bytes request = Hex("11 03 00 6B 00 03 76 87");
    const auto sent = port.Write(request, 1s);
    EXPECT_EQ(sent.end, SerialEnd::Complete);
    EXPECT_EQ(sent.count, request.size());
    EXPECT_EQ(serialkit::ReadUpTo(pty.master(), request.size()), request);

    // Nobody reads the other end: the line fills up and the write gives up at its deadline.
    const Bytes flood(1 << 20, 0x55);
    const auto start = Clock::now();
    const auto stuck = port.Write(flood, 200ms);
    EXPECT_EQ(stuck.end, SerialEnd::Deadline);
    EXPECT_EQ(stuck.error, ERROR_TIMEOUT);
    EXPECT_LT(stuck.count, flood.size());
    EXPECT_GE(Clock::now() - start, 200ms);
}

TEST_F(SerialPortTest, PurgeDiscardsWhatWasReceived) {
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), Hex("DE AD BE EF 00 11 22 33")));
    AwaitPending(8);
    ASSERT_EQ(port.Purge(), ERROR_SUCCESS);
    Bytes buffer(8);
    EXPECT_EQ(port.Read(buffer, 100ms, 100ms).count, 0u);

    const Bytes fresh = Hex("01 02");
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), fresh));
    const auto after = port.Read(std::span(buffer).first(2), 5s, 5s);
    EXPECT_EQ(after.end, SerialEnd::Complete);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), fresh);
}

// A purge of the input alone leaves what was written on its way: a unit's acknowledgement is not lost to the
// purge that starts its next transfer.
TEST_F(SerialPortTest, PurgingTheInputAloneKeepsTheOutput) {
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), Hex("DE AD")));
    AwaitPending(2);
    const Bytes sent = Hex("06 30 30 46 46");
    ASSERT_EQ(port.Write(sent, 1s).end, SerialEnd::Complete);
    ASSERT_EQ(port.Purge(true, false), ERROR_SUCCESS);
    EXPECT_EQ(serialkit::ReadUpTo(pty.master(), sent.size()), sent);
    Bytes buffer(2);
    EXPECT_EQ(port.Read(buffer, 100ms, 100ms).count, 0u);
}

// What a completed write handed over is the peer's: neither a purge of the output nor a close may take it
// back, even when the peer has not read it yet.
TEST_F(SerialPortTest, WrittenBytesSurviveAPurgeOrACloseThatFollows) {
    const struct {
        const char* what;
        std::function<void(SerialPort&)> after;
    } cases[] = {
        {"purge of both directions", [](SerialPort& p) { EXPECT_EQ(p.Purge(), ERROR_SUCCESS); }},
        {"purge of the output alone", [](SerialPort& p) { EXPECT_EQ(p.Purge(false, true, 1s), ERROR_SUCCESS); }},
        {"close", [](SerialPort& p) { p.Close(1s); }},
        {"close without time to drain", [](SerialPort& p) { p.Close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!port.IsOpen()) {
            ASSERT_EQ(port.Open(pty.slavePath()), ERROR_SUCCESS);
        }
        const Bytes sent = Hex("10 06 04");
        ASSERT_EQ(port.Write(sent, 1s).end, SerialEnd::Complete);
        c.after(port);
        EXPECT_EQ(serialkit::ReadUpTo(pty.master(), sent.size()), sent);
    }
}

// A read takes in more than it was asked for: what follows comes first, in order, to the next read, and a
// purge discards it with the rest, as it would the bytes the line still held.
TEST_F(SerialPortTest, BytesReadAheadGoToTheNextReadUnlessPurged) {
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), Hex("DE AD BE EF 00 11 22 33")));
    AwaitPending(8);
    Bytes buffer(8);
    ASSERT_EQ(port.Read(std::span(buffer).first(3), 5s, 5s).count, 3u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), Hex("DE AD BE"));
    const auto next = port.Read(std::span(buffer).first(2), 5s, 5s);
    EXPECT_EQ(next.end, SerialEnd::Complete);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), Hex("EF 00"));

    ASSERT_EQ(port.Purge(), ERROR_SUCCESS);
    EXPECT_EQ(port.Read(buffer, 100ms, 100ms).count, 0u);
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), Hex("01 02")));
    const auto after = port.Read(std::span(buffer).first(2), 5s, 5s);
    EXPECT_EQ(after.end, SerialEnd::Complete);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), Hex("01 02"));
}

TEST_F(SerialPortTest, ACancelHoldsUntilReset) {
    ASSERT_TRUE(serialkit::WriteAll(pty.master(), Hex("01 02")));
    AwaitPending(2);
    port.Cancel();
    Bytes buffer(2);
    const auto read = port.Read(buffer, 5s, 5s);
    EXPECT_EQ(read.end, SerialEnd::Cancelled);
    EXPECT_EQ(read.error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(read.count, 0u);
    EXPECT_EQ(port.Write(buffer, 5s).end, SerialEnd::Cancelled);
    EXPECT_EQ(port.Read(buffer, 5s, 5s).end, SerialEnd::Cancelled);  // still cancelled

    port.ResetCancel();
    EXPECT_EQ(port.Read(buffer, 5s, 5s).end, SerialEnd::Complete);
    EXPECT_EQ(buffer, Hex("01 02"));
}

}  // namespace
