// The dtl32.dll stand-in as the Allen-Bradley server relies on it: definitions checked against the station's
// memory, transfers that move exactly the defined data, the time limit, masks and level-triggered signals,
// texts, the driver table, and statuses injected on calls and completions.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/dtl32/tests/dtl32_fixture.h"

namespace qy::dtl32::test {
namespace {

// Follows address, count and type in a definition text. The station digits are read as octal, so
// 12 here is the station the fixture added as 012 (10), and the last field is the driver number.
const std::string kPlc5 = ",MODIFY,AB:LOCAL/C:2,12,PLC5,0";
const std::string kSlc = ",MODIFY,AB:LOCAL,3,SLC500,0";

// Each case passes through the same define call, so the status alone tells which check refused it.
// Accepted ones are undefined again at once.
TEST_F(Dtl32, DefinitionsAreCheckedAgainstTheStationsMemory) {
    struct Case {
        std::string text;
        std::uint32_t status;
    };
    // The limits come from the fixture's files. N7 has 100 elements: 90 + 10 = 100 just fits, 91 +
    // 10 = 101 gives 31. The SLC's input file 1 has four words, so word 3 would be its last and
    // I:1.4 gives 31. Files are keyed by letter and number together, so N9 gives 25 although A9
    // and D9 exist.
    const Case cases[] = {
        {"N7:0,10,WORD" + kPlc5, 0},
        {" f8:2 ,1,FLOAT" + kPlc5, 0},  // blanks and lower case as the item address was stored
        {"N7:90,10,WORD" + kPlc5, 0},   // up to the file's last element
        {"N7:91,10,WORD" + kPlc5, 31},
        {"N7:0,1,LONG" + kPlc5, 0},
        {"N9:0,1,WORD" + kPlc5, 25},
        {"F8:0,1,WORD" + kPlc5, 16},
        {"N7:0,1,FLOAT" + kPlc5, 16},
        {"N7:0,1,BYTE" + kPlc5, 16},
        {"D9:0,2,RAW" + kPlc5, 0},  // the file's own elements
        {"N7:0,1,RAW" + kPlc5, 0},
        {"F8:0,1,RAW" + kPlc5, 0},
        {"F8:0,1,LONG" + kPlc5, 16},
        {"D9:0,1,UWORD" + kPlc5, 0},
        {"A9:0,5,WORD" + kPlc5, 0},
        {"B:2/5,1,WORD" + kPlc5, 0},
        {"B3:2/5,2,WORD" + kPlc5, 31},
        {"B3:2/16,1,WORD" + kPlc5, 23},
        {"I:012/17,1,WORD" + kPlc5, 0},  // octal bit 15
        {"I:012/18,1,WORD" + kPlc5, 23},
        {"X7:0,1,WORD" + kPlc5, 23},
        {"D:5,1,WORD" + kPlc5, 23},
        {"N7:0 junk,1,WORD" + kPlc5, 23},
        {"I:-1.12,1,WORD" + kPlc5, 23},  // a block address a PLC-5 input file cannot have
        {"I:1.2/3,1,WORD" + kSlc, 0},  // slot 1, word 2
        {"I:1.4,1,WORD" + kSlc, 31},
        {"N7:0,1,WORD,MODIFY,AB:LOCAL,19,PLC5,0", 21},  // station digits are octal
        {"N7:0,1,WORD,MODIFY,AB:LOCAL,13,PLC5,0", 150},
        {"N7:0,1,WORD,MODIFY,AB:LOCAL,12,SLC500,0", 22},
        {"N7:0,1,WORD,MODIFY,AB:LOCAL,12,PLC5,1", 158},  // listed, not open
        {"N7:0,1,WORD,MODIFY,AB:LOCAL,12,PLC5,5", 158},
        {"N7:0,1,WORD,MODIFY,AB:LOCAL,12,PLC5", 21},
        {"N7:0,1,WORD,READ,AB:LOCAL,12,PLC5,0", 21},
        {"N7:0,0,WORD" + kPlc5, 21},
        {"N7:0,-1,WORD" + kPlc5, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Taken anew for each case, so that a refused definition is seen to leave no entry behind
        // and an accepted one to add exactly one.
        const unsigned before = control_.Definitions();
        std::uint32_t status = 0;
        const std::uint32_t id = Define(c.text, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(control_.Definitions(), before + (c.status == 0 ? 1 : 0));
        if (c.status == 0) {
            EXPECT_NE(id, 0u);
            EXPECT_EQ(undefine_(id), 0u);
        }
    }
}

// The limit of 100 is the argument the fixture gave to init_. The test fills the table, frees one
// place, fills it again and then uninitialises the library.
TEST_F(Dtl32, TheDefinitionTableHoldsWhatInitAllowed) {
    std::uint32_t available = 0;
    ASSERT_EQ(available_(&available), 0u);
    EXPECT_EQ(available, 100u);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 100; ++i) ids.push_back(Define("N7:0,1,WORD" + kPlc5));
    // Define returns 0 for a refused definition, so no zero among the ids means that all 100 were
    // accepted.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    std::uint32_t status = 0;
    EXPECT_EQ(Define("N7:0,1,WORD" + kPlc5, &status), 0u);
    EXPECT_EQ(status, 11u);
    ASSERT_EQ(available_(&available), 0u);
    EXPECT_EQ(available, 0u);
    // Undefining gives one place back, which the next Define needs. The second call with the same
    // id must fail with 7 and free nothing more.
    EXPECT_EQ(undefine_(ids[40]), 0u);
    EXPECT_EQ(undefine_(ids[40]), 7u) << "an id is gone once undefined";
    EXPECT_NE(Define("N7:0,1,WORD" + kPlc5), 0u);
    EXPECT_EQ(init_(100), 39u) << "initialised already";
    // Uninitialising drops the definitions still in the table. Afterwards a definition is refused
    // with 3, not with 11, since the table is no longer full but the library is not ready.
    EXPECT_EQ(uninit_(0), 0u);
    EXPECT_EQ(control_.Definitions(), 0u);
    EXPECT_EQ(Define("N7:0,1,WORD" + kPlc5, &status), 0u);
    EXPECT_EQ(status, 3u) << "not initialised";
}

// Each transfer ends once; what a write put into the station's memory is read back from the memory itself.
TEST_F(Dtl32, TransfersMoveExactlyTheDefinedData) {
    const std::int16_t plc5Words[] = {1, -2, 3};
    const std::int16_t slcWords[] = {7, 8, 9};
    // The same address on two stations: if a transfer reached the wrong station's memory, the two
    // sets of words would show it.
    const std::uint32_t onPlc5 = Define("N7:5,3,WORD" + kPlc5), onSlc = Define("N7:5,3,WORD" + kSlc);
    ASSERT_NE(onPlc5, 0u);
    ASSERT_NE(onSlc, 0u);
    // Only three words are defined. The fourth is a marker that would turn up in N7:8 if the write
    // moved one element too many.
    std::int16_t source[4] = {1, -2, 3, 0x5555};
    ASSERT_EQ(write_(onPlc5, source, 1000, Record, 0), 0u);
    // The buffer is overwritten while the first write may still be in progress. The PLC-5 must
    // still receive 1, -2, 3, because a write's data is copied when it starts; the same buffer
    // then serves the write to the SLC.
    std::memcpy(source, slcWords, sizeof slcWords);
    // Completion comes on another thread, so the result may be looked at only after this wait.
    // Each transfer in a test takes its own outcome index, because the wait returns at once for an
    // outcome that was already called.
    Outcomes()[0].WaitCalled();
    ASSERT_EQ(write_(onSlc, source, 1000, Record, 1), 0u);
    Outcomes()[1].WaitCalled();
    EXPECT_EQ(Outcomes()[0].status, 0u);
    EXPECT_EQ(Outcomes()[1].status, 0u);
    std::int16_t memory[5] = {};
    // Reads N7:4 to N7:8, one element more on either side than the definition N7:5 to N7:7, so
    // that memory[0] and memory[4] show a write that strayed.
    ASSERT_EQ(control_.ReadMemory(0, 012, 'N', 7, 4, 5, memory), 0);
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(std::memcmp(memory + 1, plc5Words, sizeof plc5Words), 0);
    EXPECT_EQ(memory[4], 0) << "nothing past the defined count";
    ASSERT_EQ(control_.ReadMemory(0, 3, 'N', 7, 5, 3, memory), 0);
    EXPECT_EQ(std::memcmp(memory, slcWords, sizeof slcWords), 0);

    // Read back as LONG: each word sign-extended; the buffer past the definition untouched.
    const std::uint32_t wide = Define("N7:5,3,LONG" + kPlc5);
    // The last element is a marker behind the three that the definition covers, and it must
    // survive the read.
    std::int32_t longs[4] = {0, 0, 0, 0x7777};
    ASSERT_EQ(read_(wide, longs, 1000, Record, 2), 0u);
    Outcomes()[2].WaitCalled();
    EXPECT_EQ(Outcomes()[2].calls, 1);
    EXPECT_EQ(longs[0], 1);
    EXPECT_EQ(longs[1], -2);
    EXPECT_EQ(longs[2], 3);
    EXPECT_EQ(longs[3], 0x7777);

    // A bit: read as 0 or 1, written as set or clear in the element's word.
    const std::uint16_t word = 0x0020;
    // Sets only bit 5 of B3:2, the bit that is read below and that the write to bit 3 must leave
    // alone.
    ASSERT_EQ(control_.WriteMemory(0, 012, 'B', 3, 2, 1, const_cast<std::uint16_t*>(&word)), 0);
    // Both forms reach the same file: B without a number stands for B3.
    const std::uint32_t bit5 = Define("B:2/5,1,WORD" + kPlc5), bit3 = Define("B3:2/3,1,WORD" + kPlc5);
    // Starting from 7 shows that the read stores the bit as a whole word of value 1 and does not
    // leave or merge old content.
    std::uint16_t value = 7;
    ASSERT_EQ(read_(bit5, &value, 1000, Record, 3), 0u);
    Outcomes()[3].WaitCalled();
    EXPECT_EQ(value, 1);
    value = 1;
    ASSERT_EQ(write_(bit3, &value, 1000, Record, 4), 0u);
    Outcomes()[4].WaitCalled();
    std::uint16_t after = 0;
    ASSERT_EQ(control_.ReadMemory(0, 012, 'B', 3, 2, 1, &after), 0);
    // Bit 3 is added to the bit 5 already there: 0x0020 | 0x0008 = 0x0028.
    EXPECT_EQ(after, 0x0028);

    // Floats and characters as stored.
    const float floats[] = {1.5f, -0.25f};
    ASSERT_EQ(control_.WriteMemory(0, 012, 'F', 8, 2, 2, const_cast<float*>(floats)), 0);
    float readFloats[2] = {};
    ASSERT_EQ(read_(Define(" f8:2 ,2,FLOAT" + kPlc5), readFloats, 1000, Record, 5), 0u);
    Outcomes()[5].WaitCalled();
    EXPECT_EQ(readFloats[0], 1.5f);
    EXPECT_EQ(readFloats[1], -0.25f);
    const std::uint16_t chars = 0x4142;  // "AB", the first character in the high byte
    ASSERT_EQ(control_.WriteMemory(0, 012, 'A', 9, 0, 1, const_cast<std::uint16_t*>(&chars)), 0);
    std::uint16_t readChars = 0;
    ASSERT_EQ(read_(Define("A9:0,1,WORD" + kPlc5), &readChars, 1000, Record, 6), 0u);
    Outcomes()[6].WaitCalled();
    EXPECT_EQ(readChars, 0x4142);
    // The count is kept by address, whatever the station or type and with the case ignored: the
    // write to the PLC-5, the write to the SLC and the read as LONG make 3.
    EXPECT_EQ(control_.TransfersOf("n7:5"), 3u);
}

// Two causes lead to the same end: status 18 at the completion, with neither the caller's buffer
// nor the station's memory changed.
TEST_F(Dtl32, ATransferPastItsTimeLimitEndsWith18AndMovesNothing) {
    struct Case {
        const char* name;
        unsigned latencyUs;
        bool absent;
    };
    // The first case has a latency of 2 s against a limit of 20 ms. The second has no latency at
    // all, so only the absent station can make it run out of time.
    const Case cases[] = {{"slower than the limit", 2000000, false}, {"station absent", 0, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.SetLatency(c.latencyUs);
        ASSERT_EQ(control_.SetStationAbsent(0, 012, c.absent ? 1 : 0), 0);
        // An absent station is still configured, so the definition is accepted and both transfers
        // start with 0. The absence shows only in the completion status.
        const std::uint32_t id = Define("N7:0,2,WORD" + kPlc5);
        std::int16_t buffer[2] = {0x1111, 0x1111};
        std::int16_t source[2] = {5, 6};
        ASSERT_EQ(read_(id, buffer, 20, Record, n), 0u);
        ASSERT_EQ(write_(id, source, 20, Record, n + 1), 0u);
        Outcomes()[n].WaitCalled();
        Outcomes()[n + 1].WaitCalled();
        EXPECT_EQ(Outcomes()[n].status, 18u);
        EXPECT_EQ(Outcomes()[n + 1].status, 18u);
        EXPECT_EQ(buffer[0], 0x1111);
        // Preset to -1 so that the 0 expected below must come from the station's memory and not
        // from this array.
        std::int16_t memory[2] = {-1, -1};
        ASSERT_EQ(control_.ReadMemory(0, 012, 'N', 7, 0, 2, memory), 0);
        EXPECT_EQ(memory[0], 0);
        // Read and write use outcomes 0 and 1 in the first case, 2 and 3 in the second. Reusing a
        // pair would let the waits return before the new transfers end.
        n += 2;
    }
}

// Valid ids run from 1 to 40 in a mask of 8 bytes. Both ends are tried, along with 0 and 41 just
// outside.
TEST_F(Dtl32, MasksAndLevelTriggeredSignals) {
    unsigned char mask[8], result[8];
    // Filled with a nonzero pattern so that emptying the mask has to clear all 8 bytes.
    std::memset(mask, 0xAB, sizeof mask);
    ASSERT_EQ(maskEmpty_(mask), 0u);
    EXPECT_EQ(std::count(mask, mask + 8, 0), 8);
    for (std::uint32_t id : {1u, 5u, 40u}) ASSERT_EQ(maskAdd_(mask, id), 0u);
    EXPECT_NE(maskAdd_(mask, 0), 0u);
    EXPECT_NE(maskAdd_(mask, 41), 0u);
    ASSERT_EQ(maskRemove_(mask, 1), 0u);
    EXPECT_EQ(maskTest_(mask, 1), 0u);
    EXPECT_NE(maskTest_(mask, 5), 0u);
    EXPECT_NE(maskTest_(mask, 40), 0u);
    EXPECT_EQ(maskTest_(mask, 41), 0u);

    // Preset to 99 so that a wait that times out is seen to write 0 into the count.
    std::uint32_t count = 99;
    EXPECT_NE(wait_(mask, &count, result, 5), 0u) << "nothing signalled: the time is up";
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(signal_(7), 0u);  // not in the wait mask
    ASSERT_EQ(signal_(40), 0u);
    ASSERT_EQ(signal_(5), 0u);
    for (int round = 0; round < 2; ++round) {  // level-triggered: a wait does not clear it
        // The limit is about 24 days, but the wait returns at once because ids 5 and 40 are
        // already signalled. If the first round cleared them, the second would hang here.
        ASSERT_EQ(wait_(mask, &count, result, 2147483647u), 0u);
        EXPECT_EQ(count, 2u);
        EXPECT_NE(maskTest_(result, 5), 0u);
        EXPECT_NE(maskTest_(result, 40), 0u);
        EXPECT_EQ(maskTest_(result, 7), 0u);
    }
    // Only an explicit reset takes a signal back, after which the same wait runs into its time
    // limit again.
    ASSERT_EQ(reset_(5), 0u);
    ASSERT_EQ(reset_(40), 0u);
    EXPECT_NE(wait_(mask, &count, result, 5), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(signal_(0), 0u);
    EXPECT_NE(reset_(41), 0u);
}

TEST_F(Dtl32, StatusTextsAreBoundedByTheCallersBuffer) {
    char text[256];
    std::memset(text, '@', sizeof text);
    ASSERT_EQ(text_(150, text, 128), 0u);
    EXPECT_STREQ(text, "DTL_E_NOSTATION, The station is not known on this driver.");
    std::memset(text, '@', sizeof text);
    // A buffer of 10 holds nine characters and the terminator, so the text is cut after DTL_E_TIM
    // and the byte at index 10 keeps its marker.
    ASSERT_EQ(text_(18, text, 10), 0u);
    EXPECT_STREQ(text, "DTL_E_TIM");
    EXPECT_EQ(text[10], '@');
    EXPECT_NE(text_(9999, text, 128), 0u) << "a status without a text";
    control_.SetStatusText(150, "NO COMMA AT ALL");
    ASSERT_EQ(text_(150, text, 128), 0u);
    EXPECT_STREQ(text, "NO COMMA AT ALL");
    control_.TextsUnterminated(1);
    // Zeros this time, not markers: any byte of the 128 that the call left unwritten would be
    // counted as a terminator below, and the byte after them must stay zero.
    std::memset(text, 0, sizeof text);
    ASSERT_EQ(text_(150, text, 128), 0u);
    EXPECT_EQ(std::count(text, text + 128, '\0'), 0) << "the buffer filled whole";
    EXPECT_EQ(text[128], '\0') << "and not one byte past it";
}

// An entry of the table takes 64 bytes, with the name from offset 28 to the end, which leaves 36
// bytes for it. At most 16 entries are written, whatever count is reported.
TEST_F(Dtl32, TheDriverTableAndItsFaults) {
    struct Case {
        const char* name;
        int drivers;
        int reported;
        bool unterminated;
        std::uint32_t count;
    };
    // In the third case the reported count is 40 while only 16 entries are filled, so the count
    // alone does not tell a caller how much of the table holds data.
    const Case cases[] = {
        {"two", 2, -1, false, 2},
        {"twenty configured, sixteen listed", 20, -1, false, 16},
        {"a count above 16 reported", 16, 40, false, 40},
        {"names without terminator", 2, -1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        std::vector<const char*> pointers;
        for (int i = 0; i < c.drivers; ++i) names.push_back("AB_DRV-" + std::to_string(i));
        // The pointers are collected only once names is complete, because growing the vector moves
        // its strings and could leave earlier pointers dangling.
        for (const std::string& n : names) pointers.push_back(n.c_str());
        ASSERT_EQ(control_.SetDrivers(pointers.data(), c.drivers), 0);
        control_.DriverListFault(c.reported, c.unterminated ? 1 : 0);
        // Room for 17 entries, one more than the list may fill, so that even with 16 listed a
        // whole entry of 0xEE remains to reveal an overrun.
        std::vector<unsigned char> table(17 * 64, 0xEE);
        std::uint32_t count = 0;
        ASSERT_EQ(list_(table.data(), &count, 2000), 0u);
        EXPECT_EQ(count, c.count);
        const int listed = std::min(c.drivers, 16);
        for (int i = 0; i < listed; ++i) {
            const char* name = reinterpret_cast<const char*>(table.data() + i * 64 + 28);
            EXPECT_EQ(std::string(name, names[i].size()), names[i]);
            // Without a terminator the name's field is filled to the end of the entry: none of its
            // 36 bytes may be zero.
            if (c.unterminated)
                EXPECT_EQ(std::count(name, name + 36, '\0'), 0);
            else
                EXPECT_EQ(name[names[i].size()], '\0');
        }
        EXPECT_EQ(std::count(table.begin() + listed * 64, table.end(), 0xEE), (17 - listed) * 64)
            << "nothing written past the listed entries";
    }
    // Back to the true count and terminated names. The two drivers of the last case, AB_DRV-0 and
    // AB_DRV-1, stay configured and are the ones opened below.
    control_.DriverListFault(-1, 0);
    EXPECT_EQ(open_(1, "AB_DRV-1", 2000), 0u);
    EXPECT_EQ(open_(1, "ab_drv-1", 2000), 158u) << "a name matches with its case";
    EXPECT_EQ(open_(30, "AB_DRV-1", 2000), 158u);
    // Closing succeeds once. The driver is then no longer open, so a second close gives the same
    // 158 as an unknown driver.
    EXPECT_EQ(close_(1, 2000), 0u);
    EXPECT_EQ(close_(1, 2000), 158u);
}

TEST_F(Dtl32, InjectedStatusesOnCallsAndCompletions) {
    // The status is set for the second call of ordinal 17: the first Define goes through, and the
    // next is refused with 11 although the table has plenty of room.
    ASSERT_EQ(control_.InjectStatus(17, 2, 11), 0);
    EXPECT_NE(Define("N7:0,1,WORD" + kPlc5), 0u);
    std::uint32_t status = 0;
    EXPECT_EQ(Define("N7:0,1,WORD" + kPlc5, &status), 0u);
    EXPECT_EQ(status, 11u);
    EXPECT_EQ(control_.Definitions(), 1u) << "an injected status does nothing else";
    EXPECT_EQ(control_.InjectStatus(18, 1, 1), -1) << "no such ordinal";

    const std::uint32_t id = Define("N7:0,1,WORD" + kPlc5);
    // A status injected on the call itself stops the read before it starts: read_ returns 24 and
    // outcome 0 is left without a completion.
    ASSERT_EQ(control_.InjectStatus(94, 1, 24), 0);
    std::int16_t value = 0x2222;
    EXPECT_EQ(read_(id, &value, 1000, Record, 0), 24u);
    const std::int16_t stored = 77;
    ASSERT_EQ(control_.WriteMemory(0, 012, 'N', 7, 0, 1, const_cast<std::int16_t*>(&stored)), 0);
    // Unlike the injection above, the call still returns 0 and the status arrives through the
    // completion procedure. It strikes the second read from here on, so the first one ends with 0
    // and delivers 77.
    ASSERT_EQ(control_.InjectCompletion(94, 2, 261), 0);
    ASSERT_EQ(read_(id, &value, 1000, Record, 1), 0u);
    Outcomes()[1].WaitCalled();
    EXPECT_EQ(Outcomes()[1].status, 0u);
    EXPECT_EQ(value, 77);
    value = 0x2222;
    ASSERT_EQ(read_(id, &value, 1000, Record, 2), 0u);
    Outcomes()[2].WaitCalled();
    EXPECT_EQ(Outcomes()[2].status, 261u);
    EXPECT_EQ(value, 0x2222) << "a failed transfer moves no data";
    EXPECT_EQ(Outcomes()[0].calls, 0) << "a transfer that did not start is not completed";
    // The read refused at the call counts too: one refused, one completed with 0 and one completed
    // with 261.
    EXPECT_EQ(control_.Calls(94), 3u);
}

}  // namespace
}  // namespace qy::dtl32::test

namespace qy::dtl32::test {
namespace {

// A person's network description: what it sets up is what definitions and transfers meet; a line it does not
// understand changes nothing and is named by its number.
TEST_F(Dtl32, ANetworkDescriptionFile) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // file.
    const std::string path = ::testing::TempDir() + "dtl32_network_" + std::to_string(::getpid()) + ".txt";
    // Replaces the file's whole content on each use. The stream is a temporary that ends with its
    // statement, so the text is flushed and closed before LoadNetwork opens the file.
    const auto load = [&](const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return control_.LoadNetwork(path.c_str());
    };
    // The result is 0 for a description understood in full, otherwise the number of the offending
    // line, counted from 1.
    struct Case {
        const char* name;
        std::string text;
        int result;
    };
    // Eight lines, the comment and the blank one included. They count towards the line number, so
    // a statement appended here that is not understood is reported as 9.
    const std::string good = "# two drivers\nlatency 250\ndriver AB_ETH-9\ndriver AB_KT-1\n\nstation 1 17 SLC500\n"
                             "file 1 17 N 7 40\nfile 1 17 I 2 4\n";
    // The good description has to stay last, because the checks after the loop look at the network
    // it sets up. Elements count from 0, so a file of 10 ends at element 9 and a value for element
    // 10 is refused.
    const Case cases[] = {
        {"unknown statement", good + "bridge 1\n", 9},
        {"station not octal", "driver A\nstation 0 18 PLC5\n", 2},
        {"file of an unknown station", "driver A\nfile 0 12 N 7 10\n", 2},
        {"a letter that is no file", "driver A\nstation 0 1 PLC5\nfile 0 1 X 7 10\n", 3},
        {"no elements", "driver A\nstation 0 1 PLC5\nfile 0 1 N 7 0\n", 3},
        {"seventeen drivers", std::string([] { std::string s; for (int i = 0; i < 17; ++i) s += "driver D" + std::to_string(i) + "\n"; return s; }()), 17},
        {"words after a statement", "driver A B\n", 1},
        {"negative latency", "latency -5\n", 1},
        {"value before its file", "driver A\nstation 0 1 PLC5\nvalue 0 1 N 7 0 5\n", 3},
        {"value past the file's end", "driver A\nstation 0 1 PLC5\nfile 0 1 N 7 10\nvalue 0 1 N 7 10 5\n", 4},
        {"value a word cannot hold", "driver A\nstation 0 1 PLC5\nfile 0 1 N 7 10\nvalue 0 1 N 7 0 65536\n", 4},
        {"value that is no number", "driver A\nstation 0 1 PLC5\nfile 0 1 F 8 10\nvalue 0 1 F 8 0 1.5x\n", 4},
        {"the good one", good + "value 1 17 N 7 39 -2\nvalue 1 17 N 7 0 4660\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.text), c.result);
    }
    // A file that cannot be opened gives -1, which no line number can be, and leaves the network
    // loaded before it in place for the checks below.
    EXPECT_EQ(control_.LoadNetwork("/nonexistent/network.txt"), -1);
    std::uint16_t words[40] = {};
    // Station 17 of the description is octal, hence 017 here. Element 39 is the last of 40, and
    // its -2 reads back as 0xFFFE in an unsigned word.
    ASSERT_EQ(control_.ReadMemory(1, 017, 'N', 7, 0, 40, words), 0);
    EXPECT_EQ(words[0], 4660);
    EXPECT_EQ(words[39], 0xFFFE);
    EXPECT_EQ(words[1], 0) << "a value sets its one element";
    unsigned char table[16 * 64];
    std::uint32_t count = 0;
    ASSERT_EQ(list_(table, &count, 2000), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(table + 64 + 28), "AB_KT-1");
    // Loading lists the drivers but does not open them, and a definition on a driver that is not
    // open is refused with 158.
    ASSERT_EQ(open_(1, "AB_KT-1", 2000), 0u);
    std::uint32_t status = 0;
    EXPECT_NE(Define("N7:39,1,WORD,MODIFY,AB:LOCAL,17,SLC500,1", &status), 0u) << status;
    EXPECT_EQ(Define("N7:40,1,WORD,MODIFY,AB:LOCAL,17,SLC500,1", &status), 0u);
    EXPECT_EQ(status, 31u);
    EXPECT_NE(Define("I:2.3,1,WORD,MODIFY,AB:LOCAL,17,SLC500,1"), 0u);
    // Driver 0 was opened by the fixture, but after the load it is a different driver that nobody
    // has opened, so the definition fails on the driver with 158 and not on the station with 150.
    EXPECT_EQ(Define("N7:0,1,WORD" + kPlc5, &status), 0u) << "the fixture's stations are replaced";
    EXPECT_EQ(status, 158u);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace qy::dtl32::test
