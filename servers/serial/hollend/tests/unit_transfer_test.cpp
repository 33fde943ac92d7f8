// DirectNET transactions over a scripted line: the enquiry/header handshakes with their retries, blocks of
// a long read and a long write, wrong LRCs, silence, and what a failure leaves behind (EOT, purge).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "servers/kit/tests/scripted_transport.h"
#include "servers/serial/hollend/protocol/directnet_transfer.h"

namespace qy::dnet {
namespace {

using Bytes = std::vector<BYTE>;

using ScriptedLine = qy::kit::test::ScriptedTransport;

const Bytes kEnqAck = {'N', 0x21, kACK};
const Bytes kEnqNak = {'N', 0x21, kNAK};
const Bytes kAck = {kACK};
const Bytes kNak = {kNAK};
const Bytes kEot = {kEOT};

Request ReadRequest(std::size_t bytes) { return BuildRequest(1, Operation::Read, '1', 0x401, bytes); }
Request WriteRequest(std::size_t bytes) { return BuildRequest(1, Operation::Write, '1', 0x401, bytes); }
Bytes Enquiry(const Request& r) { return Bytes(r.Enquiry().begin(), r.Enquiry().end()); }
Bytes Header(const Request& r) { return Bytes(r.Header().begin(), r.Header().end()); }

// A block as a slave sends it, built here byte by byte.
Bytes SlaveBlock(const Bytes& data, BYTE end, bool goodLrc = true) {
    Bytes block{kSTX};
    BYTE lrc = 0;
    for (BYTE b : data) {
        block.push_back(b);
        lrc ^= b;
    }
    block.push_back(end);
    block.push_back(goodLrc ? lrc : static_cast<BYTE>(lrc ^ 0x5A));
    return block;
}

Bytes Ramp(std::size_t n, BYTE from = 0) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<BYTE>(from + i * 7);
    return data;
}

TEST(DirectNetTransfer, ReadOfOneWord) {
    const Request request = ReadRequest(2);
    // Answers: enquiry -> N ! ACK; header -> ACK then the block; block's ACK -> the slave's EOT.
    Bytes answer = kAck;
    const Bytes block = SlaveBlock({0x34, 0x12}, kETX);
    answer.insert(answer.end(), block.begin(), block.end());
    ScriptedLine line({kEnqAck, answer, kEot});
    Bytes out(2);
    ASSERT_EQ(ReadTransfer(line, request, 3, out), 0u);
    EXPECT_EQ(out, (Bytes{0x34, 0x12}));
    EXPECT_EQ(line.Frames(), (std::vector<Bytes>{Enquiry(request), Header(request), kAck, kEot}));
    EXPECT_EQ(line.Purges(), 0);
}

TEST(DirectNetTransfer, NakRetriesUpToTheRetryCount) {
    const Request request = ReadRequest(1);
    const Bytes block = SlaveBlock({0x77}, kETX);
    Bytes headerAnswer = kAck;
    headerAnswer.insert(headerAnswer.end(), block.begin(), block.end());
    // Two NAKs on the enquiry, one on the header: with two retries the read still succeeds.
    ScriptedLine line({kEnqNak, kEnqNak, kEnqAck, kNak, headerAnswer, kEot});
    Bytes out(1);
    ASSERT_EQ(ReadTransfer(line, request, 2, out), 0u);
    EXPECT_EQ(out[0], 0x77);
    EXPECT_EQ(std::count(line.Frames().begin(), line.Frames().end(), Enquiry(request)), 3);
    EXPECT_EQ(std::count(line.Frames().begin(), line.Frames().end(), Header(request)), 2);

    // Retry count 0: the first NAK, wherever it comes, ends the transaction with 32823, EOT and a purge.
    struct Row {
        const char* name;
        std::vector<Bytes> answers;
    } rows[] = {
        {"enquiry", {kEnqNak}},
        {"header", {kEnqAck, kNak}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine failing(row.answers);
        EXPECT_EQ(ReadTransfer(failing, request, 0, out), kStatusIoFailed);
        EXPECT_EQ(failing.Frames().back(), kEot);
        EXPECT_EQ(failing.Purges(), 1);
    }
    ScriptedLine writeNak({kEnqAck, kAck, kNak});
    EXPECT_EQ(WriteTransfer(writeNak, WriteRequest(1), 0, Bytes{1}), kStatusIoFailed);
    EXPECT_EQ(writeNak.Frames().size(), 4u);  // enquiry, header, the block once, EOT
    EXPECT_EQ(writeNak.Frames().back(), kEot);
}

TEST(DirectNetTransfer, AnswerThatIsNeitherAckNorNak) {
    ScriptedLine line({Bytes{'N', 0x21, '?'}});
    Bytes out(2);
    EXPECT_EQ(ReadTransfer(line, ReadRequest(2), 5, out), kStatusIoFailed);
    EXPECT_EQ(line.Frames().size(), 2u);  // the enquiry once, then EOT
    EXPECT_EQ(line.Purges(), 1);
}

TEST(DirectNetTransfer, LongReadInBlocksWithAWrongLrcRetried) {
    const Bytes data = Ramp(300);
    const Request request = ReadRequest(300);
    const Bytes first(data.begin(), data.begin() + 256);
    const Bytes last(data.begin() + 256, data.end());
    Bytes headerAnswer = kAck;
    const Bytes block1 = SlaveBlock(first, kETB);
    EXPECT_EQ(block1.size(), 259u);
    headerAnswer.insert(headerAnswer.end(), block1.begin(), block1.end());
    // The first block is acknowledged; the final block (47 bytes) comes once with a bad LRC, then good.
    const Bytes lastBlock = SlaveBlock(last, kETX);
    EXPECT_EQ(lastBlock.size(), 47u);
    ScriptedLine line({kEnqAck, headerAnswer, SlaveBlock(last, kETX, false), lastBlock, kEot});
    Bytes out(300);
    ASSERT_EQ(ReadTransfer(line, request, 1, out), 0u);
    EXPECT_EQ(out, data);
    EXPECT_EQ(line.Frames(), (std::vector<Bytes>{Enquiry(request), Header(request), kAck, kNak, kAck, kEot}));

    // A block still wrong after the last allowed read: no NAK for it, the EOT of the failure instead.
    ScriptedLine bad({kEnqAck, headerAnswer, SlaveBlock(last, kETX, false), SlaveBlock(last, kETX, false)});
    EXPECT_EQ(ReadTransfer(bad, request, 1, out), kStatusIoFailed);
    EXPECT_EQ(bad.Frames(), (std::vector<Bytes>{Enquiry(request), Header(request), kAck, kNak, kEot}));
    EXPECT_EQ(bad.Purges(), 1);
}

TEST(DirectNetTransfer, WholeBlocksWithOrWithoutAnEmptyFinalBlock) {
    const Bytes data = Ramp(256, 3);
    const Request request = ReadRequest(256);
    Bytes headerAnswer = kAck;
    const Bytes block = SlaveBlock(data, kETX);
    headerAnswer.insert(headerAnswer.end(), block.begin(), block.end());
    {
        ScriptedLine line({kEnqAck, headerAnswer, kEot});
        Bytes out(256);
        ASSERT_EQ(ReadTransfer(line, request, 0, out), 0u);
        EXPECT_EQ(out, data);
        EXPECT_EQ(line.Frames().back(), kEot);
    }
    {
        // A slave that adds an empty final block has it acknowledged before its EOT.
        ScriptedLine line({kEnqAck, headerAnswer, Bytes{kSTX, kETX, kETX}, kEot});
        Bytes out(256);
        ASSERT_EQ(ReadTransfer(line, request, 0, out), 0u);
        EXPECT_EQ(out, data);
        EXPECT_EQ(line.Frames(), (std::vector<Bytes>{Enquiry(request), Header(request), kAck, kAck, kEot}));
    }
    {
        // A write of whole blocks ends with the empty final block: both complete blocks end with ETB.
        const Request write = WriteRequest(512);
        const Bytes two = Ramp(512, 9);
        ScriptedLine line({kEnqAck, kAck, kAck, kAck, kAck});
        ASSERT_EQ(WriteTransfer(line, write, 0, two), 0u);
        ASSERT_EQ(line.Frames().size(), 6u);
        EXPECT_EQ(line.Frames()[2], SlaveBlock(Bytes(two.begin(), two.begin() + 256), kETB));
        EXPECT_EQ(line.Frames()[3], SlaveBlock(Bytes(two.begin() + 256, two.end()), kETB));
        EXPECT_EQ(line.Frames()[4], (Bytes{kSTX, kETX, kETX}));
        EXPECT_EQ(line.Frames()[5], kEot);
    }
}

TEST(DirectNetTransfer, WriteResendsANakedBlock) {
    const Bytes data = Ramp(300, 1);
    const Request request = WriteRequest(300);
    ScriptedLine line({kEnqAck, kAck, kAck, kNak, kAck});
    ASSERT_EQ(WriteTransfer(line, request, 1, data), 0u);
    const Bytes last = SlaveBlock(Bytes(data.begin() + 256, data.end()), kETX);
    EXPECT_EQ(line.Frames(), (std::vector<Bytes>{Enquiry(request), Header(request),
                                              SlaveBlock(Bytes(data.begin(), data.begin() + 256), kETB), last, last,
                                              kEot}));
    ScriptedLine garbage({kEnqAck, kAck, Bytes{0x41}});
    EXPECT_EQ(WriteTransfer(garbage, WriteRequest(2), 3, Bytes{1, 2}), kStatusIoFailed);
}

TEST(DirectNetTransfer, SilenceTimesOutAndStillEndsTheTransaction) {
    struct Row {
        const char* name;
        std::vector<Bytes> answers;
    } rows[] = {
        {"no answer", {}},
        {"short enquiry answer", {{'N', 0x21}}},
        {"no block", {kEnqAck, kAck}},
        {"short block", {kEnqAck, Bytes{kACK, kSTX, 0x01, kETX}}},
        {"no EOT", {kEnqAck, Bytes{kACK, kSTX, 1, 2, kETX, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLine line(row.answers);
        Bytes out(2);
        EXPECT_EQ(ReadTransfer(line, ReadRequest(2), 3, out), kStatusTimeout);
        EXPECT_EQ(line.Frames().back(), kEot);
        EXPECT_EQ(line.Purges(), 1);
        EXPECT_EQ(line.SentAfterPurge(), 1);  // the EOT, which the purge must not discard
    }
}

}  // namespace
}  // namespace qy::dnet
