// The board library stand-in as the server relies on it: each board's database by element kind, channels
// with their protocol, equipment with its kind, statuses injected on the n-th call, the call record, the
// short release and the description file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/applicom/tests/standin_fixture.h"

namespace qy::applicom::test {
namespace {

struct KindCase {
    const char* get;
    const char* set;
    int kind;
    int size;  // bytes of one element in the caller's area
};

// One get and set pair for each element kind; the sizes match ElementSize, so one loop can drive
// all five kinds through the same helpers.
const KindCase kKinds[] = {
    {"getbit", "setbit", 1, 2},     {"getpackbyte", "setpackbyte", 2, 1}, {"getword", "setword", 3, 2},
    {"getdword", "setdword", 4, 4}, {"getfword", "setfword", 5, 4},
};

// Values a kind holds exactly (bits as 0 and 1 cells), count elements.
std::vector<unsigned char> Pattern(const KindCase& k, int count, int seed) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * k.size);
    for (int i = 0; i < count; ++i) {
        if (k.kind == 1) {
            // Just the low byte of each 16-bit cell is set and the high byte stays 0. Seed 1 gives
            // the cells 1, 0, 1, 0, 1 and seed 2 the reverse.
            bytes[i * 2] = static_cast<unsigned char>((i + seed) % 2);
        } else {
            // The seed shifts the whole pattern and the byte index tells the bytes of an element
            // apart. With seed 1, element 1 of a word is 31 + 7 = 38 followed by 39, so swapped
            // bytes or shifted elements would show.
            for (int b = 0; b < k.size; ++b) bytes[i * k.size + b] = static_cast<unsigned char>(seed * 31 + i * 7 + b);
        }
    }
    return bytes;
}

// Both boards are written at the same address before either is read back. If they shared a
// database, board 1 would show board 2's pattern.
TEST_F(StandIn, EachKindIsWrittenAndReadOnItsOwnBoard) {
    ASSERT_EQ(control_.AddBoard(1), 0);
    ASSERT_EQ(control_.AddBoard(2), 0);
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.get);
        const auto one = Pattern(k, 5, 1);
        const auto two = Pattern(k, 5, 2);
        // The calls get copies, so the expected patterns stay intact whatever happens to the data
        // area passed in.
        auto oneIn = one, twoIn = two;
        EXPECT_EQ(Db(k.set, 1, 5, 300, oneIn.data()), 0);
        EXPECT_EQ(Db(k.set, 2, 5, 300, twoIn.data()), 0);
        std::vector<unsigned char> seen(one.size());
        ASSERT_EQ(control_.ReadBoard(1, k.kind, 300, 5, seen.data()), 0);
        EXPECT_EQ(seen, one) << "what board 1 received";
        ASSERT_EQ(control_.ReadBoard(2, k.kind, 300, 5, seen.data()), 0);
        EXPECT_EQ(seen, two) << "what board 2 received";

        const auto planted = Pattern(k, 3, 3);
        auto in = planted;
        // Three elements from 65533 fill 65533 to 65535, the end of the database. As a short the
        // address is -3, so the read below succeeds only if the library takes it as unsigned.
        ASSERT_EQ(control_.WriteBoard(2, k.kind, 65533, 3, in.data()), 0);
        // The filler is a value that none of the planted patterns contains, so a read that writes
        // nothing cannot pass.
        std::vector<unsigned char> read(planted.size(), 0xEE);
        EXPECT_EQ(Db(k.get, 2, 3, static_cast<short>(65533), read.data()), 0) << "the last addresses, 16-bit unsigned";
        EXPECT_EQ(read, planted);
    }
}

TEST_F(StandIn, BitsAreCellsOfZeroOrOneAndPackedBitsEightToAByte) {
    ASSERT_EQ(control_.AddBoard(3), 0);
    // Nonzero cells are stored as 1. The value 0x100 has a zero low byte, so it would be lost if
    // only that byte were looked at.
    std::uint16_t cells[3] = {7, 0, 0x100};
    EXPECT_EQ(Db("setbit", 3, 3, 10, cells), 0);
    std::uint16_t stored[3] = {};
    ASSERT_EQ(control_.ReadBoard(3, 1, 10, 3, stored), 0);
    EXPECT_EQ(stored[0], 1);
    EXPECT_EQ(stored[1], 0);
    EXPECT_EQ(stored[2], 1);
    // Starts with all bits set, to prove that the call also clears the bits it has no address for.
    unsigned char packed[2] = {0xFF, 0xFF};
    // Ten bits from address 8 are addresses 8 to 17, which need two bytes. Addresses 10 and 12
    // hold 1 and land on bits 2 and 4: 0x04 + 0x10 = 0x14.
    EXPECT_EQ(Db("getpackbit", 3, 10, 8, packed), 0);
    EXPECT_EQ(packed[0], 0x14) << "addresses 10 and 12 are bits 2 and 4 of the first byte";
    EXPECT_EQ(packed[1], 0x00) << "addresses 16 and 17 are clear, and so is the rest of the byte";
}

TEST_F(StandIn, RefusedCallsLeaveTheDatabaseAsItWas) {
    ASSERT_EQ(control_.AddBoard(1), 0);
    struct Case {
        const char* name;
        short board, count, address;
        short status;
    };
    // Each row breaks one rule: 46 for the board, 32 for the count, 2 for the address range. In
    // the last row the first element, 65535, still exists and only the second is outside, so the
    // range has to be checked as a whole.
    const Case cases[] = {
        {"board without a card", 4, 1, 0, 46},
        {"board 0", 0, 1, 0, 46},
        {"board 9", 9, 1, 0, 46},
        {"count 0", 1, 0, 0, 32},
        {"negative count", 1, -1, 0, 32},
        {"past the last address", 1, 2, static_cast<short>(65535), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t data[2] = {0x1234, 0x5678};
        EXPECT_EQ(Db("setword", c.board, c.count, c.address, data), c.status);
        std::uint16_t seen[2] = {};
        // Reads the last two words of board 1. A write that stored its first element before
        // noticing the end would leave 0x1234 at 65535.
        ASSERT_EQ(control_.ReadBoard(1, 3, 65534, 2, seen), 0);
        EXPECT_EQ(seen[0], 0);
        EXPECT_EQ(seen[1], 0);
        // The same array now serves as the read area, so it still holds the written values if the
        // refused read keeps off it.
        EXPECT_EQ(Db("getword", c.board, c.count, c.address, data), c.status);
        EXPECT_EQ(data[0], 0x1234) << "a refused read leaves the caller's area alone";
    }
}

TEST_F(StandIn, ChannelsReportTheirProtocolAndEquipmentItsKind) {
    ASSERT_EQ(control_.AddBoard(2), 0);
    // Channels are numbered from 0 across the boards, four to each: 5 / 4 + 1 is board 2 and 5 % 4
    // is its channel 1.
    ASSERT_EQ(control_.SetChannel(5, 29), 0);  // board 2, channel 1
    ASSERT_EQ(control_.SetEquipment(5, 12, 3), 0);
    // Kind -1 puts the equipment on the channel without information about it, which EquipmentInfo
    // answers with 1 below. That differs from equipment 14, which is absent and answers 36.
    ASSERT_EQ(control_.SetEquipment(5, 13, -1), 0);

    struct Case {
        const char* name;
        short channel;
        short status;
        short length;  // reported length, -1: not looked at
        int protocol;
    };
    // Channel 4 lies on board 2, which has a card, so it answers status 0 with length 0 and not an
    // error. Channel 0 belongs to board 1, which was not added, and 32 is one past the last
    // channel, 31.
    const Case cases[] = {
        {"configured channel", 5, 0, 16, 29},
        {"channel of the same board without a protocol", 4, 0, 0, -1},
        {"channel of a board without a card", 0, 54, -1, -1},
        {"channel 32", 32, 54, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Length and status start at -1, which no row expects as an answer, so an output the call
        // leaves unset is noticed.
        short channel = c.channel, length = -1, status = -1;
        unsigned char area[1024] = {};
        Call<MasterInfo>("masterinfo", &channel, &length, area, &status);
        EXPECT_EQ(status, c.status);
        if (c.length >= 0) {
            EXPECT_EQ(length, c.length);
        }
        if (c.protocol >= 0) {
            EXPECT_EQ(area[2], c.protocol);
        }
    }

    struct EquipmentCase {
        short equipment;
        short status;
        int kind;
    };
    for (const EquipmentCase& c : {EquipmentCase{12, 0, 3}, EquipmentCase{13, 1, -1}, EquipmentCase{14, 36, -1}}) {
        SCOPED_TRACE(c.equipment);
        short channel = 5, equipment = c.equipment, status = -1;
        unsigned char area[256] = {};
        Call<Info>("EquipmentInfo", &channel, &equipment, area, &status);
        EXPECT_EQ(status, c.status);
        if (c.kind >= 0) {
            // The kind is a 16-bit word at bytes 6 and 7, low byte first.
            EXPECT_EQ(area[6] | area[7] << 8, c.kind);
        }
    }
}

TEST_F(StandIn, AnInjectedStatusAnswersTheNthCallAndDoesNothingElse) {
    ASSERT_EQ(control_.AddBoard(1), 0);
    std::uint16_t planted = 4321;
    ASSERT_EQ(control_.WriteBoard(1, 3, 7, 1, &planted), 0);
    // Injections count per entry name: this one waits for the second getword, whatever other
    // entries are called in between, and the next one for the first setword.
    ASSERT_EQ(control_.InjectStatus("getword", 2, 33), 0);
    ASSERT_EQ(control_.InjectStatus("setword", 1, -8), 0);
    EXPECT_EQ(control_.InjectStatus("nosuchentry", 1, 33), -1);
    EXPECT_EQ(control_.InjectStatus("getword", 0, 33), -1);

    std::uint16_t value = 0;
    EXPECT_EQ(Db("getword", 1, 1, 7, &value), 0);
    EXPECT_EQ(value, 4321);
    // Cleared because the first read left 4321 here; otherwise an injected call that did read
    // could not be told from one that did not.
    value = 0;
    EXPECT_EQ(Db("getword", 1, 1, 7, &value), 33);
    EXPECT_EQ(value, 0) << "the injected call read nothing";
    EXPECT_EQ(Db("getword", 1, 1, 7, &value), 0) << "only the nth call";
    std::uint16_t written = 99;
    EXPECT_EQ(Db("setword", 1, 1, 7, &written), -8);
    // The control reads the board directly, past the injected status. It does not count as a
    // getword either, as the total of 3 below shows.
    ASSERT_EQ(control_.ReadBoard(1, 3, 7, 1, &value), 0);
    EXPECT_EQ(value, 4321) << "the injected write wrote nothing";
    // The injected call is counted with the two that succeeded.
    EXPECT_EQ(control_.Calls("getword"), 3u);
    EXPECT_EQ(control_.Calls("setword"), 1u);
}

TEST_F(StandIn, TheCallRecordKeepsEachCallWithItsArguments) {
    ASSERT_EQ(control_.AddBoard(1), 0);
    control_.RecordCalls(1);
    std::uint32_t data[4] = {};
    EXPECT_EQ(Db("getdword", 1, 4, 200, data), 0);
    // Board 6 has no card. The refused call is recorded all the same, with the status it answered.
    EXPECT_EQ(Db("setdword", 6, 2, 10, data), 46);
    // There is room for four, but the answer is the number of calls filled in, oldest first.
    QyApplicomCall calls[4] = {};
    ASSERT_EQ(control_.CallRecord(calls, 4), 2u);
    EXPECT_STREQ(calls[0].entry, "getdword");
    EXPECT_EQ(calls[0].where, 1);
    EXPECT_EQ(calls[0].count, 4);
    EXPECT_EQ(calls[0].address, 200u);
    EXPECT_EQ(calls[0].status, 0);
    EXPECT_STREQ(calls[1].entry, "setdword");
    EXPECT_EQ(calls[1].where, 6);
    EXPECT_EQ(calls[1].status, 46);
}

// The three names an older release lacks; the rest of the 31 are there.
TEST(StandInShortBuild, LacksTheCyclicAdministrationAndEquipmentQuery) {
    // Loads a second build of the library from its own directory, so this test does without the
    // fixture and its controls.
    HMODULE module = LoadLibrary((std::string(QY_APPLICOM_SHORT_DIR) + "/Applicom.dll").c_str());
    ASSERT_NE(module, nullptr);
    // A missing export has to resolve to null, as that is how a caller finds out that the release
    // lacks the function.
    for (const char* name : {"EquipmentInfo", "AppGetCycParam", "AppDestroyCyc"})
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    for (const char* name : {"initbus", "createcyc", "transcyc", "getword", "setfword", "writepackqbyte", "confdb"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    FreeLibrary(module);
}

TEST_F(StandIn, ADescriptionFileSetsUpBoardsOrIsRefusedWhole) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("applicom_boards_" + std::to_string(::getpid()) + ".txt");
    struct Case {
        const char* name;
        const char* text;
        int result;
    };
    // The result is 0 for an accepted file, or else the number of the line that was refused. For
    // example, the byte value 256 stands on the fourth line and gives 4. In the row past the
    // database, the first value fits at 65535 and the second would need 65536.
    const Case cases[] = {
        {"boards, channels, equipment, values",
         "# two boards\nboard 1\nboard 3\nchannel 9 6   # board 3 channel 1\nequipment 9 4 2\nequipment 9 5 none\n"
         "word 3 100 10 -20 65535\nfloat 1 4 1.5\nbit 1 0 1 0 1\nlatency 0\nmemory 9 4 word 70000 -2 9\n",
         0},
        {"memory of equipment not stated", "board 1\nchannel 1 6\nmemory 1 4 word 0 1\n", 3},
        {"memory value out of range", "board 1\nchannel 1 6\nequipment 1 4 0\nmemory 1 4 byte 0 256\n", 4},
        {"channel of a board not stated", "board 1\nchannel 9 6\n", 2},
        {"value out of range", "board 1\nbyte 1 0 256\n", 2},
        {"values past the database", "board 1\nword 1 65535 1 2\n", 2},
        {"unknown statement", "board 1\nboards 2\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before LoadDescription opens the file.
        std::ofstream(file) << c.text;
        control_.Reset();
        // Board 8 is a marker that none of the files states. An accepted file replaces the whole
        // setup and the board is gone; a refused one leaves it there.
        ASSERT_EQ(control_.AddBoard(8), 0);
        EXPECT_EQ(control_.LoadDescription(file.c_str()), c.result);
        std::uint16_t word = 0;
        EXPECT_EQ(control_.ReadBoard(8, 3, 0, 1, &word) == 0, c.result != 0) << "a refused file changes nothing";
    }
    // The last case of the loop was a refused file, so the good one is loaded again before its
    // contents are looked at.
    std::ofstream(file) << cases[0].text;
    ASSERT_EQ(control_.LoadDescription(file.c_str()), 0);
    std::uint16_t words[3] = {};
    ASSERT_EQ(control_.ReadBoard(3, 3, 100, 3, words), 0);
    EXPECT_EQ(words[0], 10);
    // A negative word is kept as its 16-bit pattern: 65536 - 20 = 65516, which is 0xFFEC.
    EXPECT_EQ(words[1], 0xFFEC);
    EXPECT_EQ(words[2], 0xFFFF);
    std::uint16_t held[2] = {};
    // Equipment addresses may lie above the 65,536 elements of a board's database, as 70000 does
    // here.
    ASSERT_EQ(control_.ReadEquipment(9, 4, 3, 70000, 2, held), 0);
    EXPECT_EQ(held[0], 0xFFFE);
    EXPECT_EQ(held[1], 9);
    float f = 0;
    ASSERT_EQ(control_.ReadBoard(1, 5, 4, 1, &f), 0);
    EXPECT_EQ(f, 1.5f);
    short channel = 9, equipment = 4, status = -1, length = 0;
    unsigned char area[1024] = {};
    Call<MasterInfo>("masterinfo", &channel, &length, area, &status);
    EXPECT_EQ(area[2], 6);
    Call<Info>("EquipmentInfo", &channel, &equipment, area, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(area[6], 2);
    equipment = 5;
    Call<Info>("EquipmentInfo", &channel, &equipment, area, &status);
    EXPECT_EQ(status, 1);
    // A file that cannot be opened gives -1, which cannot be mistaken for a line number.
    EXPECT_EQ(control_.LoadDescription("/nonexistent/boards.txt"), -1);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace qy::applicom::test
