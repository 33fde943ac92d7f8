// Host Link transfers over a scripted line: multi-frame reads and writes with their CR handshakes, the
// monitor-mode set-up, and how refusals, cut replies and damaged frames end a transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/baskel/protocol/hostlink_frames.h"
#include "servers/serial/baskel/protocol/hostlink_status.h"
#include "servers/serial/baskel/protocol/hostlink_transfer.h"

namespace qy::hostlink {
namespace {

// A cut reply and a silent line both report this status; only the Ending tells them apart.
constexpr DWORD kTimeout = 32828;

using ScriptedLine = qy::kit::test::ScriptedTransport;

// Looks for the abort command of unit 0 anywhere in what was sent, so a test that talks to another
// unit would not be noticed here.
bool Aborted(const ScriptedLine& line) {
    const std::vector<std::string>& sent = line.Texts();
    return std::find(sent.begin(), sent.end(), AbortCommand(0)) != sent.end();
}

// The FCS is computed over the given text, so a continuation frame is made by passing bare data
// without a head.
std::string Framed(const std::string& text, bool last) { return text + Fcs(text) + (last ? "*\r" : "\r"); }
// A complete one-frame reply from unit 00. With empty data it is the 11-character form: 7 of head
// with the end code, 2 of FCS and "*\r".
std::string Reply(const std::string& header, const std::string& end, const std::string& data) {
    return Framed("@00" + header + end + data, true);
}
// Consecutive values as four hex digits each: Words(2, 1) is "00010002". Keep first + count within
// 0x10000, since %04X sets only a minimum width and a fifth digit would shift the words after it.
std::string Words(std::size_t count, unsigned first) {
    std::string text;
    char word[8];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(first + i));
        text += word;
    }
    return text;
}

Outcome Read(ScriptedLine& line, Area area, ItemKind kind, std::size_t elements, std::vector<std::uint16_t>& out,
             int bit = 0) {
    const std::string command = ReadCommand(0, area, 0, static_cast<long>(elements));
    // The output is sized before the transfer and filled with 0xFFFF, so an element that was never
    // stored does not pass for a zero.
    out.assign(elements, 0xFFFF);
    return ReadTransfer(line, ReadRequest{0, area, kind, command, elements, bit, false}, out);
}

TEST(HostLinkRead, OneFrameAndSeveral) {
    std::vector<std::uint16_t> out;
    ScriptedLine one({Reply("RD", "00", Words(30, 1))});
    EXPECT_EQ(Read(one, Area::DM, ItemKind::Word, 30, out).status, 0u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[29], 30);

    // 65 words: 120 + 124 + 16 data characters; each frame but the last is answered with a CR.
    const std::string data = Words(65, 0x100);
    // Only the first frame has a head with unit, header and end code; the later ones are bare data
    // with an FCS.
    ScriptedLine three({Framed("@00RD00" + data.substr(0, 120), false), Framed(data.substr(120, 124), false),
                        Framed(data.substr(244), true)});
    const Outcome outcome = Read(three, Area::DM, ItemKind::Word, 65, out);
    EXPECT_EQ(outcome.status, 0u);
    EXPECT_EQ(outcome.ending, Ending::Done);
    // Checks the joins as well: element 30 is the first of the second frame and element 61 the
    // first of the third, so a lost or repeated character would show from there on.
    for (std::size_t i = 0; i < 65; ++i) EXPECT_EQ(out[i], 0x100 + i) << i;
    // Three frames take two CRs: the frame ending in "*\r" is not answered.
    EXPECT_EQ(std::count(three.Texts().begin(), three.Texts().end(), "\r"), 2);
    EXPECT_EQ(three.Timeouts(), 0);
}

TEST(HostLinkRead, FlagsBitsAndPv) {
    std::vector<std::uint16_t> out;
    ScriptedLine flags({Reply("RG", "00", "0120")});
    ASSERT_EQ(Read(flags, Area::TC, ItemKind::Flag, 4, out).status, 0u);
    // One character per flag, and the "2" comes out as 1, since any nonzero digit counts as set.
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 1, 1, 0}));

    ScriptedLine bits({Reply("RR", "00", "0008FFF7")});
    ASSERT_EQ(Read(bits, Area::IR, ItemKind::Bit, 2, out, 3).status, 0u);
    // Bit 3 is kept in place, not shifted down: 0x0008 gives 8 and 0xFFF7 gives 0, so callers test
    // for nonzero rather than for 1.
    EXPECT_EQ(out, (std::vector<std::uint16_t>{8, 0}));  // each word reduced to its own bit

    ScriptedLine pv({Reply("RC", "00", "9999")});
    ASSERT_EQ(Read(pv, Area::PV, ItemKind::Word, 1, out).status, 0u);
    // PV digits are decimal; read as hex, "9999" would be 39321.
    EXPECT_EQ(out[0], 9999);
}

TEST(HostLinkRead, RefusalsEndAtOnce) {
    std::vector<std::uint16_t> out;
    // An 11-character refusal to a 30-word read is judged from its head: no time-out is waited out.
    ScriptedLine refused({Reply("RD", "15", "")});
    Outcome outcome = Read(refused, Area::DM, ItemKind::Word, 30, out);
    EXPECT_EQ(outcome.status, EndCodeStatus(0x15));
    EXPECT_EQ(outcome.ending, Ending::Aborted);
    EXPECT_EQ(refused.Timeouts(), 0);
    EXPECT_TRUE(Aborted(refused));

    // An IC reply has no end code, only "@00IC" and its FCS, so it must be recognized before the
    // end code's place is looked at.
    ScriptedLine unknown({Framed("@00IC", true)});
    EXPECT_EQ(Read(unknown, Area::DM, ItemKind::Word, 2, out).status, status::kNotRecognized);

    // The FCS of this frame and the next is right; they fail because the unit or the header is not
    // the one asked for.
    ScriptedLine otherUnit({Framed("@01RD00" + Words(1, 5), true)});
    EXPECT_EQ(Read(otherUnit, Area::DM, ItemKind::Word, 1, out).status, status::kWrongByteCount);

    ScriptedLine otherHeader({Framed("@00RH00" + Words(1, 5), true)});
    EXPECT_EQ(Read(otherHeader, Area::DM, ItemKind::Word, 1, out).status, status::kWrongByteCount);

    std::string bad = Reply("RD", "00", Words(1, 5));
    // The data digits are at 7 to 10, so index 11 is the first digit of the FCS, and the data
    // itself stays intact.
    bad[11] = bad[11] == '0' ? '1' : '0';
    ScriptedLine damaged({bad});
    EXPECT_EQ(Read(damaged, Area::DM, ItemKind::Word, 1, out).status, status::kFcsError);

    // The frame is intact but "G" is no hex digit, so this fails when the element is decoded and
    // not at the FCS.
    ScriptedLine junk({Reply("RD", "00", "12G4")});
    EXPECT_EQ(Read(junk, Area::DM, ItemKind::Word, 1, out).status, status::kWrongByteCount);
}

TEST(HostLinkRead, CutAndSilentReplies) {
    std::vector<std::uint16_t> out;
    // Twelve of 27 characters arrive: the head with end code 00 and five data digits. The head
    // rules out a refusal, so the transfer waits for the rest, times out, and ends as Cut without
    // an abort.
    ScriptedLine cut({Reply("RD", "00", Words(4, 1)).substr(0, 12)});
    Outcome outcome = Read(cut, Area::DM, ItemKind::Word, 4, out);
    EXPECT_EQ(outcome.status, kTimeout);
    EXPECT_EQ(outcome.ending, Ending::Cut);
    EXPECT_FALSE(Aborted(cut));

    ScriptedLine silent(std::vector<std::string>{});
    outcome = Read(silent, Area::DM, ItemKind::Word, 4, out);
    EXPECT_EQ(outcome.status, kTimeout);
    // With no reply at all the ending is Aborted, and the abort command does go out.
    EXPECT_EQ(outcome.ending, Ending::Aborted);
    EXPECT_TRUE(Aborted(silent));
}

TEST(HostLinkPrepare, MonitorModeOnlyWhenAsked) {
    ScriptedLine none(std::vector<std::string>{});
    EXPECT_EQ(Prepare(none, 0, false).status, 0u);
    EXPECT_TRUE(none.Texts().empty());
    EXPECT_EQ(none.Purges(), 1);  // every transfer starts clean

    // The empty first answer stands for the initialization string, which gets no reply; the second
    // answers the monitor command.
    ScriptedLine setUp({"", Reply("SC", "00", "")});
    EXPECT_EQ(Prepare(setUp, 0, true).status, 0u);
    ASSERT_EQ(setUp.Texts().size(), 2u);
    // The length is given because the string contains a NUL, at which a plain literal would stop.
    EXPECT_EQ(setUp.Texts()[0], std::string("@**\r\0", 5));
    EXPECT_EQ(setUp.Texts()[1], "@00SC0252*\r");

    ScriptedLine refused({"", Reply("SC", "14", "")});
    // A refused mode change is an error of its own, with the end code as its status, and is
    // followed by an abort.
    EXPECT_EQ(Prepare(refused, 0, true).status, EndCodeStatus(0x14));
    EXPECT_TRUE(Aborted(refused));
}

TEST(HostLinkWrite, HandshakeAndReplies) {
    // Thirty words are 120 characters, just over the 116 of a first frame, so this is the smallest
    // word write that needs a go-ahead.
    const std::vector<std::string> frames = WriteFrames(0, Area::DM, 0, ItemKind::Word, Words(30, 1));
    ASSERT_EQ(frames.size(), 2u);
    ScriptedLine good({"\r", Reply("WD", "00", "")});
    EXPECT_EQ(WriteTransfer(good, 0, "WD", frames).status, 0u);
    // What was sent equals the frames exactly, which also shows that no abort follows a good
    // write.
    EXPECT_EQ(good.Texts(), frames);

    // A refusal instead of the go-ahead; "00" there is no success either.
    ScriptedLine early({Reply("WD", "13", "")});
    EXPECT_EQ(WriteTransfer(early, 0, "WD", frames).status, EndCodeStatus(0x13));
    ScriptedLine earlyZero({Reply("WD", "00", "")});
    const Outcome zero = WriteTransfer(earlyZero, 0, "WD", frames);
    // At this point only the first frame has gone out, so "00" cannot mean the data was written;
    // it maps to the status for end codes without a text.
    EXPECT_EQ(zero.status, status::kEndCodeUnknown);
    EXPECT_NE(zero.status, 32768u);
    ScriptedLine earlyIc({Framed("@00IC", true)});
    EXPECT_EQ(WriteTransfer(earlyIc, 0, "WD", frames).status, status::kNotRecognized);
    ScriptedLine stray({"X"});
    // A character that is neither the CR nor the start of a reply has a status of its own.
    EXPECT_EQ(WriteTransfer(stray, 0, "WD", frames).status, 32823u);

    ScriptedLine shortReply({"\r", "@00WD0"});
    // A final write reply that stops short is reported as a wrong byte count, where a cut read
    // reports a time-out.
    EXPECT_EQ(WriteTransfer(shortReply, 0, "WD", frames).status, status::kWrongByteCount);
    ScriptedLine icReply({"\r", "@00IC"});
    // IC is recognized from its five characters even though the FCS and the ending did not arrive.
    EXPECT_EQ(WriteTransfer(icReply, 0, "WD", frames).status, status::kNotRecognized);
    ScriptedLine refused({"\r", Reply("WD", "01", "")});
    EXPECT_EQ(WriteTransfer(refused, 0, "WD", frames).status, 32997u);
    // The reply repeats only "KR", so of the six-character header passed in just the first two
    // letters can be compared.
    ScriptedLine force({Reply("KR", "00", "")});
    EXPECT_EQ(WriteTransfer(force, 0, "KRCIO ", {BitWriteFrame(0, Area::IR, 10, 5, 1, BitAction::Reset)}).status,
              0u);
}

// An 11-character reply (a mode change's, a write's, a force's) and a refusal are judged whole: one whose FCS
// does not match its characters is a damaged frame (32899), never the success or the end code it reads as.
TEST(HostLinkReplies, ADamagedFcsIsNeverTakenAtItsWord) {
    const auto damaged = [](std::string frame) {
        char& digit = frame[frame.size() - 3];  // the FCS's second digit, before "*\r"
        // The new digit differs whatever was there: "0" becomes "1" and anything else becomes "0".
        digit = digit == '0' ? '1' : '0';
        return frame;
    };
    const std::vector<std::string> oneFrame = WriteFrames(0, Area::DM, 0, ItemKind::Word, Words(1, 1));
    const std::vector<std::string> twoFrames = WriteFrames(0, Area::DM, 0, ItemKind::Word, Words(30, 1));
    const std::string force = BitWriteFrame(0, Area::IR, 10, 5, 1, BitAction::Set);
    struct Row {
        const char* name;
        std::function<Outcome(ScriptedLine&)> run;
        std::vector<std::string> intact;  // the script; its last answer is the one damaged
        DWORD intactStatus;
    } rows[] = {
        {"mode change", [](ScriptedLine& l) { return Prepare(l, 0, true); }, {"", Reply("SC", "00", "")}, 0},
        {"one-frame write", [&](ScriptedLine& l) { return WriteTransfer(l, 0, "WD", oneFrame); },
         {Reply("WD", "00", "")}, 0},
        {"write's last frame", [&](ScriptedLine& l) { return WriteTransfer(l, 0, "WD", twoFrames); },
         {"\r", Reply("WD", "00", "")}, 0},
        {"force", [&](ScriptedLine& l) { return WriteTransfer(l, 0, "KSCIO ", {force}); }, {Reply("KS", "00", "")}, 0},
        {"refused write", [&](ScriptedLine& l) { return WriteTransfer(l, 0, "WD", oneFrame); },
         {Reply("WD", "01", "")}, EndCodeStatus(0x01)},
        {"refused read", [](ScriptedLine& l) {
             // The values are not looked at; the row needs only the outcome.
             std::vector<std::uint16_t> out;
             return Read(l, Area::DM, ItemKind::Word, 30, out);
         },
         {Reply("RD", "15", "")}, EndCodeStatus(0x15)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The intact script runs first and must give its own status, so the FCS error of the
        // second run can come only from the one changed digit.
        ScriptedLine intact(row.intact);
        EXPECT_EQ(row.run(intact).status, row.intactStatus);
        std::vector<std::string> script = row.intact;
        // Only the last answer is damaged; the empty answer or the CR before it stays, so the
        // transfer gets as far as the reply under test.
        script.back() = damaged(script.back());
        ScriptedLine line(script);
        const Outcome outcome = row.run(line);
        EXPECT_EQ(outcome.status, status::kFcsError);
        EXPECT_EQ(outcome.ending, Ending::Aborted);
        // The abort is expected for each row, including those whose damaged reply reads as a
        // success.
        EXPECT_TRUE(Aborted(line));
    }
}

}  // namespace
}  // namespace qy::hostlink
