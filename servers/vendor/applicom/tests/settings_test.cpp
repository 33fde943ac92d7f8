// The two settings strings both ways: the text order board, channel, mode, protocol; a refused text keeps the
// fields it read; what a resource's text makes of it.
#include <gtest/gtest.h>

#include "servers/vendor/applicom/protocol/applicom_settings.h"

namespace qy::applicom {
namespace {

// Checks the formatter on one record and the parser on accepted and refused texts, then feeds each
// accepted record through both.
TEST(ApplicomSettings, ResourceTextsBothWays) {
    // The record lists board, channel, protocol, mode, so 29 is the protocol and the last 1 the
    // mode, although the text writes Mode before Protocol.
    const ApplicomResourceParams record{2, 1, 29, 1};
    EXPECT_EQ(FormatApplicomResourceParams(record), "Board ID=2;Channel Number=1;Mode=1;Protocol=29");

    struct Case {
        const char* name;
        const char* text;
        bool parsed;
        ApplicomResourceParams expected;  // from a record of {7, 7, 7, 7}
    };
    const Case cases[] = {
        {"all four in the text's order", "Board ID=2;Channel Number=1;Mode=1;Protocol=29", true, {2, 1, 29, 1}},
        {"board and channel only: refused, those two kept", "Board ID=2;Channel Number=1", false, {2, 1, 7, 7}},
        {"mode unreadable: refused after the channel", "Board ID=3;Channel Number=0;Mode=x;Protocol=6", false, {3, 0, 7, 7}},
        {"fields in another order", "Channel Number=1;Board ID=2;Mode=1;Protocol=29", false, {7, 7, 7, 7}},
        {"blanks before a number, a sign", "Board ID= 4;Channel Number=+3;Mode=-1;Protocol=255", true, {4, 3, 255, -1}},
        {"text after the last number", "Board ID=1;Channel Number=0;Mode=0;Protocol=6;extra", true, {1, 0, 6, 0}},
        {"least 32-bit value", "Board ID=-2147483648;Channel Number=0;Mode=0;Protocol=0", true, {INT32_MIN, 0, 0, 0}},
        {"a number past 32 bits", "Board ID=1;Channel Number=2147483648;Mode=0;Protocol=0", false, {1, 7, 7, 7}},
        {"blanks of the keys match any run of blanks", "Board  ID=5;ChannelNumber=2;Mode=0;Protocol=8", true, {5, 2, 8, 0}},
        {"blanks elsewhere in a key are not skipped", "Board ID=5; Channel Number=2;Mode=0;Protocol=8", false, {5, 7, 7, 7}},
        {"key in another case", "board id=1;Channel Number=0;Mode=0;Protocol=0", false, {7, 7, 7, 7}},
        {"empty", "", false, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field starts at 7, so a 7 in the result marks a field the parse never stored. With
        // channel 2147483648 the board is already stored when the channel is refused, which leaves
        // {1, 7, 7, 7}.
        ApplicomResourceParams p{7, 7, 7, 7};
        EXPECT_EQ(ParseApplicomResourceParams(c.text, p), c.parsed);
        EXPECT_EQ(p, c.expected);
        // Records are compared here, not texts, because the formatter writes one plain form: " 4"
        // and "+3" are accepted on input but come back as 4 and 3.
        if (c.parsed) {
            ApplicomResourceParams again;
            ASSERT_TRUE(ParseApplicomResourceParams(FormatApplicomResourceParams(p), again));
            EXPECT_EQ(again, p);
        }
    }
}

// Here the record and the text share one order, mode then syntax.
TEST(ApplicomSettings, DeviceTextsBothWays) {
    EXPECT_EQ(FormatApplicomDeviceParams({1, 8}), "Mode=1;Syntax=8");
    struct Case {
        const char* text;
        bool parsed;
        ApplicomDeviceParams expected;  // from {5, 5}
    };
    const Case cases[] = {
        {"Mode=1;Syntax=8", true, {1, 8}},
        {"Mode=0;Syntax=0", true, {0, 0}},
        {"Mode=1", false, {1, 5}},
        {"Mode=1;Syntax=", false, {1, 5}},
        {"Syntax=8;Mode=1", false, {5, 5}},
        {"", false, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 5s show how far a refused text got: "Mode=1;Syntax=" stores the mode and leaves {1,
        // 5}, while "Syntax=8;Mode=1" fails at the first key and changes nothing.
        ApplicomDeviceParams p{5, 5};
        EXPECT_EQ(ParseApplicomDeviceParams(c.text, p), c.parsed);
        EXPECT_EQ(p, c.expected);
    }
}

// A manager is never made from a stale or default board or channel: a text that does not parse fails whole.
TEST(ApplicomSettings, AResourceTextIsTakenWholeOrRefusedWithItsCode) {
    EXPECT_EQ(ApplicomResourceParams{}.boardId, 0) << "a new record holds a board the range check refuses";
    struct Case {
        const char* text;
        DWORD status;
    };
    // A mode other than 0 or 1 parses as a number but gets the same 32911 as an unreadable text.
    // Board 8 and channel 3 pass in mode 1, while boards 0 and 9 give 32912 and channels -1 and 4
    // give 32913.
    const Case cases[] = {
        {"Board ID=8;Channel Number=3;Mode=1;Protocol=6", 0},
        {"Board ID=1;Channel Number=9;Mode=0;Protocol=255", 0},  // a local resource has no channel
        {"Board ID=2;Channel Number=1", 32911},
        {"Board ID=2;Channel Number=1;Mode=2;Protocol=6", 32911},
        {"Board ID=2;Channel Number=1;Mode=-1;Protocol=6", 32911},
        {"", 32911},
        {"Board ID=0;Channel Number=1;Mode=0;Protocol=6", 32912},
        {"Board ID=9;Channel Number=1;Mode=1;Protocol=6", 32912},
        {"Board ID=1;Channel Number=4;Mode=1;Protocol=6", 32913},
        {"Board ID=1;Channel Number=-1;Mode=1;Protocol=6", 32913},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The starting record is itself acceptable. If a failed parse were ignored, "Board
        // ID=2;Channel Number=1" would keep protocol 6 and mode 0 from here and wrongly give 0.
        ApplicomResourceParams p{5, 2, 6, 0};
        EXPECT_EQ(ApplicomResourceFromText(c.text, p), c.status);
    }
}

}  // namespace
}  // namespace qy::applicom
