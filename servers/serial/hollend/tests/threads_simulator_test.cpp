// The DirectNET server through its C API against the slave simulator on a pseudo-terminal: whole
// transactions for words, bytes and bits in one block and in several, both address forms, retries on NAK
// and garbage, silence, the refusals at item creation and in ValidateIOPoint, and the server's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/tests/directnet_simulator.h"
#include "tests/serverhost/hollend_host.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::hollend::test {
namespace {

using hollend_test::DirectNetSimulator;
using hollend_test::Fault;
using hollend_test::SimSlave;
using hollend_test::SimTransaction;
using hollend_test::Stage;

constexpr std::uint8_t kEOT = 0x04, kACK = 0x06;

class SimulatorTest : public HollendHostTest {
protected:
    void StartWith(int retries, const std::string& family = "DL405", int slave = 1) {
        sim.AddSlave(slave);
        DeviceDef device{"PLC", std::to_string(slave), "COM3", Settings(retries, 100)};
        device.protocol = family;
        Start({{"COM3", pty.slavePath(), 300}}, {device});
    }
    SimTransaction Last() const {
        const std::vector<SimTransaction> all = sim.Transactions();
        return all.empty() ? SimTransaction{-1, false, 0, 0, 0} : all.back();
    }

    serialkit::PtyPair pty;
    DirectNetSimulator sim{pty.master()};
};

serialkit::Bytes Text(const std::string& s) { return serialkit::Bytes(s.begin(), s.end()); }

TEST_F(SimulatorTest, ReadAndWriteOfOneWordFrameByFrame) {
    StartWith(3);
    sim.Edit(1, [](SimSlave& s) { s.SetWord(0x401, 0x1234); });
    const DWORD word = Point("PLC", "dw:2000", VT_UI2);
    const Outcome read = ReadOnce(word, 2);
    ASSERT_EQ(read.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(read.data), 0x1234);
    // The enquiry, the header (its LRC computed here), the block's ACK and the master's EOT.
    serialkit::Bytes header = Text("\x01" "01010401000200\x17");
    header.push_back(DirectNetSimulator::Lrc(serialkit::Bytes(header.begin() + 1, header.end() - 1)));
    ASSERT_TRUE(sim.WaitForRequests(4));  // the EOT may still be on its way when the read completes
    EXPECT_EQ(sim.Requests(), (std::vector<serialkit::Bytes>{{'N', 0x21, 0x05}, header, {kACK}, {kEOT}}));

    ASSERT_EQ(WriteOnce(word, BytesOf<std::uint16_t>(0xBEEF)), 0u);
    sim.Edit(1, [](SimSlave& s) { EXPECT_EQ(s.Word(0x401), 0xBEEF); });
    const SimTransaction write = Last();
    EXPECT_TRUE(write.write);
    EXPECT_EQ(write.type, '1');
    EXPECT_EQ(write.reference, 0x401u);
    EXPECT_EQ(write.bytes, 2u);

    // The native form reaches the same word.
    const Outcome native = ReadOnce(Point("PLC", "31:1025", VT_UI2), 2);
    ASSERT_EQ(native.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(native.data), 0xBEEF);
}

TEST_F(SimulatorTest, LongTransfersInBlocks) {
    StartWith(3);
    sim.Edit(1, [](SimSlave& s) {
        for (int i = 0; i < 150; ++i) s.SetWord(0x401 + i, static_cast<std::uint16_t>(0x100 + i));
    });
    const DWORD words = Point("PLC", "DW:2000", VT_UI2, 150);  // 300 bytes: 256 and 44
    Outcome read = ReadOnce(words, 300);
    ASSERT_EQ(read.status, 0u);
    for (int i = 0; i < 150; ++i) {
        std::uint16_t value = 0;
        std::memcpy(&value, read.data.data() + 2 * i, 2);
        EXPECT_EQ(value, 0x100 + i) << i;
    }
    EXPECT_EQ(Last().bytes, 300u);
    Bytes out(300);
    for (int i = 0; i < 300; ++i) out[i] = static_cast<BYTE>(i * 3);
    ASSERT_EQ(WriteOnce(words, out), 0u);
    sim.Edit(1, [&](SimSlave& s) {
        EXPECT_TRUE(std::equal(out.begin(), out.end(), s.words.begin() + 2 * 0x401));
    });

    // 512 bytes: two whole blocks, with a slave that adds an empty final block and one that does not.
    const DWORD whole = Point("PLC", "DW:2000", VT_UI2, 256);
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        sim.SendEmptyFinalBlock(empty);
        read = ReadOnce(whole, 512);
        ASSERT_EQ(read.status, 0u);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), read.data.begin()));
        EXPECT_EQ(ReadOnce(words, 300).status, 0u);  // the line is in step afterwards
    }

    // A write of whole blocks: two complete blocks with ETB, then the empty final block, as the slave
    // counts them from the header; it commits the data only once that block is in.
    Bytes two(512);
    for (int i = 0; i < 512; ++i) two[i] = static_cast<BYTE>(i * 7 + 1);
    ASSERT_EQ(WriteOnce(whole, two), 0u);
    // The write's header is the last one with operation "8"; every frame up to the last block was answered
    // before the write returned, and its closing EOT (which nothing answers) is waited for.
    std::vector<Bytes> sent = sim.Requests();
    const auto header = std::find_if(sent.rbegin(), sent.rend(), [](const Bytes& f) {
        return f.size() == 17 && f[0] == 0x01 && f[3] == '8';
    });
    ASSERT_NE(header, sent.rend());
    const std::size_t at = static_cast<std::size_t>(sent.rend() - header) - 1;
    ASSERT_TRUE(sim.WaitForRequests(at + 5));
    sent = sim.Requests();
    ASSERT_EQ(sent.size(), at + 5);
    for (std::size_t block = 0; block < 2; ++block) {
        Bytes expected{0x02};
        expected.insert(expected.end(), two.begin() + 256 * block, two.begin() + 256 * (block + 1));
        expected.push_back(0x17);
        expected.push_back(DirectNetSimulator::Lrc(Bytes(two.begin() + 256 * block, two.begin() + 256 * (block + 1))));
        EXPECT_EQ(sent[at + 1 + block], expected) << block;
    }
    EXPECT_EQ(sent[at + 3], (Bytes{0x02, 0x03, 0x03}));
    EXPECT_EQ(sent[at + 4], Bytes{0x04});
    sim.Edit(1, [&](SimSlave& s) { EXPECT_TRUE(std::equal(two.begin(), two.end(), s.words.begin() + 2 * 0x401)); });
}

TEST_F(SimulatorTest, BytesAndBits) {
    StartWith(3);
    sim.Edit(1, [](SimSlave& s) {
        s.bits2[257 + 2] = 0x5A;  // X20-X27
        s.bits2[257] = 0x08;      // X3 on
        s.SetWord(1, 0x0102);     // TV0: bit 0 off although the word is not 0
        s.SetWord(2, 0x0001);     // TV1: bit 0 on
    });
    EXPECT_EQ(ReadOnce(Point("PLC", "X:20", VT_UI1), 1).data, Bytes{0x5A});
    EXPECT_EQ(Last().reference, 0x103u);
    EXPECT_EQ(ReadOnce(Point("PLC", "X:23", VT_UI1), 1).data, Bytes{0x5A});  // the byte X20-X27

    const DWORD bit = Point("PLC", "X:3", VT_BOOL);
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(bit, 2).data), 1);
    EXPECT_EQ(Last().bytes, 2u);  // element size x bytes spanned
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(Point("PLC", "X:2", VT_BOOL), 2).data), 0);
    // Several bits, across a byte boundary: X6 off, X7 on, X10 off, X11 on.
    sim.Edit(1, [](SimSlave& s) { s.bits2[257] = 0x80; s.bits2[258] = 0x02; });
    const Outcome four = ReadOnce(Point("PLC", "X:6", VT_BOOL, 4), 8);
    ASSERT_EQ(four.status, 0u);
    EXPECT_EQ(four.data, (Bytes{0, 0, 1, 0, 0, 0, 1, 0}));
    // A bit item of a word area delivers each word's bit 0, not the raw word.
    const Outcome flags = ReadOnce(Point("PLC", "TV:0", VT_BOOL, 2), 4);
    ASSERT_EQ(flags.status, 0u);
    EXPECT_EQ(flags.data, (Bytes{0, 0, 1, 0}));

    // A bit cannot be written: nothing reaches the line.
    const std::size_t mark = sim.Transactions().size();
    EXPECT_EQ(WriteOnce(bit, BytesOf<std::int16_t>(1)), 32897u);
    EXPECT_EQ(sim.Transactions().size(), mark);
    // A byte can.
    ASSERT_EQ(WriteOnce(Point("PLC", "Y:10", VT_UI1), Bytes{0x81}), 0u);
    sim.Edit(1, [](SimSlave& s) { EXPECT_EQ(s.bits3[258], 0x81); });
}

TEST_F(SimulatorTest, RetriesOnNakAndGarbage) {
    StartWith(1);
    sim.Edit(1, [](SimSlave& s) { s.SetWord(0x401, 7); });
    const DWORD word = Point("PLC", "DW:2000", VT_UI2);
    struct Row {
        const char* name;
        Stage stage;
        Fault fault;
        std::size_t count;
        DWORD status;
    } rows[] = {
        {"one NAK to the enquiry", Stage::Enquiry, Fault::Nak, 1, 0},
        {"one NAK to the header", Stage::Header, Fault::Nak, 1, 0},
        {"one bad block", Stage::Block, Fault::BadLrc, 1, 0},
        {"two NAKs to the enquiry", Stage::Enquiry, Fault::Nak, 2, 32823},
        {"two NAKs to the header", Stage::Header, Fault::Nak, 2, 32823},
        {"two bad blocks", Stage::Block, Fault::BadLrc, 2, 32823},
        {"garbage for the enquiry", Stage::Enquiry, Fault::Garbage, 1, 32823},
        {"garbage for the header", Stage::Header, Fault::Garbage, 1, 32823},
        {"silence at the enquiry", Stage::Enquiry, Fault::Silence, 1, 32828},
        {"silence for the block", Stage::Block, Fault::Silence, 1, 32828},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.Inject(row.stage, row.fault, row.count);
        const Outcome read = ReadOnce(word, 2);
        EXPECT_EQ(read.status, row.status);
        if (row.status == 0) {
            EXPECT_EQ(ValueOf<std::uint16_t>(read.data), 7);
        }
        // A failure still ends with the master's EOT, and the next transaction starts clean.
        EXPECT_EQ(ReadOnce(word, 2).status, 0u);
        const std::vector<serialkit::Bytes> frames = sim.Requests();
        const auto enquiry = std::find(frames.rbegin(), frames.rend(), serialkit::Bytes{'N', 0x21, 0x05});
        ASSERT_NE(enquiry, frames.rend());
        ASSERT_NE(std::next(enquiry), frames.rend());
        EXPECT_EQ(*std::next(enquiry), serialkit::Bytes{kEOT});
    }
    // Writes: a NAKed block is sent again; garbage for a block ends the write.
    sim.Inject(Stage::Block, Fault::Nak, 1);
    EXPECT_EQ(WriteOnce(word, BytesOf<std::uint16_t>(9)), 0u);
    sim.Inject(Stage::Block, Fault::Garbage, 1);
    EXPECT_EQ(WriteOnce(word, BytesOf<std::uint16_t>(10)), 32823u);
    sim.Edit(1, [](SimSlave& s) { EXPECT_EQ(s.Word(0x401), 9); });
}

TEST_F(SimulatorTest, RetryCountZeroFailsOnTheFirstNak) {
    StartWith(0);
    const DWORD word = Point("PLC", "DW:2000", VT_UI2);
    sim.Inject(Stage::Enquiry, Fault::Nak, 1);
    EXPECT_EQ(ReadOnce(word, 2).status, 32823u);
    sim.Inject(Stage::Block, Fault::Nak, 1);
    EXPECT_EQ(WriteOnce(word, BytesOf<std::uint16_t>(1)), 32823u);
    EXPECT_EQ(ReadOnce(word, 2).status, 0u);
}

TEST_F(SimulatorTest, ItemRefusalsAndTexts) {
    StartWith(3);
    struct Row {
        const char* item;
        VARTYPE type;
        DWORD count;
        DWORD status;
    } rows[] = {
        {"", VT_UI2, 1, 32901},       {"DW:2000", VT_R4, 1, 32904},    {"DW:2000", VT_I4, 1, 32904},
        {"DW2000", VT_UI2, 1, 32819}, {"DW:20:0", VT_UI2, 1, 32899},   {"DW:2008", VT_UI2, 1, 32899},
        {"DW:7400", VT_UI2, 1, 32899}, {"DW:2000", VT_UI2, 32768, 32898}, {"DWNV:4000", VT_UI2, 1, 32903},
        {"33:1", VT_UI2, 1, 32903},
    };
    for (const Row& row : rows) {
        DWORD status = 0;
        EXPECT_EQ(Point("PLC", row.item, row.type, row.count, &status), 0u) << row.item;
        EXPECT_EQ(status, row.status) << row.item;
    }
    DWORD status = 0;
    EXPECT_NE(Point("PLC", "DW:10000", VT_UI2, 1, &status), 0u);
    EXPECT_NE(Point("PLC", "DW:2000", VT_UI1, 32768, &status), 0u);  // 32768 bytes fit a header

    char text[256] = {};
    ASSERT_EQ(api().ErrorMsg(32899, text), 0u);
    EXPECT_STREQ(text, "The address is invalid.");
    EXPECT_EQ(api().ErrorMsg(32906, text), 32805u);
}

TEST_F(SimulatorTest, ValidateIOPoint) {
    StartWith(3);
    struct Row {
        const char* item;
        DWORD count;
        DWORD status;
        VARTYPE type;
    } rows[] = {
        {"DW:2000", 1, 0, VT_I2},      {"x:20", 1, 0, VT_UI1},          {"X:23", 1, 32904, 0},
        {"DW:2000", 32768, 32898, 0},  {"DW:2000", 32767, 0, VT_I2},    {"DW:1377", 1, 32899, 0},
        {"DWNV:4000", 1, 32903, 0},    {"31:1025", 1, 0, VT_I2},        {"32:257", 1, 0, VT_UI1},
        {"DW:2009", 1, 32899, 0},      {"31:1025:1", 1, 32819, 0},      {"DW", 1, 32899, 0},
    };
    for (const Row& row : rows) {
        VARTYPE type = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint("PLC", row.item, row.count, &type, &access), row.status) << row.item;
        EXPECT_EQ(type, row.type) << row.item;
        EXPECT_EQ(access, row.status == 0 ? 2 : 0) << row.item;
    }
    VARTYPE type = 0;
    WORD access = 0;
    EXPECT_EQ(api().ValidateIOPoint("Nope", "DW:2000", 1, &type, &access), 32900u);
}

TEST_F(SimulatorTest, DL205AndDL305Areas) {
    StartWith(3, "DL205", 5);
    sim.Edit(5, [](SimSlave& s) { s.SetWord(2049, 0x4242); s.bits3[641 + 1] = 0x11; });
    EXPECT_EQ(ValueOf<std::uint16_t>(ReadOnce(Point("PLC", "DWNV:4000", VT_UI2), 2).data), 0x4242);
    EXPECT_EQ(ReadOnce(Point("PLC", "S:10", VT_UI1), 1).data, Bytes{0x11});
    DWORD status = 0;
    EXPECT_EQ(Point("PLC", "GX:0", VT_UI1, 1, &status), 0u);
    EXPECT_EQ(status, 32903u);
}

TEST_F(SimulatorTest, EveryStatusHasAText) {
    StartWith(0);
    ExpectEveryStatusHasText({"servers/serial/hollend/protocol/directnet_status.h"}, {});
}

}  // namespace
}  // namespace qy::hollend::test
