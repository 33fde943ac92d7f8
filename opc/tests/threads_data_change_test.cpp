// Data-change advises of a group bound to the simulation device server: the values at DAdvise, then one
// call per format for each scan that found a change, and sinks that call back into the server.
#include <gtest/gtest.h>

#include "tests/opcclient/yarrock_group_fixture.h"
#include "platform/win32/sync.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace qy::opc::test {
namespace {

constexpr DWORD kRateMs = 20;
constexpr OPCHANDLE kClientGroup = 0x6A;

class DataChange : public SimulationServerTest {};

// Writes the counter through an asynchronous write and waits for its write-complete call: the device
// server has the value then.
void WriteCounter(TestGroup& g, DWORD connection, RecordingSink& results, LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    DWORD transaction = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(g.async->Write(connection, 1, &g.itemHandles[1], &v, &transaction, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(results.WaitFor([&](const auto& calls) {
        return !calls.empty() && calls.back().stream.transactionId == transaction &&
               calls.back().stream.writeResults.size() == 1 && calls.back().stream.writeResults[0].second == 0;
    }));
}

bool HasCounter(const Call& call, double value) {
    for (const DecodedItem& item : call.stream.items) {
        if (item.clientHandle == kCounterClient && Number(item) == value) return true;
    }
    return false;
}

TEST_F(DataChange, QueryGetDataAndDAdviseRefuseOtherFormats) {
    TestGroup g = AddGroup(u"formats", TRUE, kRateMs, kClientGroup);
    ASSERT_TRUE(g.data);
    FORMATETC data = Format(OpcStreamFormats().data);
    EXPECT_EQ(g.data->QueryGetData(&data), S_OK);
    data.lindex = 0;
    EXPECT_EQ(g.data->QueryGetData(&data), DV_E_LINDEX);
    FORMATETC other = Format(static_cast<CLIPFORMAT>(RegisterClipboardFormat("Some Other Format")));
    EXPECT_EQ(g.data->QueryGetData(&other), DV_E_FORMATETC);
    EXPECT_EQ(g.data->QueryGetData(nullptr), DV_E_FORMATETC);
    auto sink = RecordingSink::Make();
    DWORD connection = 7;
    EXPECT_EQ(g.data->DAdvise(&other, 0, sink.Get(), &connection), DV_E_FORMATETC);
    EXPECT_EQ(connection, 0u);
    connection = Advise(g, OpcStreamFormats().writeComplete, sink);
    EXPECT_EQ(g.data->DUnadvise(connection), S_OK);
    EXPECT_EQ(g.data->DUnadvise(connection), E_FAIL);
    EXPECT_TRUE(sink->Calls().empty()) << "a write-complete advise has nothing to send at once";
}

// Both data formats at once: each sink gets the current values at DAdvise (transaction 0), then one call
// per scan that found a change, holding only what changed, and nothing while nothing changes.
TEST_F(DataChange, EachFormatGetsTheValuesAtOnceThenOnlyChanges) {
    TestGroup g = AddGroup(u"changes", TRUE, kRateMs, kClientGroup);
    ASSERT_EQ(g.itemHandles.size(), 2u);
    auto writes = RecordingSink::Make();
    const DWORD writeConnection = Advise(g, OpcStreamFormats().writeComplete, writes);

    auto plain = RecordingSink::Make();
    auto timed = RecordingSink::Make();
    const CLIPFORMAT formats[] = {OpcStreamFormats().data, OpcStreamFormats().dataWithTime};
    RecordingSink* sinks[] = {plain.Get(), timed.Get()};
    for (int i = 0; i < 2; ++i) {
        Advise(g, formats[i], *sinks[i]);
        ASSERT_TRUE(sinks[i]->WaitForCalls(1));
        const auto calls = sinks[i]->Calls();
        EXPECT_EQ(calls[0].format, formats[i]);
        EXPECT_EQ(calls[0].stream.transactionId, 0u);
        EXPECT_EQ(calls[0].stream.clientGroup, kClientGroup);
        EXPECT_EQ(calls[0].stream.count, 2u);
    }
    // Written after both advises: a refresh counts as reported to the client, so a change that came
    // before the second advise could reach only the first sink.
    WriteCounter(g, writeConnection, *writes.Get(), 5);
    for (RecordingSink* sink : sinks) {
        ASSERT_TRUE(sink->WaitFor([](const auto& calls) {
            const auto latest = LatestValues(calls);
            return latest.count(kCounterClient) && latest.at(kCounterClient) == 5 && latest.count(kSetpointClient);
        })) << Describe(sink->Calls());
    }
    const std::size_t before[] = {plain->Calls().size(), timed->Calls().size()};

    // Two changes of one item, each taking at least one device advise period and so several scans.
    for (LONG value : {6, 7}) {
        WriteCounter(g, writeConnection, *writes.Get(), value);
        for (RecordingSink* sink : sinks) {
            ASSERT_TRUE(sink->WaitFor([&](const auto& calls) { return HasCounter(calls.back(), value); }));
        }
    }
    for (int i = 0; i < 2; ++i) {
        const auto calls = sinks[i]->Calls();
        ASSERT_EQ(calls.size(), before[i] + 2) << "one call per change, none for the scans in between";
        for (std::size_t k = before[i]; k < calls.size(); ++k) {
            const DecodedStream& s = calls[k].stream;
            EXPECT_EQ(s.transactionId, 0u);
            ASSERT_EQ(s.count, 1u);
            EXPECT_EQ(s.items[0].clientHandle, kCounterClient);
            EXPECT_EQ(s.items[0].quality, OPC_QUALITY_GOOD);
            EXPECT_EQ(s.items[0].vt, VT_I4);
            if (formats[i] == OpcStreamFormats().dataWithTime) {
                EXPECT_NE(s.items[0].time, 0u);
            }
        }
        EXPECT_EQ(sinks[i]->Malformed(), 0);
    }
}

// A value that does not fit the requested type is never sent as good, by the scan or by a read.
TEST_F(DataChange, AFailedConversionIsNotSentAsGood) {
    TestGroup g = AddGroup(u"conversion", TRUE, kRateMs, kClientGroup);
    ASSERT_EQ(g.itemHandles.size(), 2u);
    VARTYPE byte = VT_UI1;
    HRESULT* errors = nullptr;
    ASSERT_EQ(g.items->SetDatatypes(1, &g.itemHandles[1], &byte, &errors), S_OK);
    CoTaskMemFree(errors);
    auto sink = RecordingSink::Make();
    auto writes = RecordingSink::Make();
    const DWORD connection = Advise(g, OpcStreamFormats().dataWithTime, sink);
    auto counterQuality = [](const Call& call) -> int {
        for (const DecodedItem& item : call.stream.items) {
            if (item.clientHandle == kCounterClient) return item.quality;
        }
        return -1;
    };
    // First the good report of the value the counter starts with, then the one of 300.
    ASSERT_TRUE(sink->WaitFor([&](const auto& calls) { return counterQuality(calls.back()) == OPC_QUALITY_GOOD; }))
        << Describe(sink->Calls());
    const std::size_t before = sink->Calls().size();
    WriteCounter(g, Advise(g, OpcStreamFormats().writeComplete, writes), *writes.Get(), 300);
    ASSERT_TRUE(sink->WaitFor([&](const auto& calls) {
        return calls.size() > before && counterQuality(calls.back()) >= 0;
    })) << Describe(sink->Calls());
    EXPECT_EQ(counterQuality(sink->Calls().back()), OPC_QUALITY_BAD);
    DWORD transaction = 0;
    ASSERT_EQ(g.async->Read(connection, OPC_DS_DEVICE, 1, &g.itemHandles[1], &transaction, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(sink->WaitFor([&](const auto& calls) { return calls.back().stream.transactionId == transaction; }));
    EXPECT_EQ(counterQuality(sink->Calls().back()), OPC_QUALITY_BAD);
}

TEST_F(DataChange, AnInactiveGroupSendsNothingAtDAdvise) {
    TestGroup g = AddGroup(u"inactive", FALSE, kRateMs, kClientGroup);
    auto sink = RecordingSink::Make();
    const DWORD connection = Advise(g, OpcStreamFormats().data, sink);
    // The first call is the answer to this read: nothing came at DAdvise.
    DWORD transaction = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(g.async->Read(connection, OPC_DS_DEVICE, 1, &g.itemHandles[1], &transaction, &errors), S_OK);
    CoTaskMemFree(errors);
    ASSERT_TRUE(sink->WaitForCalls(1));
    EXPECT_EQ(sink->Calls()[0].stream.transactionId, transaction);
}

// A value turning into NaN, and back, is a change like any other.
TEST_F(DataChange, NaNToAndFromAValueIsSent) {
    TestGroup g = AddGroup(u"nan", TRUE, kRateMs, kClientGroup);
    ASSERT_EQ(g.itemHandles.size(), 2u);
    auto sink = RecordingSink::Make();
    Advise(g, OpcStreamFormats().data, sink);
    auto setpoint = [](const Call& call) -> std::optional<double> {
        for (const DecodedItem& item : call.stream.items) {
            if (item.clientHandle == kSetpointClient) return Number(item);
        }
        return std::nullopt;
    };
    for (double value : {1.5, std::nan(""), 2.5}) {
        WriteValue(g, g.itemHandles[0], VT_R4, value);
        ASSERT_TRUE(sink->WaitFor([&](const auto& calls) {
            const auto sent = setpoint(calls.back());
            return sent && (std::isnan(value) ? std::isnan(*sent) : *sent == value);
        })) << value << Describe(sink->Calls());
    }
}

// A sink that calls back into the server from inside OnDataChange, on the scan thread.
struct Reentry {
    const char* name;
    bool removeGroup;  // else DUnadvise
};

class DataChangeReentry : public SimulationServerTest, public ::testing::WithParamInterface<Reentry> {};

TEST_P(DataChangeReentry, SinkCallsBackIntoTheServerWithoutDeadlock) {
    TestGroup g = AddGroup(u"reentry", FALSE, kRateMs, kClientGroup);
    auto sink = RecordingSink::Make();
    // Shared with the hook, which may still be returning on the scan thread when the test ends.
    struct Outcome {
        Event done{Event::Kind::ManualReset};
        std::atomic<HRESULT> result{S_FALSE};  // not an answer either call gives
        std::atomic<DWORD> connection{0};
    };
    auto outcome = std::make_shared<Outcome>();
    IOPCServer* server = server_.Get();
    IDataObject* data = g.data.Get();
    const OPCHANDLE group = g.serverHandle;
    const bool removeGroup = GetParam().removeGroup;
    sink->hook = [outcome, server, data, group, removeGroup] {
        if (outcome->done.IsSet()) return;
        outcome->result = removeGroup ? server->RemoveGroup(group, FALSE) : data->DUnadvise(outcome->connection);
        outcome->done.Set();
    };
    const DWORD connection = Advise(g, OpcStreamFormats().data, sink);
    outcome->connection = connection;
    DWORD revised = 0;
    BOOL active = TRUE;
    ASSERT_EQ(g.state->SetState(nullptr, &revised, &active, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_TRUE(outcome->done.Wait(10'000)) << "the call from inside the sink did not return";
    EXPECT_EQ(outcome->result.load(), S_OK);
    if (!GetParam().removeGroup) {
        // The connection has gone: an asynchronous read on it is refused.
        DWORD transaction = 0;
        HRESULT* errors = nullptr;
        EXPECT_EQ(g.async->Read(connection, OPC_DS_CACHE, 1, &g.itemHandles[0], &transaction, &errors),
                  OLE_E_NOCONNECTION);
        EXPECT_EQ(errors, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, DataChangeReentry,
                         ::testing::Values(Reentry{"DUnadvise", false}, Reentry{"RemoveGroup", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::opc::test
