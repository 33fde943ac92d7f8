// The Mitsubishi server's line through its C API: what arrived before a transfer is not taken for its reply;
// a port that goes away and comes back under the same name (a USB adapter unplugged and plugged in again: a
// pseudo-terminal closed, and a new one behind the same path) fails reads and advises while it is gone, and
// they succeed again once it is back, the controller on the new line receiving their requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/serverhost/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace kembrel_test {
namespace {

class LineTest : public KembrelHostTest {
protected:
    // One plugged-in adapter: the line, and the controller on its far end.
    struct Line {
        serialkit::PtyPair pty;
        MitsubishiSimulator controller{pty.master()};
    };

    void SetUp() override {
        KembrelHostTest::SetUp();
        Results::Get().Clear();
        link_ = dir_.path() + "/ttyUSB0";
        Plug(0x1234);
        Start({{"COM1", link_, 300}}, {Device("PLC", "Station=00;PC=FF;Wait=0;Batch=0")});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
    }

    // A new line behind the port's path, its controller's D0 holding value.
    void Plug(std::uint16_t value) {
        line_ = std::make_unique<Line>();
        line_->controller.Set("D", 0, value);
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(line_->pty.slavePath(), link_);
    }
    // The line ends as a removed adapter's does: the server's end hangs up and the path names nothing.
    void Unplug() {
        line_.reset();
        std::filesystem::remove(link_);
    }

    std::string link_;
    std::unique_ptr<Line> line_;
    DWORD completion_ = 0;
};

// A late or stray reply waiting on the line (here a well-formed one, with another value) is stale input: the
// transfer forgets it before it sends its request.
TEST_F(LineTest, AReadForgetsARepliesWorthOfStaleInput) {
    const DWORD point = Point("PLC", "11:D0000", VT_UI2);
    const std::string body = "00FF0BAD\x03";
    const Bytes stale = ToBytes("\x02" + body + SumOf(body));
    ASSERT_TRUE(serialkit::WriteAll(line_->pty.master(), stale));
    ASSERT_TRUE(line_->pty.AwaitSlaveInput(stale.size()));
    const Outcome read = ReadOnce(point, 2);
    ASSERT_EQ(read.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(read.data), 0x1234);
}

TEST_F(LineTest, ReadsFailWhileTheLineIsGoneAndSucceedOnceItIsBack) {
    const DWORD point = Point("PLC", "11:D0000", VT_UI2);
    const Outcome before = ReadOnce(point, 2);
    ASSERT_EQ(before.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(before.data), 0x1234);

    Unplug();
    // The first read meets the hang-up, the next ones find no device to open; none of them may succeed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(ReadOnce(point, 2).status, 0u) << "read " << i << " with the line gone";
    }

    Plug(0x4321);
    const Outcome after = ReadOnce(point, 2);
    ASSERT_EQ(after.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(after.data), 0x4321);
    EXPECT_FALSE(line_->controller.Frames().empty()) << "the read must have come from the new line";
}

TEST_F(LineTest, AnAdviseRecoversWhenTheLineComesBack) {
    const DWORD point = Point("PLC", "11:D0000", VT_UI2);
    HostBytes buffer(2);
    DWORD task = 0;
    ASSERT_EQ(api().Advise(point, 20, FALSE, buffer.data(), 2, completion_, 1, &task), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));

    // Waits, result by result from the next one, for one that holds; false when none of 400 did.
    const auto awaitResult = [](const std::function<bool(const Result&)>& holds) {
        const std::size_t from = Results::Get().Of(1).size();
        for (std::size_t seen = from; seen < from + 400; ++seen) {
            if (!Results::Get().WaitFor(1, seen + 1)) return false;
            if (holds(Results::Get().Of(1)[seen])) return true;
        }
        return false;
    };
    Unplug();
    EXPECT_TRUE(awaitResult([](const Result& r) { return r.status != 0; })) << "the advise never saw the line go";
    const std::size_t failedUpTo = Results::Get().Of(1).size();

    Plug(0x4321);
    EXPECT_TRUE(awaitResult([](const Result& r) { return r.status == 0 && ValueOf<std::uint16_t>(r.data) == 0x4321; }))
        << "the advise never read the new line";
    EXPECT_GT(Results::Get().Of(1).size(), failedUpTo);
    EXPECT_FALSE(line_->controller.Frames().empty());
    EndTasks({task});
}

}  // namespace
}  // namespace kembrel_test
