// The block rules: row edges of the limit table, address factors, the join tests' protocol rules, and over
// generated inputs no accepted block wider than its limit.
#include <gtest/gtest.h>

#include <random>

#include "servers/vendor/applicom/protocol/applicom_blocks.h"

namespace qy::applicom {
namespace {

// Each row is asked through both entry points, BlockLimit and GetBlockLimits, which must agree on
// the limit. A limit of 0 means that nothing may be grouped for that combination: GetBlockLimits
// then returns FALSE and sets both outputs to 0.
TEST(ApplicomBlocks, LimitsAtTheRowEdges) {
    struct Case {
        const char* name;
        int protocol, kind, type;
        DWORD address;
        WORD limit;
    };
    // Rows come in pairs around an edge where they can, so that a shifted boundary fails on one
    // side. For protocol 18 floats, address 19999 still has limit 23 and address 20000 has 14;
    // protocol 29 has entries for kinds 0 to 4 of some type, while kind 5 gives 0.
    const Case cases[] = {
        {"protocol 0 words", 0, 0, 4101, 0, 128},
        {"protocol 0 has column 0 only", 0, 1, 4101, 0, 0},
        {"protocol 52, last of its row", 52, 0, 4099, 0, 2048},
        {"protocol 53 has no row", 53, 0, 4099, 0, 0},
        {"protocol 2 has no row", 2, 0, 4101, 0, 0},
        {"protocol 45 has no row", 45, 0, 4101, 0, 0},
        {"protocol 1 words", 1, 0, 4101, 0, 125},
        {"protocol 11 bytes 4202", 11, 0, 4202, 0, 120},
        {"protocol 12 kind 4", 12, 4, 4104, 0, 16},
        {"protocol 12 kind 5", 12, 5, 4104, 0, 0},
        {"protocol 18 floats up to 19999", 18, 0, 4104, 19999, 23},
        {"protocol 18 floats above", 18, 0, 4104, 20000, 14},
        {"protocol 18 words", 18, 0, 4101, 0, 3},
        {"protocol 29 kind 1", 29, 1, 4099, 0, 1600},
        {"protocol 29 kind 2", 29, 2, 4099, 0, 1024},
        {"protocol 29 kind 3", 29, 3, 4100, 0, 1},
        {"protocol 29 kind 4", 29, 4, 4101, 0, 128},
        {"protocol 29 kind 5", 29, 5, 4101, 0, 0},
        {"protocol 31 kind 3", 31, 3, 4099, 0, 2048},
        {"protocol 31 kind 4", 31, 4, 4099, 0, 256},
        {"protocol 32 kind 2", 32, 2, 4099, 0, 1920},
        {"protocol 32 kind 4", 32, 4, 4099, 0, 1024},
        {"protocol 33 floats", 33, 0, 4104, 0, 1},
        {"protocol 39 kind 2", 39, 2, 4099, 0, 2048},
        {"protocol 39 kind 3", 39, 3, 4099, 0, 0},
        {"protocol 38 kind 12", 38, 12, 4190, 0, 256},
        {"protocol 38 kind 13", 38, 13, 4190, 0, 0},
        {"protocol 41 kind 0 is protocol 6's", 41, 0, 4099, 0, 496},
        {"protocol 41 kind 1 is never grouped", 41, 1, 4099, 0, 0},
        {"protocol 47 bytes", 47, 0, 4190, 0, 1},
        {"an equipment type is not in the table", 0, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlockLimit(c.protocol, c.kind, c.type, c.address), c.limit);
        // No row expects 99, so a GetBlockLimits that returned without writing an output would
        // fail here, on the FALSE path too.
        WORD limit = 99;
        int factor = 99;
        EXPECT_EQ(GetBlockLimits(c.protocol, c.kind, c.type, c.address, limit, factor), c.limit != 0 ? TRUE : FALSE);
        EXPECT_EQ(limit, c.limit);
        // Without a limit the factor must be 0. With one it must be what AddressFactor gives for
        // the same four arguments, so the two functions cannot drift apart.
        if (c.limit == 0) {
            EXPECT_EQ(factor, 0);
        } else {
            EXPECT_EQ(factor, AddressFactor(c.protocol, c.kind, c.type, c.address));
        }
    }
}

// The factor is the number of address units an element takes beyond its first: with factor 3 an
// element covers 4 units, with factor 0 just one.
TEST(ApplicomBlocks, AddressFactors) {
    struct Case {
        int protocol, kind, type;
        DWORD address;
        int factor;
    };
    // For protocols 8 and 31 the factor depends on the address as well as the type. Under protocol
    // 8, type 4103 has 3 at address 100 but 1 at 256, and type 4101 drops from 1 to 0 between 255
    // and 256. Under protocol 31 kind 4, type 4103 drops from 1 to 0 at 0x8200000.
    const Case cases[] = {
        {8, 0, 4103, 100, 3},      {8, 0, 4103, 256, 1},        {8, 0, 4104, 0x20000, 3},  {8, 0, 4101, 255, 1},
        {8, 0, 4101, 256, 0},      {8, 0, 4197, 0x1FFFF, 0},    {8, 0, 4099, 0, 0},        {29, 0, 4102, 0, 1},
        {29, 3, 4103, 0, 0},       {29, 4, 4103, 0, 0},         {31, 4, 4103, 0x81FFFFF, 1}, {31, 4, 4103, 0x8200000, 0},
        {47, 0, 4104, 0, 1},       {31, 0, 4103, 1000, 1},      {34, 0, 4103, 0, 1},       {39, 0, 4104, 0, 0},
        {36, 0, 4103, 0, 0},       {40, 0, 4104, 0, 1},         {40, 0, 4103, 0, 0},       {6, 0, 4103, 0, 1},
        {6, 0, 4101, 0, 0},        {0, 0, 4104, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressFactor(c.protocol, c.kind, c.type, c.address), c.factor)
            << c.protocol << "/" << c.kind << " type " << c.type << " at " << c.address;
    }
}

// A local join has no address factor, so length, count and limit are all in the same unit. The
// result is the smallest range covering block and candidate, gaps included, provided that the
// types match and the range stays within the limit.
TEST(ApplicomBlocks, LocalJoins) {
    struct Case {
        const char* name;
        DWORD start, length;
        int blockType;
        DWORD address, count;
        int type;
        DWORD limit;
        bool joins;
        DWORD newStart, newLength;
    };
    // "Before the block" covers 90 up to 110, so its length is 20 although 95 to 99 belong to
    // neither side. In the last row the candidate ends at 0xFFFFFFFE + 0x20, which is 0x1E in 32
    // bits; the joined width of 0x2E is far below the limit, so the overflow alone has to refuse
    // it.
    const Case cases[] = {
        {"adjacent word", 100, 1, 4101, 101, 1, 4101, 128, true, 100, 2},
        {"inside the block changes nothing", 100, 10, 4101, 103, 2, 4101, 128, true, 100, 10},
        {"before the block", 100, 10, 4101, 90, 5, 4101, 128, true, 90, 20},
        {"other type", 100, 1, 4101, 101, 1, 4102, 128, false, 100, 1},
        {"exactly the limit", 0, 64, 4103, 64, 64, 4103, 128, true, 0, 128},
        {"one past the limit", 0, 64, 4103, 64, 65, 4103, 128, false, 0, 64},
        {"limit 0 takes nothing new", 5, 1, 3, 6, 1, 3, 0, false, 5, 1},
        {"a 200-bit item under the bit limit of 128", 0, 1, 4099, 1, 200, 4099, 128, false, 0, 1},
        {"end past 32 bits", 0xFFFFFFF0u, 4, 4101, 0xFFFFFFFEu, 0x20, 4101, 0xFFFFFFFFu, false, 0xFFFFFFF0u, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD start = c.start, length = c.length;
        // Start and length are both input and output. The refused rows repeat the old values as
        // the expected ones, so a refusal that had already moved either of them fails.
        EXPECT_EQ(MergeLocalBlock(start, length, c.blockType, c.address, c.count, c.type, c.limit), c.joins ? TRUE : FALSE);
        EXPECT_EQ(start, c.newStart);
        EXPECT_EQ(length, c.newLength);
    }
}

// An image join adds two things to the local one: elements may span several address units, and
// some protocols forbid a block to cross a group boundary. Limit and count are in elements, so the
// widest block is limit x (factor + 1) units.
TEST(ApplicomBlocks, ImageJoinsByProtocolRules) {
    struct Case {
        const char* name;
        int protocol, kind;
        DWORD start, length;  // length in address units
        int type;
        DWORD address, count;
        DWORD limit;
        int factor;
        bool joins;
        DWORD newLength;
        int candidateType = 0;  // 0: the block's
    };
    // In the first row an element is 4 units, so 63 elements from 104 end at 356, and 356 - 100 =
    // 256 = 64 x 4, just within the limit; one more gives 260. Address 106 lies 6 units from the
    // start, which is no whole element. Group rules compare quotients: for protocol 12 words 123
    // and 124 both fall in group 0 of 125, while 125 opens group 1. The row at 1003 with factor 1
    // would fit by width and alignment, so only a protocol rule can refuse it.
    const Case cases[] = {
        {"protocol 8 dwords at 100: factor 3, 64 elements span 256 units", 8, 0, 100, 4, 4103, 104, 63, 64, 3, true, 256},
        {"one element more is refused", 8, 0, 100, 4, 4103, 104, 64, 64, 3, false, 4},
        {"a candidate between elements is refused", 8, 0, 100, 4, 4103, 106, 1, 64, 3, false, 4},
        {"P 199 at 0x1234 takes 0x1240", 29, 3, 0x1234, 1, 4101, 0x1240, 1, 120, 0, true, 0x0D},
        {"P 199 refuses another group of 256", 29, 3, 0x1234, 1, 4101, 0x1300, 1, 120, 0, false, 1},
        {"P 199 refuses a multiple of 256", 29, 3, 0x1234, 1, 4101, 0x1200, 1, 120, 0, false, 1},
        {"protocol 12 words: 124 refuses 125", 12, 0, 124, 1, 3, 125, 1, 32, 0, false, 1},
        {"protocol 12 words: 123 takes 124", 12, 0, 123, 1, 3, 124, 1, 32, 0, true, 2},
        {"protocol 12 floats are not split at 125", 12, 0, 124, 2, 4104, 126, 1, 16, 1, true, 4},
        {"protocol 41 has no grouping rule of its own", 41, 0, 15, 1, 4100, 16, 1, 16, 0, true, 2},
        {"protocol 6 bits of one group of 16", 6, 0, 16, 1, 4100, 31, 1, 16, 0, true, 16},
        {"protocol 6 words 4102 by 8", 6, 0, 8, 1, 4102, 16, 1, 8, 0, false, 1},
        {"protocol 8 words of another group of 256", 8, 0, 300, 1, 4101, 512, 1, 128, 0, false, 1},
        {"protocol 8 equipment word below 256", 8, 0, 300, 1, 3, 200, 1, 128, 0, false, 1},
        {"protocol 8 type 12 never", 8, 0, 300, 1, 12, 301, 1, 128, 0, false, 1},
        {"protocol 34 bits of one group of 16384", 34, 0, 0, 1, 4099, 16383, 1, 20000, 0, true, 16384},
        {"protocol 34 bits of the next group", 34, 0, 16383, 1, 4099, 16384, 1, 2048, 0, false, 1},
        {"P 198 bits in a group of 524288", 29, 4, 524287, 1, 4099, 524288, 1, 1600, 0, false, 1},
        {"odd factor, odd start, candidate not the factor", 31, 0, 1001, 2, 4103, 1003, 1, 64, 1, false, 2},
        {"P 200 has no rule of its own", 31, 4, 0, 2, 4103, 2, 1, 64, 1, true, 4},
        {"other type", 6, 0, 0, 1, 4101, 1, 1, 60, 0, false, 1, 4102},
        {"an equipment type and its standard type are not one type", 8, 0, 300, 1, 4101, 301, 1, 128, 0, false, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD start = c.start, length = c.length;
        EXPECT_EQ(MergeImageBlock(start, length, c.type, c.address, c.count, c.candidateType != 0 ? c.candidateType : c.type,
                                  c.protocol, c.kind, c.limit, c.factor),
                  c.joins ? TRUE : FALSE);
        EXPECT_EQ(length, c.newLength);
        // Rows hold no expected start for a join; every joining candidate here lies above the
        // block's start. Growth downwards is reached by the generated test below.
        if (!c.joins) {
            EXPECT_EQ(start, c.start);
        }
    }
}

// Whatever joins, the block never spans more than limit x (factor + 1) units, never loses a unit of the block
// or the candidate, and its members start a whole number of elements from its start.
TEST(ApplicomBlocks, NoAcceptedBlockIsWiderThanItsLimit) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated. Only raw
    // generator output and % are used, because the standard distributions may differ between
    // library implementations.
    std::mt19937 random(49);
    const int protocols[] = {0, 1, 6, 8, 11, 12, 18, 29, 31, 32, 33, 34, 36, 39, 40, 41, 46, 47};
    const int types[] = {4099, 4100, 4186, 4190, 4101, 4102, 4197, 4103, 4104, 1, 3, 4, 5, 7, 12, 13};
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const int protocol = protocols[random() % std::size(protocols)];
        const int kind = static_cast<int>(random() % 6);
        const int type = types[random() % std::size(types)];
        // About a quarter of the seeds use the full 32-bit range. The others stay below 0x30000,
        // where the protocol 8 edges at 256 and 0x20000 lie.
        const DWORD seed = random() % 4 == 0 ? static_cast<DWORD>(random()) : static_cast<DWORD>(random() % 0x30000);
        WORD limit = 0;
        int factor = 0;
        // The small equipment types have no entry in the limit table, so their limit is looked up
        // as for words, 4101. The join itself still gets the original type.
        if (!GetBlockLimits(protocol, kind, type > 17 ? type : 4101, seed, limit, factor)) continue;
        const DWORD units = static_cast<DWORD>(factor) + 1;
        DWORD start = seed, length = units;
        // The offset runs from -200 to 199, so candidates fall before, inside and after the block.
        // Unsigned arithmetic wraps it near either end of the range: seed 5 with offset -10 gives
        // 0xFFFFFFFB.
        const DWORD address = seed + static_cast<DWORD>(static_cast<int>(random() % 400) - 200);
        const DWORD count = 1 + random() % 300;
        const DWORD oldStart = start, oldEnd = start + length;
        if (MergeImageBlock(start, length, type, address, count, type, protocol, kind, limit, factor)) {
            ++accepted;
            ASSERT_LE(length, DWORD{limit} * units) << protocol << "/" << kind << " type " << type;
            EXPECT_LE(start, std::min(oldStart, address));
            // The sums are widened to 64 bits because an end near the top of the address range
            // would wrap in 32 bits and make a lost unit look covered.
            EXPECT_GE(std::uint64_t{start} + length, std::max<std::uint64_t>(oldEnd, std::uint64_t{address} + count * units));
            EXPECT_EQ((address - start) % units, 0u);
        }
        // The same candidate is tried as a local join, where the block is one element long and the
        // limit applies without the factor.
        DWORD ls = seed, ll = 1;
        if (MergeLocalBlock(ls, ll, type, address, count, type, limit)) {
            ASSERT_LE(ll, DWORD{limit});
        }
    }
    // The checks on image joins run only after an accepted one, so without this floor a merge that
    // refused everything would pass.
    EXPECT_GT(accepted, 100) << "the generated inputs reach accepted joins";
}

}  // namespace
}  // namespace qy::applicom
