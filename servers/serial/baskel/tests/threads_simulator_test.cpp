// The Host Link server through its C API against the controller simulator on a pseudo-terminal: the
// monitor-mode set-up, reads and writes of words, bits and flags in one frame and in several, the forces,
// and how the controller's refusals and damaged replies reach the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/baskel_host.h"
#include "servers/serial/baskel/tests/hostlink_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::baskel::test {
namespace {

using baskel_test::HostLinkSimulator;
using baskel_test::SimController;

std::string Framed(const std::string& text) { return text + HostLinkSimulator::Fcs(text) + "*\r"; }

class SimulatorTest : public BaskelHostTest {
protected:
    void StartWith(const std::string& model, int maxTransfer = 25) {
        sim.Add(0);
        Start({{"COM3", pty.slavePath(), 300}}, {{"PLC", "0", "COM3", Settings(maxTransfer), DeviceDef::Form::Text, {}, model}});
    }
    std::vector<std::string> Since(std::size_t mark) const {
        const std::vector<std::string> all = sim.Requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    std::size_t Count(const std::string& prefix) const {
        const std::vector<std::string> all = sim.Requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& r) {
            return r.rfind(prefix, 0) == 0;
        }));
    }

    serialkit::PtyPair pty;
    HostLinkSimulator sim{pty.master()};
};

TEST_F(SimulatorTest, MonitorModeOnceThenWordsAndBits) {
    StartWith("C200H");
    sim.Edit(0, [](SimController& c) { c.Area("DM")[100] = 0x1234; c.Area("IR")[10] = 0x0008; });
    const DWORD word = Point("PLC", "dm:100", VT_UI2);
    const Outcome read = ReadOnce(word, 2);
    ASSERT_EQ(read.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(read.data), 0x1234);
    // The set-up came first: the initialisation string, then the mode change, then the read.
    const std::vector<std::string> sent = sim.Requests();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "@**\r");
    EXPECT_EQ(Count("@00SC02"), 1u);
    EXPECT_EQ(sent.back(), Framed("@00RD01000001"));

    ASSERT_EQ(WriteOnce(word, BytesOf<std::uint16_t>(0xBEEF)), 0u);
    sim.Edit(0, [](SimController& c) { EXPECT_EQ(c.Area("DM")[100], 0xBEEF); });
    EXPECT_EQ(Count("@00SC02"), 1u);  // once only

    const DWORD bit = Point("PLC", "IR:10:3", VT_BOOL);
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(bit, 2).data), 1);
    ASSERT_EQ(WriteOnce(bit, BytesOf<std::int16_t>(0)), 0u);
    sim.Edit(0, [](SimController& c) { EXPECT_EQ(c.Area("IR")[10], 0u); });
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(bit, 2).data), 0);
    const DWORD masked = Point("PLC", "IR:10:5:0", VT_BOOL);
    const std::size_t mark = sim.Requests().size();
    ASSERT_EQ(WriteOnce(masked, BytesOf<std::int16_t>(1)), 0u);
    EXPECT_EQ(Since(mark), std::vector<std::string>{Framed("@00FKCIO 00100000000000300000")});
    sim.Edit(0, [](SimController& c) { EXPECT_EQ(c.Area("IR")[10], 0x20u); });

    EXPECT_EQ(WriteOnce(Point("PLC", "DM:1:1", VT_BOOL), BytesOf<std::int16_t>(1)), 32820u);  // DM bits read-only
}

// A boolean item's true (0xFFFF) and false set and reset its bit with either force command; the force
// cancel is still what any other value (first byte neither 0 nor 1) sends.
TEST_F(SimulatorTest, BooleanTrueSetsAndFalseResetsABit) {
    StartWith("C200H");
    ASSERT_EQ(ReadOnce(Point("PLC", "DM:0", VT_UI2), 2).status, 0u);  // the set-up is done before the marks
    struct Row {
        const char* item;
        std::uint16_t value;
        const char* sent;
        std::uint16_t word;  // IR 10 afterwards
    } rows[] = {
        {"IR:10:5", 0xFFFF, "@00KSCIO 001005", 0x0020},  {"IR:10:5", 0, "@00KRCIO 001005", 0},
        {"IR:10:5", 1, "@00KSCIO 001005", 0x0020},       {"IR:10:5:0", 0, "@00FKCIO 00100000000000200000", 0},
        {"IR:10:5:0", 0xFFFF, "@00FKCIO 00100000000000300000", 0x0020},
        {"IR:10:5", 2, "@00KC", 0x0020},  {"IR:10:5", 0x00FF, "@00KC", 0x0020},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.item << " = " << row.value);
        const std::size_t mark = sim.Requests().size();
        EXPECT_EQ(WriteOnce(Point("PLC", row.item, VT_BOOL), BytesOf<std::uint16_t>(row.value)), 0u);
        EXPECT_EQ(Since(mark), std::vector<std::string>{Framed(row.sent)});
        sim.Edit(0, [&](SimController& c) { EXPECT_EQ(c.Area("IR")[10], row.word); });
    }
}

TEST_F(SimulatorTest, NoInitializationNeverChangesMode) {
    StartWith("No initialization");
    const DWORD word = Point("PLC", "DM:5", VT_UI2);
    ASSERT_EQ(ReadOnce(word, 2).status, 0u);
    EXPECT_EQ(Count("@**"), 0u);
    EXPECT_EQ(Count("@00SC"), 0u);
    // The controller stays in RUN mode, where it refuses writes: the end code's own status and text.
    const DWORD refused = WriteOnce(word, BytesOf<std::uint16_t>(1));
    EXPECT_EQ(refused, 32997u);
    char text[256] = {};
    ASSERT_EQ(api().ErrorMsg(refused, text), 0u);
    EXPECT_STREQ(text, "Not executable in RUN mode");
}

TEST_F(SimulatorTest, SetUpRepeatsAfterATimeOutAbortButNotAfterACutReply) {
    StartWith("C200H");
    const DWORD word = Point("PLC", "DM:5", VT_UI2);
    ASSERT_EQ(ReadOnce(word, 2).status, 0u);
    // A reply cut part-way ends the read without an abort: the controller's mode stands.
    sim.InjectCut(5);
    EXPECT_EQ(ReadOnce(word, 2).status, 32828u);
    ASSERT_EQ(ReadOnce(word, 2).status, 0u);
    EXPECT_EQ(Count("@**"), 1u);
    EXPECT_EQ(Count("@00SC02"), 1u);
    // No reply at all: the read is aborted with "XZ", and the next transfer starts with the set-up again.
    sim.InjectSilence();
    std::size_t mark = sim.Requests().size();
    EXPECT_EQ(ReadOnce(word, 2).status, 32828u);
    ASSERT_TRUE(sim.WaitForRequests(mark + 2));
    EXPECT_EQ(Since(mark), (std::vector<std::string>{Framed("@00RD00050001"), Framed("@00XZ")}));
    mark = sim.Requests().size();
    ASSERT_EQ(WriteOnce(word, BytesOf<std::uint16_t>(0x77)), 0u);
    EXPECT_EQ(Since(mark), (std::vector<std::string>{"@**\r", std::string(1, '\0'), Framed("@00SC02"),
                                                     Framed("@00WD00050077")}));
    sim.Edit(0, [](SimController& c) { EXPECT_EQ(c.Area("DM")[5], 0x77); });
}

TEST_F(SimulatorTest, SeveralFramesBothWays) {
    StartWith("C200H");
    sim.Edit(0, [](SimController& c) {
        for (int i = 0; i < 70; ++i) c.Area("HR")[i] = static_cast<std::uint16_t>(0x100 + i);
        for (int i = 0; i < 250; ++i) c.Area("TC")[i] = static_cast<std::uint16_t>(i % 3 == 0);
    });
    const DWORD words = Point("PLC", "HR:0", VT_UI2, 70);
    Outcome read = ReadOnce(words, 140);
    ASSERT_EQ(read.status, 0u);
    for (int i = 0; i < 70; ++i) {
        std::uint16_t value = 0;
        std::memcpy(&value, read.data.data() + 2 * i, 2);
        EXPECT_EQ(value, 0x100 + i) << i;
    }
    const DWORD flags = Point("PLC", "TC:0", VT_BOOL, 250);
    read = ReadOnce(flags, 500);
    ASSERT_EQ(read.status, 0u);
    for (int i = 0; i < 250; ++i) EXPECT_EQ(read.data[2 * i], i % 3 == 0 ? 1 : 0) << i;

    Bytes out(140);
    for (int i = 0; i < 70; ++i) out[2 * i] = static_cast<BYTE>(i);
    ASSERT_EQ(WriteOnce(words, out), 0u);
    sim.Edit(0, [](SimController& c) { for (int i = 0; i < 70; ++i) EXPECT_EQ(c.Area("HR")[i], i); });
    Bytes flagsOut(2 * 119, 0);
    flagsOut[2 * 118] = 7;  // any non-zero value sets the flag
    const DWORD flags119 = Point("PLC", "TC:300", VT_BOOL, 119);
    ASSERT_EQ(WriteOnce(flags119, flagsOut), 0u);
    sim.Edit(0, [](SimController& c) { EXPECT_EQ(c.Area("TC")[418], 1u); });
}

TEST_F(SimulatorTest, RefusalsAndDamagedReplies) {
    StartWith("C200H");
    const DWORD word = Point("PLC", "DM:7", VT_UI2, 30);
    ASSERT_EQ(ReadOnce(word, 60).status, 0u);
    sim.InjectEndCode(0x15);
    EXPECT_EQ(ReadOnce(word, 60).status, 33017u);
    sim.InjectBadFcs();
    EXPECT_EQ(ReadOnce(word, 60).status, 32899u);
    sim.InjectCut(9);
    const Outcome cut = ReadOnce(word, 60);
    EXPECT_EQ(cut.status, 32828u);
    // The next transfer starts clean.
    EXPECT_EQ(ReadOnce(word, 60).status, 0u);
    DWORD status = 0;
    EXPECT_EQ(Point("PLC", "DM:10000", VT_UI2, 1, &status), 0u);
    EXPECT_EQ(status, 33098u);
    EXPECT_EQ(Point("PLC", "TC:5", VT_UI2, 1, &status), 0u);
    EXPECT_EQ(status, 32898u);
    EXPECT_EQ(WriteOnce(Point("PLC", "PV:1", VT_UI2), BytesOf<std::uint16_t>(10000)), 32910u);
    // A failed write leaves the caller's data as they were (the synchronous write sends from them): the
    // retry writes the value, not zeros.
    const DWORD target = Point("PLC", "DM:20", VT_UI2);
    const Bytes wanted = BytesOf<std::uint16_t>(0x4321);
    Bytes data = wanted;
    sim.InjectSilence();
    EXPECT_EQ(api().Write(target, data.data(), 2), 32828u);
    EXPECT_EQ(data, wanted);
    ASSERT_EQ(api().Write(target, data.data(), 2), 0u);
    sim.Edit(0, [](SimController& c) { EXPECT_EQ(c.Area("DM")[20], 0x4321); });
}

TEST_F(SimulatorTest, ValidateIOPoint) {
    StartWith("C200H");
    VARTYPE type = 0;
    WORD access = 0;
    EXPECT_EQ(api().ValidateIOPoint("Nope", "DM:5", 1, &type, &access), 33096u);
    ASSERT_EQ(api().ValidateIOPoint("PLC", "IR:5:3", 1, &type, &access), 0u);
    EXPECT_EQ(type, VT_BOOL);
    EXPECT_EQ(access, 2);
    ASSERT_EQ(api().ValidateIOPoint("PLC", "TC:5", 1, &type, &access), 0u);
    EXPECT_EQ(type, VT_BOOL);
    ASSERT_EQ(api().ValidateIOPoint("PLC", "DM:5", 1, &type, &access), 0u);
    EXPECT_EQ(type, VT_UI2);
}

// Every status the server can return has a text: the unit's codes and the status of every end code.
TEST_F(SimulatorTest, EveryStatusHasAText) {
    StartWith("C200H");
    ExpectEveryStatusHasText({"servers/serial/baskel/protocol/hostlink_status.h"}, {{32997, 33028}, {33056, 33072}});
}

}  // namespace
}  // namespace qy::baskel::test
