// The three advise streams as the server encodes them, read back with a reader written from the byte
// layouts (stream_decoder.h).
#include <gtest/gtest.h>

#include "opc/datachange/data_stream_encoder.h"
#include "tests/opcclient/stream_decoder.h"
#include "platform/com/oleauto.h"
#include "platform/win32/clock.h"

namespace qy::opc::test {
namespace {

// Both 32-bit halves are non-zero and differ, so a stream that swapped or dropped one half would
// not compare equal.
constexpr std::uint64_t kTime = 0x01D2'3456'789A'BCDEull;

// The cast keeps the low 32 bits and the shift gives the high 32, so kTime becomes low 0x789ABCDE
// and high 0x01D23456.
FILETIME Time(std::uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// Owns the variants that the stream items point to, so it has to outlive the call that encodes
// them.
class Values {
public:
    Values() {
        VariantInit(&number_);
        number_.vt = VT_I4;
        number_.lVal = -7;
        VariantInit(&text_);
        text_.vt = VT_BSTR;
        text_.bstrVal = SysAllocString(u"h\u00e9llo");
        VariantInit(&real_);
        real_.vt = VT_R8;
        real_.dblVal = 2.5;
        // An allocated string of length zero, not a null one: it must still reach the stream with
        // a length and a terminator.
        VariantInit(&empty_text_);
        empty_text_.vt = VT_BSTR;
        empty_text_.bstrVal = SysAllocString(u"");
    }
    ~Values() {
        VariantClear(&number_);
        VariantClear(&text_);
        VariantClear(&real_);
        VariantClear(&empty_text_);
    }
    VARIANT number_, text_, real_, empty_text_;
};

struct DataCase {
    const char* name;
    DataStreamKind kind;
    // The two kinds differ by the 8 bytes of a FILETIME: 12 bytes per item without it, 20 with it.
    std::size_t itemHeaderBytes;
};

class DataStream : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataStream, EveryFieldOfHeaderItemsAndValues) {
    const DataCase& c = GetParam();
    const bool withTime = c.kind == DataStreamKind::DataWithTime;
    Values v;
    // The times differ by one tick between the first three items, so a time written to the wrong
    // item shows. The last item has no variant at all and must still take up a slot in the stream.
    const DataStreamItem items[] = {
        {11, &v.number_, OPC_QUALITY_GOOD, Time(kTime)},
        {12, &v.text_, OPC_QUALITY_OUT_OF_SERVICE, Time(kTime + 1)},
        {13, &v.real_, OPC_QUALITY_BAD, Time(kTime + 2)},
        {14, &v.empty_text_, OPC_QUALITY_GOOD, Time(0)},
        {15, nullptr, OPC_QUALITY_BAD, Time(0)},
    };
    GlobalBlock block = EncodeDataStream(c.kind, 0xCAFE, 4711, items);
    ASSERT_TRUE(block);
    const StreamReader reader = StreamReader::FromBlock(block.Get());
    const auto s = reader.Data(withTime);
    ASSERT_TRUE(s.has_value());

    // Values start right after the last item header; a string adds its length, characters and null.
    const std::size_t first = 20 + 5 * c.itemHeaderBytes;
    // 16 bytes of variant, 4 of length, five UTF-16 units of 2 bytes and a 2-byte null make 32;
    // the accented letter is a single unit.
    const std::size_t helloBytes = 16 + 4 + 5 * 2 + 2;
    const std::size_t emptyBytes = 16 + 4 + 2;
    // Without times the item headers end at 20 + 60 = 80, so the values start at 80, 96, 128, 144
    // and 166 and the stream is 182 bytes long. With times everything moves up by 40.
    const std::size_t expectedOffsets[] = {first, first + 16, first + 16 + helloBytes, first + 32 + helloBytes,
                                           first + 32 + helloBytes + emptyBytes};
    EXPECT_EQ(s->totalSize, expectedOffsets[4] + 16);
    EXPECT_EQ(s->totalSize, reader.size());
    EXPECT_EQ(s->count, 5u);
    EXPECT_EQ(s->clientGroup, 0xCAFEu);
    EXPECT_EQ(s->transactionId, 4711u);
    EXPECT_EQ(s->status, 0u);
    ASSERT_EQ(s->items.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const DecodedItem& item = s->items[i];
        EXPECT_EQ(item.clientHandle, items[i].clientHandle);
        EXPECT_EQ(item.quality, items[i].quality);
        EXPECT_EQ(item.reserved, 0u);
        EXPECT_EQ(item.valueOffset, expectedOffsets[i]);
        // The kind without times has no field to read, so the decoded time has to stay zero there.
        EXPECT_EQ(item.time, withTime ? FileTimeToU64(items[i].time) : 0u);
    }
    EXPECT_EQ(s->items[0].vt, VT_I4);
    EXPECT_EQ(Number(s->items[0]), -7);
    EXPECT_EQ(s->items[1].vt, VT_BSTR);
    EXPECT_EQ(s->items[1].textBytes, 10u);
    EXPECT_EQ(s->items[1].text, u"h\u00e9llo");
    EXPECT_TRUE(s->items[1].terminated);
    EXPECT_EQ(s->items[1].data, 0u) << "no pointer of the server's leaves in the stream";
    // Values are packed without padding: the next one starts at the byte after the string's null,
    // even where that is not a multiple of four.
    EXPECT_EQ(s->items[1].end, s->items[2].valueOffset);
    EXPECT_EQ(s->items[2].vt, VT_R8);
    EXPECT_EQ(Number(s->items[2]), 2.5);
    EXPECT_EQ(s->items[3].textBytes, 0u);
    EXPECT_TRUE(s->items[3].terminated);
    // The null variant pointer of the fifth item arrives as an empty variant, which still fills
    // its 16 bytes.
    EXPECT_EQ(s->items[4].vt, VT_EMPTY);
}

INSTANTIATE_TEST_SUITE_P(Formats, DataStream,
                         ::testing::Values(DataCase{"Data", DataStreamKind::Data, 12},
                                           DataCase{"DataWithTime", DataStreamKind::DataWithTime, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no items both kinds shrink to the same 20-byte header, because the time belongs to the item
// headers and not to the stream header.
TEST(DataStreamEmpty, HeaderOnly) {
    for (DataStreamKind kind : {DataStreamKind::Data, DataStreamKind::DataWithTime}) {
        GlobalBlock block = EncodeDataStream(kind, 3, 0, {});
        ASSERT_TRUE(block);
        const auto s = StreamReader::FromBlock(block.Get()).Data(kind == DataStreamKind::DataWithTime);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->totalSize, 20u);
        EXPECT_EQ(s->count, 0u);
        EXPECT_EQ(s->clientGroup, 3u);
    }
}

// A write-complete stream has a 16-byte header and 8 bytes per item, a client handle followed by
// its result, so three items make 40 bytes.
TEST(WriteCompleteStream, EveryField) {
    const WriteStreamItem items[] = {{21, S_OK}, {22, OPC_E_BADRIGHTS}, {23, static_cast<HRESULT>(0x80040021u)}};
    GlobalBlock block = EncodeWriteCompleteStream(0xBEEF, 99, items);
    ASSERT_TRUE(block);
    const StreamReader reader = StreamReader::FromBlock(block.Get());
    EXPECT_EQ(reader.size(), 16u + 3 * 8);
    const auto s = reader.WriteComplete();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(s->clientGroup, 0xBEEFu);
    EXPECT_EQ(s->transactionId, 99u);
    EXPECT_EQ(s->status, 0u);
    using Result = std::pair<std::uint32_t, std::uint32_t>;
    // Results are compared as raw unsigned bits, since a failing HRESULT is negative as a signed
    // number.
    EXPECT_EQ(s->writeResults, (std::vector<Result>{{21, 0}, {22, 0xC0040006u}, {23, 0x80040021u}}));
}

}  // namespace
}  // namespace qy::opc::test
