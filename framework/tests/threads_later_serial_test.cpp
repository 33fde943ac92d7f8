// The serial manager's synchronous transfers of the later revision, on a pseudo-terminal: a read is whole
// or a time-out with the count that came, a write is whole or a failure, a hung-up line fails both, and
// the stop path still ends a waiting read at once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"

namespace qy {
namespace {

using namespace std::chrono_literals;
using serialkit::Bytes;
using Clock = std::chrono::steady_clock;

// Runs a CCommRS232Mgr on the slave end of a pseudo-terminal while the test plays the device on
// the master end. SetUp writes the port and time-out into a resource row and then builds the
// manager under that row's name. The installed hooks choose the revision whose rules a read
// follows. ReadBytes is the shared path for reads, giving status, bytes and duration together.
// This constant must match the Timeout setting in the row.
constexpr auto kTimeout = 200ms;  // the resource's time-out below

class SerialHooks : public ServerHooks {
public:
    explicit SerialHooks(FrameworkRevision revision) {
        profile_.name = "Hollend";
        profile_.revision = revision;
    }
    const ServerProfile& Profile() const override { return profile_; }

private:
    // Held as a member because Profile() returns a reference, which stays valid only as long as
    // these hooks live.
    ServerProfile profile_;
};

class LaterSerial : public moxl::testing::MoxlTest {
protected:
    void SetUp() override {
        MoxlTest::SetUp();
        IGenericResource row;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IGenericResource", row));
        // The same two names appear in the manager's constructor call below and in the hooks'
        // profile; change them together.
        row.Select(TRUE, "COMX", "Hollend");
        row.SetSettings(moxl::testing::Text("Port=" + pty.slavePath() +
                                            ";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=200")
                            .get());
        ASSERT_EQ(GuardStatus([&] {
                      manager = std::make_unique<CCommRS232Mgr>("COMX");
                      return status::kSuccess;
                  }),
                  status::kSuccess);
    }
    void TearDown() override {
        // The manager goes before the base fixture takes down the environment it was built in.
        manager.reset();
        MoxlTest::TearDown();
    }

    // Reads asked bytes; the status, what came, and how long it took.
    struct ReadOutcome {
        DWORD status;
        Bytes bytes;
        Clock::duration took;
    };
    ReadOutcome ReadBytes(DWORD asked) {
        Bytes buffer(asked);
        // Goes in as the number of bytes wanted and comes back as the number received.
        DWORD length = asked;
        const auto start = Clock::now();
        const DWORD status = manager->Read(buffer.data(), &length);
        const auto took = Clock::now() - start;
        // Trims the buffer to what came: 5 asked and 2 received leaves 2 bytes. The minimum keeps
        // a larger count from padding the result with zeros.
        buffer.resize(std::min(length, asked));
        return {status, buffer, took};
    }

    // Members are destroyed in reverse order, so the hooks must stay declared before the object
    // that installs them.
    SerialHooks hooks{FrameworkRevision::Later};
    ScopedServerHooks installed{hooks};
    serialkit::PtyPair pty;
    std::unique_ptr<CCommRS232Mgr> manager;
};

TEST_F(LaterSerial, AReadIsWholeOrATimeOutWithTheCountThatCame) {
    const struct {
        const char* what;
        FrameworkRevision revision;
        const char* sent;
        DWORD status;
    } cases[] = {
        {"all bytes", FrameworkRevision::Later, "11 03 02 00 2A", status::kSuccess},
        {"a device answering fewer bytes", FrameworkRevision::Later, "11 03", status::kTimeout},
        {"nothing at all", FrameworkRevision::Later, "", status::kTimeout},
        {"fewer bytes in the current revision", FrameworkRevision::Current, "11 03", status::kSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the fixture's hooks for one row only. The manager was built under Later, so the
        // Current row passes only if the revision is looked up at the time of the read.
        SerialHooks revision(c.revision);
        ScopedServerHooks chosen(revision);
        // Clears anything an earlier row left on the line, which would otherwise count towards
        // this row's bytes.
        ASSERT_EQ(manager->Purge(PURGE_RXCLEAR | PURGE_TXCLEAR), status::kSuccess);
        const Bytes sent = serialkit::Hex(c.sent);
        ASSERT_TRUE(serialkit::WriteAll(pty.master(), sent));
        const ReadOutcome read = ReadBytes(5);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.bytes, sent) << "the count read is kept";
        // Both revisions wait out the full 200 ms for a short read: 2 of 5 bytes gives a time-out
        // in Later and success in Current. A whole read has no lower limit on its time.
        if (sent.size() < 5) {
            EXPECT_GE(read.took, kTimeout) << "only the whole time-out ends a short read";
        }
    }
}

TEST_F(LaterSerial, AWriteThatGoesOutWholeIsDone) {
    const Bytes request = serialkit::Hex("11 03 00 6B 00 03 76 87");
    EXPECT_EQ(manager->Write(request.data(), static_cast<DWORD>(request.size())), status::kSuccess);
    // Success alone does not prove the bytes left, so the device's end must receive the same
    // eight.
    EXPECT_EQ(serialkit::ReadUpTo(pty.master(), request.size()), request);
}

TEST_F(LaterSerial, AHungUpLineFailsReadsAndWritesWith32800) {
    pty.CloseMaster();
    const ReadOutcome read = ReadBytes(4);
    EXPECT_EQ(read.status, status::kGeneralFailure);
    // The failed read must also bring the count down from 4 to 0, or the buffer would come back
    // with four zero bytes.
    EXPECT_TRUE(read.bytes.empty());
    const Bytes request = serialkit::Hex("01 02");
    EXPECT_EQ(manager->Write(request.data(), static_cast<DWORD>(request.size())), status::kGeneralFailure);
}

TEST_F(LaterSerial, TheStopPathEndsAWaitingReadPromptly) {
    // Thirty seconds is well beyond the 10 s limits below, so the line's own time-out cannot be
    // what ends the read.
    manager->SetTimeout(30000);
    ASSERT_TRUE(manager->Start());
    std::promise<void> reading;
    auto worker = std::async(std::launch::async, [&] {
        // Signalled just before the read, so the stop may land slightly ahead of it; the expected
        // status is the same either way.
        reading.set_value();
        return ReadBytes(8);
    });
    reading.get_future().wait();
    ASSERT_TRUE(manager->StopThread());
    ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
    const ReadOutcome read = worker.get();
    EXPECT_EQ(read.status, status::kTaskTerminated);
    EXPECT_LT(read.took, 10s);
}

}  // namespace
}  // namespace qy
