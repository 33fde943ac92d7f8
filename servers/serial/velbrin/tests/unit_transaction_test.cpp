// Optomux transfers over a scripted line: what goes out, in what order, and how each reply ends the
// transaction, the retry rule, and the power-up-clear recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/velbrin/protocol/optomux_frames.h"
#include "servers/serial/velbrin/protocol/optomux_transaction.h"

namespace qy::optomux {
namespace {

// The status of a transaction whose reply stops before it is complete, including one that never
// starts.
constexpr DWORD kTimeout = 32828;

using ScriptedLine = qy::kit::test::ScriptedTransport;

std::string Frame(const std::string& body) { return ">" + body + OptomuxChecksum(body) + "\r"; }

// Runs one read and, if asked, keeps the data text handed to the callback. The callback returns a
// status of its own; 0 here leaves the result to the transaction's own checks.
DWORD Read(ScriptedLine& line, const ReadCommand& command, std::string* data = nullptr) {
    return ReadTransaction(line, command.frame, command.replyDataLength, [data](std::string_view text) {
        if (data != nullptr) *data = std::string(text);
        return DWORD{0};
    });
}

// A good reply to this command is "A", four data characters, two for the checksum and a
// terminator. A refusal is "N", two digits and a terminator. A reply cut short at any point ends
// as a time-out, not as a checksum error.
TEST(OptomuxTransaction, ReadReplies) {
    const ReadCommand command = BuildReadCommand(0, false, 0x0008, 1, 5);
    struct Row {
        const char* name;
        std::string reply;
        DWORD status;
    } rows[] = {
        {"good", "A0008C8\r", 0},
        {"dot terminator", "A0008C8.", 0},
        {"other checksum", "A0008C9\r", 32904},
        {"bad terminator", "A0008C8X", 32997},
        {"nak 06", "N06\r", 32902},
        {"nak 00", "N00\r", 32896},
        {"unknown first character", "X0008C8\r", 32996},
        {"silence", "", kTimeout},
        {"only A", "A", kTimeout},
        {"one character after A", "A0", kTimeout},
        {"two characters after A", "A00", kTimeout},
        {"nak cut short", "N0", kTimeout},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine line({row.reply});
        std::string data;
        EXPECT_EQ(Read(line, command, &data), row.status);
        // The frame is the first event: a read does not purge the line beforehand, unlike
        // ConfigurePositions below.
        EXPECT_EQ(line.Events().front(), ">05MB2\r");
        if (row.status == 0) {
            EXPECT_EQ(data, "0008");
        }
    }
}

// An accepted write is answered by "A" and a terminator, with no data and no checksum, so a wrong
// second character is a bad terminator (32997). "N02" gives 32896 + 2 = 32898.
TEST(OptomuxTransaction, WriteReplies) {
    struct Row {
        const char* reply;
        DWORD status;
    } rows[] = {{"A\r", 0}, {"A.", 0}, {"A", kTimeout}, {"AZ", 32997}, {"N02\r", 32898}, {"", kTimeout}};
    for (const auto& row : rows) {
        ScriptedLine line({row.reply});
        EXPECT_EQ(WriteTransaction(line, ">0aK0008A4\r"), row.status) << row.reply;
    }
}

TEST(OptomuxTransaction, ConfigurationOnceAfterEachClear) {
    // The mask of positions already set up, read and updated by each call. While it is 0 the unit
    // is cleared first.
    WORD configured = 0;
    ScriptedLine line({"A\r", "A\r", "A\r"});
    ASSERT_EQ(ConfigurePositions(line, 5, 33, 0x0008, configured), 0u);
    EXPECT_EQ(configured, 0x0008);
    // The clear must come first, then the positions, then the probe type that a temperature module
    // such as 33 needs. Each of the three requests uses up one scripted reply.
    EXPECT_EQ(line.Events(), (std::vector<std::string>{"purge", Frame("05A"), "purge", Frame("05H0008"), "purge",
                                                  Frame("05k00081"), "purge"}));

    // Configured positions are not sent again; a new one is, without another clear.
    line.ClearEvents();
    ASSERT_EQ(ConfigurePositions(line, 5, 33, 0x0008, configured), 0u);
    EXPECT_TRUE(line.Events().empty());
    ScriptedLine outputs({"A\r"});
    // 0x000C without the configured 0x0008 leaves 0x0004, the one position sent. Type 1 needs no
    // probe request, so a single reply is enough.
    ASSERT_EQ(ConfigurePositions(outputs, 5, 1, 0x000C, configured), 0u);
    EXPECT_EQ(outputs.Events(), (std::vector<std::string>{"purge", Frame("05I0004"), "purge"}));
    EXPECT_EQ(configured, 0x000C);

    // A failure leaves the configured positions as they were.
    WORD fresh = 0;
    // The clear succeeds and the positions are refused. With the mask still 0, the next call
    // starts again from the clear.
    ScriptedLine refused({"A\r", "N01\r"});
    EXPECT_EQ(ConfigurePositions(refused, 5, 0, 0x0001, fresh), 32897u);
    EXPECT_EQ(fresh, 0);
}

// Checksum errors, reported by the unit (32898) or found here (32904), are repeated up to the
// retry count, so 2 retries allow 3 transactions. 32896 also runs the reconfiguration first, even
// when no retry is left. Other failures end at once, as a repeat is not part of the rule for them.
TEST(OptomuxTransaction, RetriesOnlyChecksumsAndThePowerUpRequest) {
    struct Row {
        const char* name;
        std::int32_t retries;
        // What each attempt returns in turn. The unused 0 at the end of some rows would turn the
        // result into success if the loop went on too long.
        std::vector<DWORD> statuses;
        DWORD result;
        int transactions;
        int reconfigurations;
    } rows[] = {
        {"first good", 3, {0}, 0, 1, 0},
        {"unit checksum twice", 3, {32898, 32898, 0}, 0, 3, 0},
        {"our checksum, no retries", 0, {32904, 0}, 32904, 1, 0},
        {"checksums past the count", 2, {32904, 32898, 32904, 0}, 32904, 3, 0},
        {"watchdog at once", 5, {32902, 0}, 32902, 1, 0},
        {"time-out at once", 5, {kTimeout, 0}, kTimeout, 1, 0},
        {"power-up clear then good", 1, {32896, 0}, 0, 2, 1},
        {"power-up clear, no retries", 0, {32896, 0}, 32896, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine line(std::vector<std::string>{});
        std::size_t next = 0;
        int reconfigurations = 0;
        // The callbacks replace the real transfer, so the line needs no replies. An attempt beyond
        // the list would make at() throw.
        const DWORD result = RunAttempts(
            line, row.retries, [&] { return row.statuses.at(next++); }, [&] { ++reconfigurations; });
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(next, static_cast<std::size_t>(row.transactions));
        EXPECT_EQ(reconfigurations, row.reconfigurations);
    }
}

}  // namespace
}  // namespace qy::optomux
