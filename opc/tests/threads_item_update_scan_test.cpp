// What the update scan sends for an advised item of the item probe as its deliveries change: a change of
// quality alone is a change, a failed delivery brings no value, and a delivery that changes nothing is not
// sent again.
#include <gtest/gtest.h>

#include <optional>

#include "opc/tests/item_probe_fixture.h"
#include "tests/opcclient/yarrock_group_fixture.h"

namespace qy::opc::test {
namespace {

constexpr OPCHANDLE kCountClient = 11;
constexpr OPCHANDLE kMarkerClient = 12;
constexpr DWORD kStopped = 32768;

using ItemUpdateScan = ItemProbeTest;

struct Sent {
    WORD quality;
    double value;
};

// Each step sets what the next delivery of "Count" completes with and carries, then has every advise
// deliver once. "Small", advised after "Count" and so delivered after it, takes a new value in every
// step: the scan that reports it has seen the step's delivery of "Count" too, so what the sink got for
// "Count" between two such reports is what that step made the scan send.
TEST_F(ItemUpdateScan, QualityAloneIsAChangeAndAnUnchangedDeliveryIsNotSentAgain) {
    struct Step {
        const char* what;
        DWORD status;
        LONG cell;
        std::optional<Sent> sent;
    } const steps[] = {
        {"a good value", 0, 5, Sent{OPC_QUALITY_GOOD, 5}},
        {"the quality alone turns bad", kProbeFailStatus, 5, Sent{OPC_QUALITY_BAD, 5}},
        {"a failed delivery brings no value", kProbeFailStatus, 6, std::nullopt},
        {"good again with a new value", 0, 6, Sent{OPC_QUALITY_GOOD, 6}},
        {"the same value and quality again", 0, 6, std::nullopt},
        {"out of service alone", kStopped, 6, Sent{OPC_QUALITY_OUT_OF_SERVICE, 6}},
        {"good again with the value it kept", 0, 6, Sent{OPC_QUALITY_GOOD, 6}},
    };
    ASSERT_NE(AddOne(u"Dev\\Count", TRUE, kCountClient), 0u);
    ASSERT_NE(AddOne(u"Dev\\Small", TRUE, kMarkerClient), 0u);
    deliver_();  // after the advises' first deliveries: the values at DAdvise are their values
    auto data = As<IDataObject>(group_.Get(), IID_IDataObject);
    auto sink = RecordingSink::Make();
    FORMATETC format = Format(OpcStreamFormats().data);
    DWORD connection = 0;
    ASSERT_EQ(data->DAdvise(&format, 0, sink.Get(), &connection), S_OK);
    ASSERT_TRUE(sink->WaitForCalls(1)) << "the values at DAdvise";

    // The marker is a VT_I1: its byte is the first of the value's data.
    auto markerAt = [](const std::vector<Call>& calls, std::uint64_t marker) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            for (const DecodedItem& item : calls[i].stream.items) {
                if (item.clientHandle == kMarkerClient && item.vt == VT_I1 && (item.data & 0xFF) == marker) return i;
            }
        }
        return std::nullopt;
    };
    std::size_t from = 1;  // the first call after the previous step's
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        const Step& step = steps[s];
        SCOPED_TRACE(step.what);
        const std::uint64_t marker = s + 1;
        setStatus_("Count", step.status);
        setCell_("Count", step.cell);
        setCell_("Small", static_cast<long long>(marker));
        deliver_();
        ASSERT_TRUE(sink->WaitFor([&](const auto& calls) { return markerAt(calls, marker).has_value(); }))
            << Describe(sink->Calls());
        const std::vector<Call> calls = sink->Calls();
        const std::size_t to = *markerAt(calls, marker);
        std::vector<Sent> sent;
        for (std::size_t i = from; i <= to; ++i) {
            EXPECT_EQ(calls[i].stream.transactionId, 0u);
            for (const DecodedItem& item : calls[i].stream.items) {
                if (item.clientHandle != kCountClient) continue;
                EXPECT_EQ(item.vt, VT_I4);
                sent.push_back({item.quality, Number(item)});
            }
        }
        if (step.sent) {
            ASSERT_EQ(sent.size(), 1u) << Describe(calls);
            EXPECT_EQ(sent[0].quality, step.sent->quality);
            EXPECT_EQ(sent[0].value, step.sent->value);
        } else {
            EXPECT_TRUE(sent.empty()) << Describe(calls);
        }
        from = to + 1;
    }
    EXPECT_EQ(sink->Malformed(), 0);
}

}  // namespace
}  // namespace qy::opc::test
