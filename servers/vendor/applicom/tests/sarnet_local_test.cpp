// Local mode through the C API: items of two boards' own databases read and written with the get and set
// entry points, checked from the board's side (its memory byte for byte, and the calls it saw); the refusals
// of items, devices and resources; a status of the library as its code; advises.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/applicom/applicom_control.h"
#include "tests/serverhost/sarnet_host.h"

namespace qy::sarnet::test {
namespace {

class SarnetLocal : public SarnetHostTest {
protected:
    void SetUp() override {
        SarnetHostTest::SetUp();
        ASSERT_EQ(Control().AddBoard(1), 0);
        ASSERT_EQ(Control().AddBoard(3), 0);
    }
    void StartBoards(const std::vector<ItemDef>& items = {}) {
        ASSERT_NO_FATAL_FAILURE(Start({LocalResource("Board1", 1), LocalResource("Board3", 3)},
                                      {LocalDevice("A", "Board1"), LocalDevice("C", "Board3")}, items));
    }
    // The calls of entry the stand-in recorded.
    std::vector<QyApplicomCall> CallsOf(const std::string& entry) {
        std::vector<QyApplicomCall> all(256);
        all.resize(Control().CallRecord(all.data(), static_cast<unsigned>(all.size())));
        std::vector<QyApplicomCall> of;
        for (const QyApplicomCall& call : all)
            if (entry == call.entry) of.push_back(call);
        return of;
    }
};

struct KindCase {
    const char* name;
    const char* item;  // address 40 (a bit: word 2, bit 8 = bit 40)
    VARTYPE type;
    int kind;          // the stand-in's element kind
    int elementSize;   // bytes of one element in the board's memory and the caller's data
    const char* readEntry;
    const char* writeEntry;
    DWORD address;
};

const KindCase kKinds[] = {
    {"bit", "B2.8,3", VT_BOOL, 1, 2, "getbit", "setbit", 40},
    {"byte", "Y40,3", VT_I1, 2, 1, "getpackbyte", "setpackbyte", 40},
    {"word", "W40,3", VT_I2, 3, 2, "getword", "setword", 40},
    {"double word", "D40,3", VT_I4, 4, 4, "getdword", "setdword", 40},
    {"float", "F40,3", VT_R4, 5, 4, "getfword", "setfword", 40},
};

// Three elements of a kind as the caller hands and receives them.
HostBytes ThreeOf(const KindCase& k, int seed) {
    HostBytes data(3 * k.elementSize);
    for (int i = 0; i < 3; ++i) {
        if (k.kind == 1) {
            const std::uint16_t bit = (seed + i) % 2;  // the board keeps a bit as 0 or 1
            std::memcpy(&data[i * 2], &bit, 2);
        } else if (k.kind == 5) {
            const float value = static_cast<float>(seed) * 1.5f + static_cast<float>(i);
            std::memcpy(&data[i * 4], &value, 4);
        } else {
            for (int b = 0; b < k.elementSize; ++b) data[i * k.elementSize + b] = static_cast<BYTE>(seed * 17 + i * 5 + b);
        }
    }
    return data;
}

TEST_F(SarnetLocal, ReadsAndWritesEveryElementKindOnTwoBoards) {
    ASSERT_NO_FATAL_FAILURE(StartBoards());
    Control().RecordCalls(1);
    struct Board {
        const char* device;
        int id;
    };
    const Board boards[] = {{"A", 1}, {"C", 3}};
    int seed = 1;
    for (const Board& board : boards) {
        for (const KindCase& k : kKinds) {
            SCOPED_TRACE(std::string(board.device) + " " + k.name);
            const DWORD point = Point(board.device, k.item, k.type, 3);
            ASSERT_NE(point, 0u);

            const HostBytes written = ThreeOf(k, seed++);
            ASSERT_EQ(WriteOnce(point, written), 0u);
            HostBytes memory(written.size());
            ASSERT_EQ(Control().ReadBoard(board.id, k.kind, 40, 3, memory.data()), 0);
            EXPECT_EQ(memory, written) << "the board holds exactly what was written";
            const std::vector<QyApplicomCall> writes = CallsOf(k.writeEntry);
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].where, board.id);
            EXPECT_EQ(writes[0].count, 3);
            EXPECT_EQ(writes[0].address, k.address);
            EXPECT_EQ(writes[0].status, 0);

            const HostBytes held = ThreeOf(k, seed++);
            ASSERT_EQ(Control().WriteBoard(board.id, k.kind, 40, 3, const_cast<BYTE*>(held.data())), 0);
            const Outcome read = ReadOnce(point, static_cast<DWORD>(held.size()));
            EXPECT_EQ(read.status, 0u);
            EXPECT_EQ(read.data, held);
            const std::vector<QyApplicomCall> reads = CallsOf(k.readEntry);
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(reads[0].where, board.id);
            EXPECT_EQ(reads[0].count, 3);
            Control().RecordCalls(0);
            Control().RecordCalls(1);
        }
    }
    // The other board's memory was never touched by the first board's writes.
    std::uint16_t word = 0xFFFF;
    ASSERT_EQ(Control().ReadBoard(3, 3, 43, 1, &word), 0);
    EXPECT_EQ(word, 0u);
}

// A type neither mode writes is refused without a call to the library; its access reads 0.
TEST_F(SarnetLocal, AReadOnlyTypeIsNeverWritten) {
    ASSERT_NO_FATAL_FAILURE(StartBoards());
    Control().RecordCalls(1);
    const DWORD point = Point("A", "BR7", VT_BOOL);
    EXPECT_EQ(WriteOnce(point, BytesOf<std::uint16_t>(1)), 32820u);
    EXPECT_EQ(Control().Calls("setbit"), 0u);
    std::uint16_t bit = 9;
    ASSERT_EQ(Control().ReadBoard(1, 1, 7, 1, &bit), 0);
    EXPECT_EQ(bit, 0u);
    VARTYPE type = 0;
    WORD access = 9;
    EXPECT_EQ(api().ValidateIOPoint("A", "BR7", 1, &type, &access), 0u);
    EXPECT_EQ(type, VT_BOOL);
    EXPECT_EQ(access, 0);
}

TEST_F(SarnetLocal, ALibraryStatusBecomesItsCode) {
    ASSERT_NO_FATAL_FAILURE(StartBoards());
    const DWORD point = Point("A", "W5", VT_I2);
    struct Case {
        short injected;
        DWORD code;
    };
    const Case cases[] = {{33, 33011}, {41, 33016}, {75, 33044}, {-6, 33061}, {99, 32800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.injected);
        ASSERT_EQ(Control().InjectStatus("getword", 1, c.injected), 0);
        EXPECT_EQ(ReadOnce(point, 2).status, c.code);
        char text[256] = {};
        EXPECT_EQ(api().ErrorMsg(c.code, text), 0u);
        EXPECT_NE(text[0], '\0');
    }
    EXPECT_EQ(ReadOnce(point, 2).status, 0u) << "the next read goes through";
    // A write's status too, and the board keeps its value.
    ASSERT_EQ(Control().InjectStatus("setword", 1, 2), 0);
    EXPECT_EQ(WriteOnce(point, BytesOf<std::int16_t>(77)), 33000u);
    std::uint16_t word = 1;
    ASSERT_EQ(Control().ReadBoard(1, 3, 5, 1, &word), 0);
    EXPECT_EQ(word, 0u);
}

// The item check: the descriptor's count and one below, the VARTYPE of the type, the refusals of the item
// text as codes, an address past the 16-bit database refused rather than read at its low half.
TEST_F(SarnetLocal, ItemsAreCheckedByTheStandardSyntaxLibrary) {
    ASSERT_NO_FATAL_FAILURE(StartBoards());
    struct Case {
        const char* item;
        DWORD count;
        DWORD status;
        VARTYPE type;
    };
    const Case cases[] = {
        {"W10,4", 4, 0, VT_I2},    {"W10,4", 3, 32824, 0},   {"D10", 1, 0, VT_I4},      {"F10", 1, 0, VT_R4},
        {"Y3", 1, 0, VT_I1},       {"BQ3", 1, 0, VT_BOOL},   {"W0x10005", 1, 32948, 0}, {"W65535,2", 2, 32948, 0},
        {"D11", 1, 32952, 0},      {"Z5", 1, 32955, 0},      {"%W5", 1, 32953, 0},      {"W5,0", 1, 32949, 0},
        {"W5,1,2", 1, 32947, 0},   {"B1.16", 1, 32954, 0},   {"W5x", 1, 32951, 0},      {"W5,2*17", 40, 32950, 0},
        {"#4300:5", 1, 32956, 0},  {"W99999999999", 1, 32948, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        VARTYPE type = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint("A", c.item, c.count, &type, &access), c.status);
        EXPECT_EQ(type, c.type);
        DWORD status = 0;
        const DWORD point = Point("A", c.item, c.status == 0 ? c.type : VARTYPE{VT_I2}, c.count, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(point != 0, c.status == 0);
    }
    DWORD status = 0;
    EXPECT_EQ(Point("A", "W10", VT_I4, 1, &status), 0u);
    EXPECT_EQ(status, 32822u) << "a VARTYPE other than the item type's";
}

// A 32-bit address never reads its low half: 0x10005 is refused, and word 5 is not read.
TEST_F(SarnetLocal, AnAddressPastTheDatabaseIsNeverRead) {
    ASSERT_NO_FATAL_FAILURE(StartBoards());
    Control().RecordCalls(1);
    DWORD status = 0;
    EXPECT_EQ(Point("A", "W0x10005", VT_I2, 1, &status), 0u);
    EXPECT_EQ(status, 32948u);
    EXPECT_EQ(Control().Calls("getword"), 0u);
}

// Resources and devices the load cannot use: their devices answer the status that refused them, the others
// load and serve.
TEST_F(SarnetLocal, RefusedResourcesAndDevicesAnswerTheirStatus) {
    const ResourceDef resources[] = {
        LocalResource("Board1", 1),
        {"Unreadable", "Board ID=1;Channel"},
        {"BadMode", "Board ID=1;Channel Number=0;Mode=2;Protocol=0"},
        {"Board9", "Board ID=9;Channel Number=0;Mode=0;Protocol=0"},
        {"Board0", "Board ID=0;Channel Number=0;Mode=0;Protocol=0"},
    };
    std::vector<ResourceDef> rows(std::begin(resources), std::end(resources));
    std::vector<DeviceDef> devices = {LocalDevice("Good", "Board1"),   LocalDevice("OnUnreadable", "Unreadable"),
                                      LocalDevice("OnBadMode", "BadMode"), LocalDevice("OnBoard9", "Board9"),
                                      LocalDevice("OnBoard0", "Board0"),   {"NoSettings", "", "Board1", ""},
                                      {"Mode7", "", "Board1", "Mode=7;Syntax=0"},
                                      {"Missing", "", "Board1", "", DeviceDef::Form::Missing}};
    ASSERT_NO_FATAL_FAILURE(Start(rows, devices, {{"NoSettings", "Tag", "W1", "VT_I2"}}));
    struct Case {
        const char* device;
        DWORD status;
    };
    const Case cases[] = {{"Good", 0},           {"OnUnreadable", 32911}, {"OnBadMode", 32911}, {"OnBoard9", 32912},
                          {"OnBoard0", 32912},   {"NoSettings", 32911},   {"Mode7", 32911},     {"Missing", 32911},
                          {"NotConfigured", 32812}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        DWORD status = 0;
        Point(c.device, "W1", VT_I2, 1, &status);
        EXPECT_EQ(status, c.status);
        VARTYPE type = 0;
        WORD access = 0;
        EXPECT_EQ(api().ValidateIOPoint(c.device, "W1", 1, &type, &access), c.status);
    }
    // A configured item of a device that did not load is no item (the framework's rule for every server).
    DWORD point = 0;
    EXPECT_EQ(api().CreateTagIOPoint("Tag", "NoSettings", &point), 32812u);
}

TEST_F(SarnetLocal, AdvisesDeliverTheBoardsValues) {
    ASSERT_NO_FATAL_FAILURE(StartBoards());
    const DWORD word = Point("A", "W8", VT_I2);
    const DWORD other = Point("C", "F2,2", VT_R4, 2);
    std::uint16_t value = 321;
    ASSERT_EQ(Control().WriteBoard(1, 3, 8, 1, &value), 0);
    float floats[2] = {1.25f, -8.5f};
    ASSERT_EQ(Control().WriteBoard(3, 5, 2, 2, floats), 0);
    const DWORD completion = AsyncCompletion();
    DWORD wordBuffer = 0;
    float floatBuffer[2] = {};
    DWORD tasks[2] = {};
    ASSERT_EQ(api().Advise(word, 50, TRUE, &wordBuffer, 2, completion, 1, &tasks[0]), 0u);
    ASSERT_EQ(api().Advise(other, 200, FALSE, floatBuffer, 8, completion, 2, &tasks[1]), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    value = 654;
    ASSERT_EQ(Control().WriteBoard(1, 3, 8, 1, &value), 0);
    ASSERT_TRUE(Results::Get().WaitFor(1, 2)) << "an on-change advise reports the new value";
    ASSERT_TRUE(Results::Get().WaitFor(2, 2));
    EndTasks({tasks[0], tasks[1]});
    const std::vector<Result> words = Results::Get().Of(1);
    EXPECT_EQ(words[0].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(words[0].data), 321);
    EXPECT_EQ(ValueOf<std::uint16_t>(words[1].data), 654);
    EXPECT_EQ(words.back().status, 0x8000u) << "a stopped advise ends with 0x8000";
    const std::vector<Result> pair = Results::Get().Of(2);
    ASSERT_GE(pair[0].data.size(), 8u);
    EXPECT_EQ(ValueOf<float>(pair[0].data), 1.25f);
    EXPECT_EQ(ValueOf<float>(HostBytes(pair[0].data.begin() + 4, pair[0].data.end())), -8.5f);
}

}  // namespace
}  // namespace qy::sarnet::test
