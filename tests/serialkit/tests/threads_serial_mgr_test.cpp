// The serial-port manager over the configuration database stand-in and a pseudo-terminal: settings in every
// form the rows carry them, set-up failures, and reads, writes, purge and cancel on the port.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/iserial.h"
#include "framework/objects/device.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"

namespace qy {
namespace {

using namespace std::chrono_literals;
using moxl::testing::I4;
using moxl::testing::Text;
using serialkit::Bytes;
using Clock = std::chrono::steady_clock;

// Stands in for a concrete server. The profile name is the server type under which the manager
// finds its generic row, so it must match the type the tests pass to PutGeneric; a row stored as
// "Torwick" is passed over.
class SerialHooks : public ServerHooks {
public:
    SerialHooks() { profile_.name = "Rudlow"; }
    const ServerProfile& Profile() const override { return profile_; }
    // Reached when a device is loaded through NewObject. Build constructs the manager directly and
    // bypasses this hook, so a test that needs a running manager after Build has to call Start
    // itself.
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override {
        return NewStartedCommMgr<CCommRS232Mgr>(out, resource);
    }

private:
    ServerProfile profile_;
};

// A device built from its row's columns, as a unit's NewDevice hook builds one.
class RowDevice : public CDevice {
public:
    RowDevice(const std::string& name, const std::string& resource) : CDevice(name, "1", resource) {}
};

// Packs the text into a one-dimensional VT_UI1 array with lower bound 0, one element per character
// and no terminator added. The array is handed over to the variant and must not be destroyed here.
ComVariant BytesOf(const std::string& text) {
    ComVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    // The loop runs on size() and not up to a NUL, so a zero byte inside the text is stored too;
    // the terminator case relies on that.
    for (LONG i = 0; i < static_cast<LONG>(text.size()); ++i) SafeArrayPutElement(array, &i, &text[i]);
    v.get().vt = VT_ARRAY | VT_UI1;
    v.get().parray = array;
    return v;
}

// Serves both as the values PutLegacy stores and as the values the getters must return. Parity and
// stop bits use the Win32 codes: parity 0 to 4 is none, odd, even, mark, space; stop bits 0, 1, 2
// are one, one and a half, two.
struct Expected {
    int baudRate, parity, dataBits, stopBits;
    DWORD timeout;
};

// A test stores rows under a resource name, builds a manager for that name and compares what it
// took from them. The port is the slave side of the pty; the master side lets the test inspect the
// line or act as the device.
class SerialMgrTest : public moxl::testing::MoxlTest {
protected:
    // Managers registered by a device load are destroyed first, while the hooks are still
    // installed and before the base fixture is torn down.
    void TearDown() override {
        DestroyAllCommMgrs();
        MoxlTest::TearDown();
    }

    // A failed ASSERT returns from this helper alone: the calling test carries on without the row
    // and then fails on its own checks as well.
    static void PutGeneric(const std::string& resource, const std::string& type, const ComVariant& settings) {
        IGenericResource row;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IGenericResource", row));
        row.Select(TRUE, resource, type);
        row.SetSettings(settings.get());
    }

    static void PutLegacy(const std::string& resource, const std::string& port, Expected e) {
        ISerial row;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.ISerial", row));
        row.Select(TRUE, resource);
        row.SetPort(port);
        row.SetBaudRate(e.baudRate);
        row.SetParity(e.parity);
        row.SetDataBits(e.dataBits);
        row.SetStopBits(e.stopBits);
        // The cast lets a test store a negative time-out through the unsigned field: 0xFFFFFFFF
        // goes into the row as -1.
        row.SetTimeout(static_cast<LONG>(e.timeout));
    }

    // The status the manager's construction ends with, and the manager when it is 0.
    static DWORD Build(const std::string& resource, std::unique_ptr<CCommRS232Mgr>& manager) {
        // GuardStatus turns a StatusError thrown by the constructor into its status. In that case
        // the assignment never happens and manager keeps its old value. On success the new manager
        // is constructed before the old one is released, so pass an empty pointer when both would
        // open the same port.
        return GuardStatus([&] {
            manager = std::make_unique<CCommRS232Mgr>(resource);
            return status::kSuccess;
        });
    }

    // "Port=<the pty>" followed by the rest of a settings text.
    std::string Port(const std::string& rest = "") const { return "Port=" + pty.slavePath() + rest; }

    // The declaration order matters: installed refers to hooks, so hooks has to be constructed
    // before it and destroyed after it.
    SerialHooks hooks;
    ScopedServerHooks installed{hooks};
    serialkit::PtyPair pty;
};

// Fields that are absent or not reached take defaults: 9600 baud, no parity, 8 data bits, one stop
// bit, 2000 ms. The apostrophe case shows the whole set, since its BaudRate=2400 comes after the
// point where reading ends.
TEST_F(SerialMgrTest, SettingsComeFromTheGenericRowInEveryFormElseTheLegacyRow) {
    const std::string full = ";BaudRate=19200;Parity=2;Databits=7;Stopbits=2;Timeout=500";
    const Expected fromFull{19200, EVENPARITY, 7, TWOSTOPBITS, 500};
    // Differs from fromFull in rate, parity and time-out, so the getters reveal which of the two
    // rows was used.
    const Expected legacy{57600, SPACEPARITY, 7, TWOSTOPBITS, 300};
    const struct {
        const char* what;
        std::function<void(const std::string& resource)> store;
        Expected expected;
    } cases[] = {
        {"text", [&](auto& r) { PutGeneric(r, "Rudlow", Text(Port(full))); }, fromFull},
        {"the same text as bytes", [&](auto& r) { PutGeneric(r, "Rudlow", BytesOf(Port(full))); }, fromFull},
        {"bytes read up to their terminator",
         [&](auto& r) {
             // The explicit length 11 keeps the leading NUL and the ten characters after it;
             // without it the string would end at the NUL and be empty. A time-out of 9 instead of
             // 750 would mean the reading ran past the terminator.
             PutGeneric(r, "Rudlow", BytesOf(Port(";BaudRate=4800;Parity=1;Databits=8;Stopbits=0;Timeout=750") +
                                             std::string("\0;Timeout=9", 11)));
         },
         {4800, ODDPARITY, 8, ONESTOPBIT, 750}},
        {"no Timeout field",
         [&](auto& r) { PutGeneric(r, "Rudlow", Text(Port(";BaudRate=1200;Parity=3;Databits=8;Stopbits=2"))); },
         {1200, MARKPARITY, 8, TWOSTOPBITS, 2000}},
        {"a malformed field ends the reading",
         [&](auto& r) {
             // 38400 stands because it comes before the malformed field. Databits=7, Stopbits=2
             // and Timeout=100 follow it and are not read, so the defaults 8, one stop bit and
             // 2000 are expected.
             PutGeneric(r, "Rudlow", Text(Port(";BaudRate=38400;Parity=even;Databits=7;Stopbits=2;Timeout=100")));
         },
         {38400, NOPARITY, 8, ONESTOPBIT, 2000}},
        {"an apostrophe ends the port name and the reading",
         [&](auto& r) { PutGeneric(r, "Rudlow", Text(Port("';BaudRate=2400;Parity=2;Databits=7"))); },
         {9600, NOPARITY, 8, ONESTOPBIT, 2000}},
        {"blanks and signs before numbers",
         [&](auto& r) {
             // The first four values equal the defaults, so the time-out is the telling one: 40
             // shows that the reading got through the fields before it, while 2000 would mean it
             // stopped early.
             PutGeneric(r, "Rudlow", Text(Port(";BaudRate= +9600;Parity=0;Databits=\t8;Stopbits=0;Timeout=+40")));
         },
         {9600, NOPARITY, 8, ONESTOPBIT, 40}},
        {"the generic row wins over the legacy row",
         [&](auto& r) {
             PutGeneric(r, "Rudlow", Text(Port(full)));
             PutLegacy(r, pty.slavePath(), legacy);
         },
         fromFull},
        {"legacy row only", [&](auto& r) { PutLegacy(r, pty.slavePath(), legacy); }, legacy},
        {"a generic row of another server type",
         [&](auto& r) {
             // The port differs as well as the type: if this row were used, the port name check
             // below would fail.
             PutGeneric(r, "Torwick", Text("Port=/dev/null" + full));
             PutLegacy(r, pty.slavePath(), legacy);
         },
         legacy},
        {"a settings value that is neither text nor bytes",
         [&](auto& r) {
             PutGeneric(r, "Rudlow", I4(5));
             PutLegacy(r, pty.slavePath(), legacy);
         },
         legacy},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name for each case (RES1, RES2, ...) keeps the rows of earlier cases from
        // answering for a later one.
        const std::string resource = "RES" + std::to_string(++row);
        c.store(resource);
        { IGenericResource g; AttachDispatchByProgID("QYMOXL.IGenericResource", g); try { g.Select(FALSE, resource, "Rudlow"); auto v = g.GetSettings(); fprintf(stderr, "DEBUG %s vt=%d %s\n", c.what, v.vt(), moxl::testing::Show(v).c_str()); if (v.vt() & VT_ARRAY) fprintf(stderr, "elemsize %u dims %u\n", SafeArrayGetElemsize(v.get().parray), SafeArrayGetDim(v.get().parray)); } catch (...) {} }
        // Scoped to one pass of the loop, so the port is released before the next case opens the
        // same pty; a port already held makes the set-up fail.
        std::unique_ptr<CCommRS232Mgr> manager;
        ASSERT_EQ(Build(resource, manager), status::kSuccess);
        EXPECT_EQ(manager->GetPortName(), pty.slavePath());
        EXPECT_EQ(manager->GetBaudRate(), c.expected.baudRate);
        EXPECT_EQ(manager->GetParity(), c.expected.parity);
        EXPECT_EQ(manager->GetDataBits(), c.expected.dataBits);
        EXPECT_EQ(manager->GetStopBits(), c.expected.stopBits);
        EXPECT_EQ(manager->GetTimeout(), c.expected.timeout);
        EXPECT_EQ(manager->ResourceName(), resource);
        // What a pseudo-terminal keeps of the line (it forces 8 bits without parity enable).
        termios line{};
        // A pseudo-terminal's two ends share one set of line settings on Linux, so the master
        // shows what the manager set on the slave.
        ASSERT_EQ(tcgetattr(pty.master(), &line), 0);
        EXPECT_EQ(line.c_cflag & CSTOPB, c.expected.stopBits == TWOSTOPBITS ? tcflag_t{CSTOPB} : 0u);
        // Mark (3) and space (4) parity need CMSPAR, the flag for a fixed parity bit; none, odd
        // and even (0 to 2) must leave it clear.
        EXPECT_EQ((line.c_cflag & CMSPAR) != 0, c.expected.parity >= MARKPARITY);
    }
}

TEST_F(SerialMgrTest, APortThatCannotBeSetUpFailsWith32830AndStaysFree) {
    // The text is copied into the returned closure because the closure runs later, in the loop,
    // when the argument is gone.
    const auto generic = [&](std::string text) {
        return [this, text](const std::string& r) { PutGeneric(r, "Rudlow", Text(text)); };
    };
    // Bad values are refused, not rounded or replaced by defaults. Databits=264 is there because
    // 264 - 256 = 8: cut down to a byte before the check, it would pass as a valid 8.
    const struct {
        const char* what;
        std::function<void(const std::string& resource)> store;
        bool portHeldElsewhere = false;
    } cases[] = {
        {"no row at all", [](auto&) {}},
        {"an empty settings text and no legacy row", generic("")},
        {"a port that names no device", generic("Port=/dev/qy-no-such-port;BaudRate=9600")},
        {"one and a half stop bits", generic(Port(";BaudRate=9600;Parity=0;Databits=8;Stopbits=1;Timeout=100"))},
        {"nine data bits", generic(Port(";BaudRate=9600;Parity=0;Databits=9;Stopbits=0"))},
        {"data bits that only fit a byte by wrapping", generic(Port(";BaudRate=9600;Parity=0;Databits=264"))},
        {"parity code 5", generic(Port(";BaudRate=9600;Parity=5;Databits=8;Stopbits=0"))},
        {"a rate that is not standard", generic(Port(";BaudRate=14400"))},
        {"a negative rate", generic(Port(";BaudRate=-9600"))},
        {"a negative time-out", generic(Port(";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=-1"))},
        {"a legacy row with a negative time-out",
         [&](auto& r) { PutLegacy(r, pty.slavePath(), {9600, NOPARITY, 8, ONESTOPBIT, 0xFFFFFFFFu}); }},
        {"a port another user holds", generic(Port(";BaudRate=9600")), true},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string resource = "BAD" + std::to_string(++row);
        c.store(resource);
        SerialPort holder;
        if (c.portHeldElsewhere) {
            ASSERT_EQ(holder.Open(pty.slavePath()), ERROR_SUCCESS);
        }
        std::unique_ptr<CCommRS232Mgr> manager;
        EXPECT_EQ(Build(resource, manager), status::kNetworkConnectionFailed);
        // Has to come before the next open: a port still held by holder would make that open fail
        // and wrongly blame the manager.
        holder.Close();
        SerialPort after;
        EXPECT_EQ(after.Open(pty.slavePath()), ERROR_SUCCESS) << "a failed set-up must not keep the port";
    }
}

TEST_F(SerialMgrTest, APortTextOf128CharactersOpensAndOneMoreIsRefused) {
    // Pads the directory path with 'p' to the exact length and links it to the pty, whose own name
    // is too short for this test. The directory path and its slash must not exceed length, or the
    // unsigned subtraction wraps.
    const auto linkOfLength = [&](std::size_t length) {
        std::string path = dir_.path() + "/";
        path += std::string(length - path.size(), 'p');
        std::filesystem::create_symlink(pty.slavePath(), path);
        return path;
    };
    PutGeneric("AT128", "Rudlow", Text("Port=" + linkOfLength(128) + ";BaudRate=9600"));
    PutGeneric("AT129", "Rudlow", Text("Port=" + linkOfLength(129) + ";BaudRate=9600"));
    std::unique_ptr<CCommRS232Mgr> manager;
    // The refused name goes first because both links lead to the same pty. In the other order the
    // manager for AT128 would hold the port, and AT129 could fail for that reason instead of its
    // length.
    EXPECT_EQ(Build("AT129", manager), status::kNetworkConnectionFailed);
    ASSERT_EQ(Build("AT128", manager), status::kSuccess);
    // The manager reports the name as the row gives it, not the target of the link.
    EXPECT_EQ(manager->GetPortName().size(), 128u);
}

TEST_F(SerialMgrTest, ABadPortFailsTheDeviceLoadAndLeavesNoManager) {
    PutGeneric("GOOD", "Rudlow", Text(Port(";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000")));
    PutGeneric("BROKEN", "Rudlow", Text("Port=/dev/qy-no-such-port;BaudRate=9600"));

    try {
        // The error from the manager's constructor has to pass through the device load to the
        // caller; the next line is reached only if nothing was thrown.
        NewObject<RowDevice>("PLC2", "BROKEN");
        ADD_FAILURE() << "the device was built";
    } catch (const StatusError& e) {
        EXPECT_EQ(e.status(), status::kNetworkConnectionFailed);
    }
    EXPECT_EQ(FindCommMgr("BROKEN"), nullptr);

    RowDevice* device = NewObject<RowDevice>("PLC1", "GOOD");
    // The cast gives null both for a missing manager and for one of another class, so the next
    // check covers both.
    auto* manager = dynamic_cast<CCommRS232Mgr*>(device->GetCommMgr());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(FindCommMgr("GOOD"), manager);
    EXPECT_EQ(manager->GetTimeout(), 1000u);
    device->Destroy();
}

// Adds a ready manager with a 200 ms time-out, while the test plays the device on the pty's master
// side. The manager comes from Build and is not started.
class SerialMgrIoTest : public SerialMgrTest {
protected:
    void SetUp() override {
        SerialMgrTest::SetUp();
        PutGeneric("COMX", "Rudlow", Text(Port(";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=200")));
        ASSERT_EQ(Build("COMX", manager), status::kSuccess);
    }
    void TearDown() override {
        // A member would otherwise live until the fixture's destructor, after the base TearDown;
        // the reset releases the manager and its port before that.
        manager.reset();
        SerialMgrTest::TearDown();
    }

    std::unique_ptr<CCommRS232Mgr> manager;
};

// The length is passed in as the number of bytes wanted and comes back as the number received. A
// partial reply counts as success, so a caller has to check the length; kTimeout means that not a
// single byte came.
TEST_F(SerialMgrIoTest, ReadReportsAllAShortReplyOrNothing) {
    const struct {
        const char* what;
        const char* sent;
        DWORD asked;
        DWORD status;
        DWORD length;
    } cases[] = {
        {"all bytes in time", "11 03 02 00 2A", 5, status::kSuccess, 5},
        {"a short reply, then silence", "11 03", 5, status::kSuccess, 2},
        {"nothing at all", "", 5, status::kTimeout, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(manager->Purge(PURGE_RXCLEAR | PURGE_TXCLEAR), status::kSuccess);
        const Bytes sent = serialkit::Hex(c.sent);
        ASSERT_TRUE(serialkit::WriteAll(pty.master(), sent));
        Bytes buffer(c.asked);
        DWORD length = c.asked;
        const auto start = Clock::now();
        EXPECT_EQ(manager->Read(buffer.data(), &length), c.status);
        // Fatal on purpose: the next line uses length as an offset into buffer and sent, and a
        // wrong value could run past their ends.
        ASSERT_EQ(length, c.length);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), Bytes(sent.begin(), sent.begin() + length));
        if (c.length < c.asked) {
            EXPECT_GE(Clock::now() - start, 200ms);
        }
    }
}

// The pauses between pieces are the stimulus: a device that answers in pieces, each gap shorter than the
// time-out.
TEST_F(SerialMgrIoTest, AReplySplitAcrossManyWritesIsReadWhole) {
    manager->SetTimeout(1000);
    const Bytes reply = serialkit::Hex("11 03 06 AE 41 56 52 43 40 49 AD");
    std::thread device([&] {
        for (std::size_t i = 0; i < reply.size(); i += 3) {
            // The 11 bytes go out as 3, 3, 3 and 2, with pauses of 20 ms against a time-out of
            // 1000 ms.
            serialkit::WriteAll(pty.master(), std::span(reply).subspan(i, std::min<std::size_t>(3, reply.size() - i)));
            std::this_thread::sleep_for(20ms);
        }
    });
    Bytes buffer(reply.size());
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD status = manager->Read(buffer.data(), &length);
    device.join();
    EXPECT_EQ(status, status::kSuccess);
    EXPECT_EQ(buffer, reply);
}

TEST_F(SerialMgrIoTest, ACancelFromTheStopPathEndsAWaitingReadPromptly) {
    // Longer than the 10 s wait below, so a read that ignores the stop fails the test instead of
    // passing by timing out.
    manager->SetTimeout(30000);
    ASSERT_TRUE(manager->Start());
    std::promise<void> reading;
    auto worker = std::async(std::launch::async, [&] {
        Bytes buffer(8);
        DWORD length = 8;
        // Signalled before Read is entered, so the stop may come before or during the read. The
        // expected result is the same in both orders, which means a cancel must also hold for a
        // read that starts just after it.
        reading.set_value();
        const DWORD status = manager->Read(buffer.data(), &length);
        return std::make_pair(status, length);
    });
    reading.get_future().wait();
    // Stopping the manager, as terminate does, must end the transfer rather than wait out its time-out.
    ASSERT_TRUE(manager->StopThread());
    ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(worker.get(), std::make_pair(status::kTaskTerminated, DWORD{0}));
}

// A protocol that purges at the start of each exchange and again after its closing acknowledgement (as the
// S5 unit does) must not lose the acknowledgement to that purge: the peer counts every byte of 10,000
// exchanges back to back, with another thread competing for the processor.
TEST_F(SerialMgrIoTest, APurgeAfterAWriteLosesNoneOfItsBytes) {
    constexpr std::size_t kExchanges = 10'000;
    const Bytes reply = serialkit::Hex("10 02");
    const Bytes ack = serialkit::Hex("10 06");
    const auto request = [](std::size_t i) {
        // The exchange number makes each request distinct, as 10,000 fits in 16 bits: number 300
        // is sent as 02 01 2C. A lost or misplaced request therefore shows in the final
        // comparison.
        return Bytes{0x02, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    };
    const std::size_t perExchange = request(0).size() + ack.size();
    // On Win32 the TX flags discard output that is still pending, which is how a purge could
    // swallow the acknowledgement written just before it.
    const DWORD all = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

    // The peer answers each request as soon as its last byte is in, and keeps every byte it receives.
    serialkit::StopSignal stop;
    // Shared without a lock: the peer thread alone touches it while running, and the test reads it
    // after the join.
    Bytes received;
    std::thread peer([&] {
        std::size_t answered = 0;
        std::array<std::uint8_t, 256> chunk{};
        while (received.size() < kExchanges * perExchange) {
            std::array<pollfd, 2> fds{pollfd{pty.master(), POLLIN, 0}, pollfd{stop.fd(), POLLIN, 0}};
            // A peer that misses a byte waits for it in vain: it gives up once the line has been quiet long.
            const int ready = poll(fds.data(), fds.size(), static_cast<int>(serialkit::kGenerous.count()));
            // Silence, a poll error other than EINTR or the raised stop signal ends the peer, so
            // the join below cannot hang after a failed exchange.
            if (ready == 0 || (ready < 0 && errno != EINTR) || fds[1].revents != 0) return;
            const ssize_t n = read(pty.master(), chunk.data(), chunk.size());
            if (n > 0) received.insert(received.end(), chunk.begin(), chunk.begin() + n);
            // An exchange is 3 request bytes and 2 acknowledgement bytes, so replies fall due at
            // 3, 8, 13 and so on bytes received. The count works however the bytes are split into
            // reads, and the loop catches up if one read brings several requests.
            while (answered < kExchanges && received.size() >= answered * perExchange + request(0).size()) {
                if (!serialkit::WriteAll(pty.master(), reply)) return;
                ++answered;
            }
        }
    });
    std::atomic<bool> busy{true};
    std::thread load([&] {
        while (busy.load(std::memory_order_relaxed)) {
        }
    });

    std::size_t done = 0;
    for (; done < kExchanges; ++done) {
        const Bytes sent = request(done);
        Bytes got(reply.size());
        DWORD length = static_cast<DWORD>(got.size());
        // The short-circuit keeps the protocol's order: purge, request, reply, acknowledgement,
        // purge. The first step that fails breaks out with done as the number of that exchange.
        if (manager->Purge(all) != status::kSuccess ||
            manager->Write(sent.data(), static_cast<DWORD>(sent.size())) != status::kSuccess ||
            manager->Read(got.data(), &length) != status::kSuccess || got != reply ||
            manager->Write(ack.data(), static_cast<DWORD>(ack.size())) != status::kSuccess ||
            manager->Purge(all) != status::kSuccess) {
            break;
        }
    }
    busy = false;
    load.join();
    // Raised only after a failure. After a full run the peer may still be collecting the last
    // bytes and must end by its own count, or the tail would be missing from received.
    if (done < kExchanges) stop.Raise();
    peer.join();

    EXPECT_EQ(done, kExchanges) << "the exchange that failed: the peer missed a byte before it";
    Bytes expected;
    for (std::size_t i = 0; i < kExchanges; ++i) {
        const Bytes sent = request(i);
        expected.insert(expected.end(), sent.begin(), sent.end());
        expected.insert(expected.end(), ack.begin(), ack.end());
    }
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

TEST_F(SerialMgrIoTest, WriteAndPurge) {
    const Bytes request = serialkit::Hex("11 03 00 6B 00 03 76 87");
    EXPECT_EQ(manager->Write(request.data(), static_cast<DWORD>(request.size())), status::kSuccess);
    EXPECT_EQ(serialkit::ReadUpTo(pty.master(), request.size()), request);

    const Bytes flood(1 << 20, 0x55);  // nobody drains the line
    // A mebibyte is more than the pty buffers, so the write stalls and has to end with the 200 ms
    // time-out.
    EXPECT_EQ(manager->Write(flood.data(), static_cast<DWORD>(flood.size())), status::kTimeout);

    ASSERT_TRUE(serialkit::WriteAll(pty.master(), serialkit::Hex("DE AD BE EF")));
    Bytes one(1);
    DWORD length = 1;
    ASSERT_EQ(manager->Read(one.data(), &length), status::kSuccess);  // the line has delivered
    // One byte has been read, so AD BE EF are waiting at this point. The purge must drop them, and
    // the read below then finds nothing.
    EXPECT_EQ(manager->Purge(PURGE_RXCLEAR | PURGE_TXCLEAR), status::kSuccess);
    Bytes rest(3);
    length = 3;
    EXPECT_EQ(manager->Read(rest.data(), &length), status::kTimeout);
    EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace qy
