// The S5 procedures over a scripted line: fetch and send telegrams under 3964 and 3964(R) with their
// handshakes, DLE doubling and block checks, the replies' verdicts, and the AS511 dialogues with their
// data-block look-up and bounds. The controller's side of each case is written out byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/quarnel/protocol/s5_as511.h"
#include "servers/serial/quarnel/protocol/s5_line.h"
#include "servers/serial/quarnel/protocol/s5_rk512.h"
#include "servers/serial/quarnel/protocol/s5_status.h"
#include "tests/serialkit/fd_io.h"

namespace qy::s5 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serialkit::Hex;
using serialkit::ToHex;

using ScriptedLine = qy::kit::test::ScriptedTransport;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A telegram as it goes on the wire: DLEs doubled, DLE ETX, and under 3964(R) the XOR of every wire byte.
Bytes Wire(const Bytes& text, bool bcc) {
    Bytes wire;
    for (std::uint8_t b : text) {
        wire.push_back(b);
        if (b == 0x10) wire.push_back(b);
    }
    wire.push_back(0x10);
    wire.push_back(0x03);
    // The check covers the finished wire, DLE ETX included. The text 00 00 00 00 12 34 56 78 gives
    // 08, and 10 and 03 turn that into 1B. A doubled DLE cancels itself out.
    if (bcc) {
        std::uint8_t x = 0;
        for (std::uint8_t b : wire) x ^= b;
        wire.push_back(x);
    }
    return wire;
}

const TelegramHeader kFetchDB10DW4x2 = BuildTelegramHeader(kFetch, 'D', 10, 4, 2);

TEST(Rk512, HeaderAndBlockCheckOfAFetch) {
    EXPECT_EQ(ToHex(kFetchDB10DW4x2), ToHex(Hex("00 00 45 44 0A 04 00 02 FF FF")));
    // ComputeBCC sees the header alone, so the closing DLE and ETX are added by hand:
    // 45^44^0A^04^02 is 0D, the two FF cancel, and 10 and 03 make it 1E.
    EXPECT_EQ(ComputeBCC(kFetchDB10DW4x2) ^ kDLE ^ kETX, 0x1E);
    EXPECT_EQ(ComputeBCC(Hex("10 10 22")), 0x22) << "DLEs do not enter the block check";
    EXPECT_EQ(ComputeBCC({}), 0);
}

// A script that reaches the reply starts with 10 10 02: a DLE for our STX, a DLE for our closed
// telegram, then the STX of the reply. After its telegram our side sends a DLE to let the reply
// come, then a last DLE, or a NAK (15) for a broken frame or block check. Without the reply's STX
// the NAK goes out at once.
TEST(Rk512, FetchTelegrams) {
    const Bytes data = Hex("12 34 56 78");
    // Four zero bytes head the reply, the last of them the error number. A value of 0A there gives
    // 32916, while a non-zero byte before it gives 32906.
    const Bytes good = Cat({Hex("00 00 00 00"), data});
    struct Row {
        const char* name;
        bool bcc;
        TelegramHeader header;
        Bytes controller;
        std::size_t size;
        DWORD status;
        Bytes sent;  // empty: not checked
    } rows[] = {
        {"3964", false, kFetchDB10DW4x2, Cat({Hex("10 10 02"), Wire(good, false)}), 4, 0,
         Hex("02 00 00 45 44 0A 04 00 02 FF FF 10 03 10 10")},
        {"3964(R)", true, kFetchDB10DW4x2, Cat({Hex("10 10 02"), Wire(good, true)}), 4, 0,
         Hex("02 00 00 45 44 0A 04 00 02 FF FF 10 03 1E 10 10")},
        {"a DLE in the header goes twice and stays out of the check", true, BuildTelegramHeader(kFetch, 'D', 16, 4, 2),
         Cat({Hex("10 10 02"), Wire(good, true)}), 4, 0, Hex("02 00 00 45 44 10 10 04 00 02 FF FF 10 03 14 10 10")},
        {"reply data full of DLEs",
         true,
         kFetchDB10DW4x2,
         Cat({Hex("10 10 02"), Wire(Hex("00 00 00 00 10 10 03 10"), true)}),
         4,
         0,
         {}},
        {"error number 0A",
         true,
         kFetchDB10DW4x2,
         Cat({Hex("10 10 02"), Wire(Hex("00 00 00 0A"), true)}),
         4,
         32916,
         {}},
        {"a non-zero byte before the error number",
         false,
         kFetchDB10DW4x2,
         Cat({Hex("10 10 02"), Wire(Hex("00 01 00 00"), false)}),
         4,
         32906,
         {}},
        {"a block check that fails", true, kFetchDB10DW4x2, Cat({Hex("10 10 02"), Wire(good, false), Hex("00")}), 4,
         32901, Hex("02 00 00 45 44 0A 04 00 02 FF FF 10 03 1E 10 15")},
        {"no DLE for our STX", false, kFetchDB10DW4x2, Hex("15"), 4, 32897, Hex("02")},
        {"no STX to open the reply", false, kFetchDB10DW4x2, Hex("10 10 15"), 4, 32897,
         Hex("02 00 00 45 44 0A 04 00 02 FF FF 10 03 15")},
        {"a DLE neither doubled nor closing", false, kFetchDB10DW4x2, Hex("10 10 02 00 00 10 05"), 4, 32800,
         Hex("02 00 00 45 44 0A 04 00 02 FF FF 10 03 10 15")},
        {"a reply shorter than its header",
         false,
         kFetchDB10DW4x2,
         Cat({Hex("10 10 02"), Wire(Hex("00 00"), false)}),
         4,
         32906,
         {}},
        {"a reply of other length", false, kFetchDB10DW4x2, Cat({Hex("10 10 02"), Wire(good, false)}), 2, 32906, {}},
        {"a reply with fewer data than asked", false, kFetchDB10DW4x2,
         Cat({Hex("10 10 02"), Wire(Hex("00 00 00 00 12 34"), false)}), 4, 32906, {}},
        {"a reply with its header alone", false, kFetchDB10DW4x2, Cat({Hex("10 10 02"), Wire(Hex("00 00 00 00"), false)}),
         4, 32906, {}},
        {"silence", false, kFetchDB10DW4x2, {}, 4, 32828, Hex("02")},
        {"a reply cut short", true, kFetchDB10DW4x2, Hex("10 10 02 00 00 00"), 4, 32828, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto line = ScriptedLine::Holding(row.controller);
        // The size of out is the length the data must have: the row with room for 2 bytes refuses
        // a well-framed reply that carries 4.
        Bytes out(row.size, 0xEE);
        EXPECT_EQ(FetchTelegram(line, row.bcc, row.header, out), row.status);
        if (!row.sent.empty()) {
            EXPECT_EQ(ToHex(line.Wire()), ToHex(row.sent));
        }
        if (row.status == 0) {
            // The expected data hang on the row's name, so renaming the DLE row means changing
            // this string too. Its data travel as 10 10 10 10 03 10 10 and must arrive as four
            // bytes.
            EXPECT_EQ(out, std::string(row.name) == "reply data full of DLEs" ? Hex("10 10 03 10") : data);
        }
    }
}

// Cuts the controller's side after every number of bytes from none to all but the last. The
// longest cut of the fetch lacks only the block check, so under 3964(R) a DLE ETX alone must not
// count as the end of a reply.
TEST(Rk512, EveryTruncationOfAGoodDialogueFails) {
    const Bytes controller = Cat({Hex("10 10 02"), Wire(Hex("00 00 00 00 10 10 12 34"), true)});
    for (std::size_t n = 0; n < controller.size(); ++n) {
        auto line =
            ScriptedLine::Holding(Bytes(controller.begin(), controller.begin() + static_cast<std::ptrdiff_t>(n)));
        Bytes out(4);
        EXPECT_NE(FetchTelegram(line, true, kFetchDB10DW4x2, out), 0u) << n << " bytes";
    }
    const Bytes sendReply = Hex("10 10 02 00 00 00 10 10 10 03 13");
    for (std::size_t n = 0; n < sendReply.size(); ++n) {
        auto line = ScriptedLine::Holding(Bytes(sendReply.begin(), sendReply.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_NE(SendTelegram(line, true, BuildTelegramHeader(kSend, 'D', 1, 0, 1), Hex("00 01")), 0u) << n;
    }
}

TEST(Rk512, ReplyTelegramsAreBoundedByTheBuffer) {
    // 2048 bytes with their DLE ETX are a reply; a 2049th byte is refused before it is stored.
    Bytes full(kLargestReply, 0x00);
    // The first four zeros are a reply header without an error, the other 2044 fill out. The
    // request names only two words, so this passes because the length is judged by out, not by the
    // count in the request.
    auto fits = ScriptedLine::Holding(Cat({Hex("10 10 02"), Wire(full, false)}));
    Bytes out(kLargestReply - 4);
    EXPECT_EQ(FetchTelegram(fits, false, kFetchDB10DW4x2, out), 0u);

    // No DLE ETX follows. A receiver that read on past byte 2049 would meet silence and give 32828
    // instead of 32830.
    Bytes endless = Cat({Hex("10 10 02"), Bytes(kLargestReply + 1, 0x00)});
    auto overlong = ScriptedLine::Holding(endless);
    EXPECT_EQ(FetchTelegram(overlong, false, kFetchDB10DW4x2, out), 32830u);

    std::array<std::uint8_t, 4> small{};
    auto line = ScriptedLine::Holding(Cat({Bytes(4, 0x01), Hex("10 03")}));
    EXPECT_EQ(ReceiveTelegram(line, small), 4u);
    auto longer = ScriptedLine::Holding(Cat({Bytes(5, 0x01), Hex("10 03")}));
    EXPECT_THROW(ReceiveTelegram(longer, small), LineFailure);
}

// The reply to a send carries no data, and its faults have codes of their own: a wrong block check
// or close gives 32897, where a fetch gives 32901 or 32800. Error number 10 is taken both single
// and doubled, and the block check follows the bytes sent: 10^10^03 is 03 for the single form, and
// one more 10 makes it 13.
TEST(Rk512, SendTelegrams) {
    // With the data 12 34 the check is 0A after the header, 2C after the data and 3F after DLE
    // ETX. With 10 34 the doubled DLE drops out and 2D remains.
    const TelegramHeader header = BuildTelegramHeader(kSend, 'D', 10, 4, 1);
    struct Row {
        const char* name;
        bool bcc;
        Bytes data;
        Bytes controller;
        DWORD status;
        Bytes sent;
    } rows[] = {
        {"3964(R)", true, Hex("12 34"), Hex("10 10 02 00 00 00 00 10 03 13"), 0,
         Hex("02 00 00 41 44 0A 04 00 01 FF FF 12 34 10 03 3F 10 10")},
        {"3964", false, Hex("10 34"), Hex("10 10 02 00 00 00 00 10 03"), 0,
         Hex("02 00 00 41 44 0A 04 00 01 FF FF 10 10 34 10 03 10 10")},
        {"data with a DLE, checked", true, Hex("10 34"), Hex("10 10 02 00 00 00 00 10 03 13"), 0,
         Hex("02 00 00 41 44 0A 04 00 01 FF FF 10 10 34 10 03 2D 10 10")},
        {"error 0A", true, Hex("12 34"), Hex("10 10 02 00 00 00 0A 10 03 19"), 32916, {}},
        {"error 10 as it is", true, Hex("12 34"), Hex("10 10 02 00 00 00 10 10 03 03"), 32922, {}},
        {"error 10 doubled", true, Hex("12 34"), Hex("10 10 02 00 00 00 10 10 10 03 13"), 32922, {}},
        {"error 10 as it is, 3964", false, Hex("12 34"), Hex("10 10 02 00 00 00 10 10 03"), 32922, {}},
        {"a reply block check that fails", true, Hex("12 34"), Hex("10 10 02 00 00 00 00 10 03 00"), 32897,
         Hex("02 00 00 41 44 0A 04 00 01 FF FF 12 34 10 03 3F 10 15")},
        {"a reply that does not close", false, Hex("12 34"), Hex("10 10 02 00 00 00 00 03 10"), 32897, {}},
        {"a reply that is not ours", false, Hex("12 34"), Hex("10 10 02 00 00 00 00 10 04"), 32897, {}},
        {"silence after the telegram", true, Hex("12 34"), Hex("10"), 32828, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto line = ScriptedLine::Holding(row.controller);
        EXPECT_EQ(SendTelegram(line, row.bcc, header, row.data), row.status);
        if (!row.sent.empty()) {
            EXPECT_EQ(ToHex(line.Wire()), ToHex(row.sent));
        }
    }
}

// The controller's half of an AS511 dialogue: the opening answers, the acknowledgement of the parameters,
// then the function's answer and the closing.
Bytes Opening() { return Hex("10 06 02 16 10 03 10 06 02"); }
// A write's answer has no body, so its closing follows directly on the STX that ends Opening.
// After a look-up or a read the closing brings an STX of its own.
Bytes Closing(bool withStx) { return withStx ? Hex("02 12 10 03") : Hex("12 10 03"); }
Bytes BlockAnswer(std::uint16_t start, std::uint16_t words) {
    // The length on the wire includes the five words of the block header: ten data words go as 00
    // 0F, and the cache must hold 10 again. Eleven would give 00 10, whose DLE Wire doubles.
    const std::uint16_t length = static_cast<std::uint16_t>(words + 5);
    Bytes rest = Hex("70 70 01 05 00 00");
    rest.push_back(static_cast<std::uint8_t>(length >> 8));
    rest.push_back(static_cast<std::uint8_t>(length));
    return Cat({{0x00, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start)},
                Wire(rest, false),
                Closing(true)});
}
// Five bytes precede the data in a memory answer. The reader must drop them and undo the doubling
// of what follows.
Bytes ReadAnswer(const Bytes& data) { return Cat({Wire(Cat({Bytes(5, 0x00), data}), false), Closing(true)}); }

TEST(As511, ReadsAbsoluteMemoryWithItsAddressesAsTheyAre) {
    auto line = ScriptedLine::Holding(Cat({Opening(), ReadAnswer(Hex("10 02"))}));
    BlockCache cache;
    Bytes out(2);
    EXPECT_EQ(As511Read(line, cache, {false, 0, 0, 4096, 2}, out), 0u);
    EXPECT_EQ(out, Hex("10 02"));
    // The telegram names the first and the last byte, both included: 4096 and 2 bytes give 10 00
    // and 10 01. These 10s stay single, unlike those in block numbers and data. The four DLE ACKs
    // after 10 04 answer the STX and the end of the answer, then the STX and the end of the
    // closing.
    EXPECT_EQ(ToHex(line.Wire()), ToHex(Hex("02 04 10 06 10 06 10 00 10 01 10 04 10 06 10 06 10 06 10 06")));
}

TEST(As511, LooksUpADataBlockOnceAndReadsWithinIt) {
    BlockCache cache;
    auto line =
        ScriptedLine::Holding(Cat({Opening(), BlockAnswer(0x2000, 10), Opening(), ReadAnswer(Hex("AA BB CC DD"))}));
    Bytes out(4);
    // Word 2 of a block at 2000 starts at 2000 + 2*2 = 2004, and four bytes end at 2007: the two
    // addresses in the second telegram.
    EXPECT_EQ(As511Read(line, cache, {true, 5, 2, 0, 4}, out), 0u);
    EXPECT_EQ(out, Hex("AA BB CC DD"));
    EXPECT_EQ(cache, (BlockCache{5, 0x2000, 10}));
    EXPECT_EQ(ToHex(line.Wire()), ToHex(Cat({Hex("02 1A 10 06 10 06 01 05 10 04 10 06 10 06 10 06 10 06"),
                                           Hex("02 04 10 06 10 06 20 04 20 07 10 04 10 06 10 06 10 06 10 06")})));
    // The block is known now: the next read asks for memory at once.
    auto again = ScriptedLine::Holding(Cat({Opening(), ReadAnswer(Hex("01 02"))}));
    Bytes two(2);
    EXPECT_EQ(As511Read(again, cache, {true, 5, 9, 0, 2}, two), 0u);
    EXPECT_EQ(ToHex(again.Wire()), ToHex(Hex("02 04 10 06 10 06 20 12 20 13 10 04 10 06 10 06 10 06 10 06")));
}

TEST(As511, RefusesBytesBeyondTheBlockWithoutTouchingMemory) {
    // Block 5: ten data words, 20 bytes. Word 9 holds the last two.
    struct Row {
        const char* name;
        std::uint8_t word;
        std::uint64_t bytes;
    } rows[] = {{"two words from the last", 9, 4},
                {"one word past the end", 10, 2},
                {"three words from word 8", 8, 6},
                {"far past the end", 200, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The block is known beforehand, so the bounds alone decide: word 9 with 4 bytes ends at
        // 18 + 4 = 22, past the block's 20. The scripts hold complete answers, so a request let
        // through would show as status 0 and as bytes on the line.
        BlockCache cache{5, 0x2000, 10};
        auto line = ScriptedLine::Holding(Cat({Opening(), ReadAnswer(Bytes(row.bytes, 0))}));
        Bytes out(row.bytes);
        EXPECT_EQ(As511Read(line, cache, {true, 5, row.word, 0, row.bytes}, out), 32926u);
        auto writeLine = ScriptedLine::Holding(Cat({Opening(), Closing(false)}));
        EXPECT_EQ(As511Write(writeLine, cache, {true, 5, row.word, 0, row.bytes}, out), 32926u);
        EXPECT_TRUE(line.Wire().empty());
        EXPECT_TRUE(writeLine.Wire().empty());
    }
    BlockCache cache;
    auto top = ScriptedLine::Holding({});
    Bytes out(2);
    // Two bytes from FFFF would end at 10000, which two address bytes cannot hold. With an empty
    // script, a request that did go out would give 32828 for silence.
    EXPECT_EQ(As511Read(top, cache, {false, 0, 0, 0xFFFF, 2}, out), 32926u) << "addresses do not wrap";
}

TEST(As511, AMissingBlockEmptiesTheCache) {
    // Block 7 is known at the start. The failed look-up of block 16 must drop it as well, so that
    // the next block read has to ask the controller again.
    BlockCache cache{7, 0x3000, 4};
    auto line = ScriptedLine::Holding(Cat({Opening(), Hex("14 10 03"), Closing(true)}));
    Bytes out(2);
    EXPECT_EQ(As511Read(line, cache, {true, 16, 0, 0, 2}, out), 32926u);
    EXPECT_EQ(cache, BlockCache{});
    // The block number 16 goes doubled; the closing runs as after any answer, and a last DLE ACK ends it.
    EXPECT_EQ(ToHex(line.Wire()), ToHex(Hex("02 1A 10 06 10 06 01 10 10 10 04 10 06 10 06 10 06 10 06")));

    // Block 0 is the empty cache's: refused without a word on the line.
    auto none = ScriptedLine::Holding({});
    EXPECT_EQ(As511Read(none, cache, {true, 0, 0, 0, 2}, out), 32926u);
    EXPECT_TRUE(none.Wire().empty());
}

// Whether the answer or the line is at fault, the cache must end up empty. A length of 4 is
// refused because it is less than the five header words, which leaves no valid count of data
// words.
TEST(As511, LookUpAnswersThatCannotBeUsed) {
    struct Row {
        const char* name;
        Bytes controller;
        DWORD status;
    } rows[] = {
        {"an answer of one byte", Cat({Opening(), Hex("00 20 00"), Wire(Hex("07"), false), Closing(true)}), 32926},
        {"a length below the block header", Cat({Opening(), Hex("00 20 00"), Wire(Hex("00 04"), false), Closing(true)}),
         32926},
        {"an answer longer than a block header", Cat({Opening(), Hex("00 20 00"), Wire(Bytes(80, 1), false)}), 32830},
        {"out of place", Hex("10 06 03"), 32926},
        {"silence", {}, 32828},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BlockCache cache{9, 0x1000, 100};
        auto line = ScriptedLine::Holding(row.controller);
        Bytes out(2);
        EXPECT_EQ(As511Read(line, cache, {true, 5, 0, 0, 2}, out), row.status);
        EXPECT_EQ(cache, BlockCache{});
        EXPECT_EQ(line.Wire().back(), kACK) << "the dialogue ends with a DLE ACK";
    }
}

TEST(As511, ReadAnswersThatCannotBeUsed) {
    BlockCache cache;
    Bytes out(2);
    auto shortAnswer = ScriptedLine::Holding(Cat({Opening(), Wire(Hex("00 00 00"), false), Closing(true)}));
    EXPECT_EQ(As511Read(shortAnswer, cache, {false, 0, 0, 100, 2}, out), 32897u);
    auto wrongOpening = ScriptedLine::Holding(Hex("10 15"));
    EXPECT_EQ(As511Read(wrongOpening, cache, {false, 0, 0, 100, 2}, out), 32897u);
    // Seven zeros are the right size, five in front and two of data. Only the 13 in place of 12 in
    // the closing fails the read, so complete data do not count until the dialogue has closed.
    auto noClosing = ScriptedLine::Holding(Cat({Opening(), Wire(Bytes(7, 0), false), Hex("02 13 10 03")}));
    EXPECT_EQ(As511Read(noClosing, cache, {false, 0, 0, 100, 2}, out), 32897u);
    // Memory answers of another size than the addresses asked for: a byte missing, a byte more, no data.
    for (const Bytes& data : {Hex("AA"), Hex("AA BB CC"), Bytes{}}) {
        SCOPED_TRACE(ToHex(data));
        auto other = ScriptedLine::Holding(Cat({Opening(), ReadAnswer(data)}));
        // The EE filler shows that the size is checked before anything is copied: the one-byte
        // answer must not leave its AA in the buffer.
        Bytes untouched(2, 0xEE);
        EXPECT_EQ(As511Read(other, cache, {false, 0, 0, 100, 2}, untouched), 32897u);
        EXPECT_EQ(untouched, Bytes(2, 0xEE));
    }
}

TEST(As511, EveryTruncationOfAGoodDialogueFails) {
    const Bytes controller = Cat({Opening(), BlockAnswer(0x2000, 10), Opening(), ReadAnswer(Hex("10 10"))});
    for (std::size_t n = 0; n < controller.size(); ++n) {
        // Each cut needs a new cache. Once a look-up had got through, the next read would skip it
        // and take the look-up's bytes for a memory answer.
        BlockCache cache;
        auto line =
            ScriptedLine::Holding(Bytes(controller.begin(), controller.begin() + static_cast<std::ptrdiff_t>(n)));
        Bytes out(2);
        EXPECT_NE(As511Read(line, cache, {true, 5, 0, 0, 2}, out), 0u) << n << " bytes";
    }
}

TEST(As511, WritesDataDoubled) {
    BlockCache cache{5, 0x2000, 10};
    auto line = ScriptedLine::Holding(Cat({Opening(), Closing(false)}));
    // Word 1 lies at 2002. A write names its start address alone, then sends the data with each 10
    // doubled, so these four bytes go as six.
    EXPECT_EQ(As511Write(line, cache, {true, 5, 1, 0, 4}, Hex("10 01 02 10")), 0u);
    EXPECT_EQ(ToHex(line.Wire()), ToHex(Hex("02 03 10 06 10 06 20 02 10 10 01 02 10 10 10 04 10 06 10 06")));
    auto refused = ScriptedLine::Holding(Hex("10 06 02 16 10 03 10 15 02"));
    EXPECT_EQ(As511Write(refused, cache, {false, 0, 0, 4096, 2}, Hex("00 01")), 32897u);
}

}  // namespace
}  // namespace qy::s5
