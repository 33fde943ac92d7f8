// Asynchronous reads, writes and refreshes of groups bound to the simulation device server: their
// transaction ids come back in the stream headers, and Cancel only takes a queued transaction of the
// calling group.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "tests/opcclient/yarrock_group_fixture.h"
#include "platform/win32/sync.h"

namespace qy::opc::test {
namespace {

constexpr DWORD kRateMs = 20;

class AsyncIO : public SimulationServerTest {
protected:
    static bool HasTransaction(const std::vector<Call>& calls, DWORD transaction) {
        return std::any_of(calls.begin(), calls.end(),
                           [&](const Call& c) { return c.stream.transactionId == transaction; });
    }
    // The pointer leads into the caller's vector, so keep a local copy of the sink's calls while
    // using it. Null when no call carries the id.
    static const Call* Find(const std::vector<Call>& calls, DWORD transaction) {
        for (const Call& c : calls) {
            if (c.stream.transactionId == transaction) return &c;
        }
        return nullptr;
    }
    // Requests one item and expects it to be accepted; the value comes later, at the connection's
    // sink. The id must not be 0, which is what a refused request leaves in the output.
    static DWORD Read(TestGroup& g, DWORD connection, OPCDATASOURCE source, OPCHANDLE item) {
        DWORD transaction = 0;
        HRESULT* errors = nullptr;
        EXPECT_EQ(g.async->Read(connection, source, 1, &item, &transaction, &errors), S_OK);
        CoTaskMemFree(errors);
        EXPECT_NE(transaction, 0u);
        return transaction;
    }
};

TEST_F(AsyncIO, ReadWriteAndRefreshAnswerWithTheirTransactionIds) {
    // Active, because Refresh fails on an inactive group. The scan may then send calls of its own
    // to the data sink, so answers are looked up by id and not by position.
    TestGroup g = AddGroup(u"async", TRUE, kRateMs, 0x31);
    ASSERT_EQ(g.itemHandles.size(), 2u);
    auto data = RecordingSink::Make();
    auto writes = RecordingSink::Make();
    const DWORD dataConnection = Advise(g, OpcStreamFormats().dataWithTime, data);
    const DWORD writeConnection = Advise(g, OpcStreamFormats().writeComplete, writes);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 9;
    DWORD written = 0;
    HRESULT* errors = nullptr;
    ASSERT_EQ(g.async->Write(writeConnection, 1, &g.itemHandles[1], &value, &written, &errors), S_OK);
    ASSERT_NE(errors, nullptr);
    // S_OK here only means that the item was accepted; the outcome of the write arrives in the
    // write-complete call.
    EXPECT_EQ(errors[0], S_OK);
    CoTaskMemFree(errors);
    // The device read below expects 9, so it is sent only after the write has completed.
    ASSERT_TRUE(writes->WaitFor([&](const auto& calls) { return HasTransaction(calls, written); }));
    {
        const auto calls = writes->Calls();
        const DecodedStream& s = Find(calls, written)->stream;
        EXPECT_EQ(s.clientGroup, 0x31u);
        ASSERT_EQ(s.writeResults.size(), 1u);
        EXPECT_EQ(s.writeResults[0], (std::pair<std::uint32_t, std::uint32_t>{kCounterClient, 0u}));
    }

    const DWORD read = Read(g, dataConnection, OPC_DS_DEVICE, g.itemHandles[1]);
    DWORD refreshed = 0;
    ASSERT_EQ(g.async->Refresh(dataConnection, OPC_DS_CACHE, &refreshed), S_OK);
    EXPECT_EQ(std::set<DWORD>({written, read, refreshed}).size(), 3u) << "every request has an id of its own";
    // Waiting for the refresh alone is enough: the read was accepted before it, so its answer must
    // already be among the calls.
    ASSERT_TRUE(data->WaitFor([&](const auto& calls) { return HasTransaction(calls, refreshed); }));
    const auto calls = data->Calls();
    const Call* readCall = Find(calls, read);
    ASSERT_NE(readCall, nullptr) << "answered in the order accepted";
    ASSERT_EQ(readCall->stream.count, 1u);
    EXPECT_EQ(readCall->stream.items[0].clientHandle, kCounterClient);
    EXPECT_EQ(Number(readCall->stream.items[0]), 9);
    EXPECT_EQ(readCall->stream.items[0].quality, OPC_QUALITY_GOOD);
    const Call* refreshCall = Find(calls, refreshed);
    EXPECT_EQ(refreshCall->stream.count, 2u) << "every active item";
    EXPECT_EQ(data->Malformed(), 0);
    EXPECT_EQ(writes->Malformed(), 0);
}

TEST_F(AsyncIO, RequestsThatAreRefused) {
    // The inactive group serves two checks: Refresh has to fail, and no data-change call can reach
    // the sink ahead of the answer examined at the end.
    TestGroup g = AddGroup(u"refused", FALSE, kRateMs, 0x32);
    ASSERT_EQ(g.itemHandles.size(), 2u);
    auto sink = RecordingSink::Make();
    const DWORD dataConnection = Advise(g, OpcStreamFormats().data, sink);
    const DWORD writeConnection = Advise(g, OpcStreamFormats().writeComplete, sink);
    DWORD transaction = 77;
    HRESULT* errors = nullptr;
    VARIANT value;
    VariantInit(&value);
    // A connection serves only the kind of request its format was advised for, so a read on the
    // write-complete one is refused as if there were no connection. The 77 put in beforehand shows
    // that the id is reset to 0.
    EXPECT_EQ(g.async->Read(writeConnection, OPC_DS_CACHE, 1, &g.itemHandles[0], &transaction, &errors),
              OLE_E_NOCONNECTION);
    EXPECT_EQ(transaction, 0u);
    EXPECT_EQ(g.async->Write(dataConnection, 1, &g.itemHandles[0], &value, &transaction, &errors),
              OLE_E_NOCONNECTION);
    EXPECT_EQ(g.async->Read(dataConnection, static_cast<OPCDATASOURCE>(3), 1, &g.itemHandles[0], &transaction,
                            &errors),
              E_INVALIDARG);
    EXPECT_EQ(g.async->Refresh(dataConnection, OPC_DS_CACHE, &transaction), E_FAIL) << "inactive group";
    EXPECT_EQ(errors, nullptr);

    // A handle not in the group: no transaction, and the errors say which.
    OPCHANDLE handles[] = {g.itemHandles[0], 0xFFFFFFF0u};
    transaction = 77;
    // One bad handle stops the whole request, so the good item is not read either, although its
    // own error is S_OK. S_FALSE still hands out an error array, which the caller frees.
    ASSERT_EQ(g.async->Read(dataConnection, OPC_DS_CACHE, 2, handles, &transaction, &errors), S_FALSE);
    EXPECT_EQ(transaction, 0u);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(errors[1], OPC_E_INVALIDHANDLE);
    CoTaskMemFree(errors);
    // The next request is answered first: nothing was sent for the refused one.
    const DWORD next = Read(g, dataConnection, OPC_DS_CACHE, g.itemHandles[0]);
    ASSERT_TRUE(sink->WaitForCalls(1));
    EXPECT_EQ(sink->Calls()[0].stream.transactionId, next);
}

TEST_F(AsyncIO, CancelTakesOnlyAQueuedTransactionOfItsOwnGroup) {
    // Both groups are inactive so that no data-change call can enter the hook in place of the
    // first read's answer.
    TestGroup mine = AddGroup(u"mine", FALSE, kRateMs, 1);
    TestGroup other = AddGroup(u"other", FALSE, kRateMs, 2);
    ASSERT_EQ(mine.itemHandles.size(), 2u);
    auto sink = RecordingSink::Make();
    // The first delivery holds the asynchronous-I/O thread until the test lets it go, so that the
    // requests behind it stay queued.
    struct Gate {  // shared with the hook, which may still be returning when the test ends
        Event entered{Event::Kind::ManualReset};
        Event release{Event::Kind::ManualReset};
    };
    auto gate = std::make_shared<Gate>();
    sink->hook = [gate] {
        // Only the first delivery stops here; later ones find the event set and pass. The time
        // limit keeps a failed test from blocking the worker forever.
        if (gate->entered.IsSet()) return;
        gate->entered.Set();
        gate->release.Wait(10'000);
    };
    Event& entered = gate->entered;
    Event& release = gate->release;
    const DWORD connection = Advise(mine, OpcStreamFormats().data, sink);
    const DWORD first = Read(mine, connection, OPC_DS_CACHE, mine.itemHandles[0]);
    // Once the hook is entered, the first transaction is running and no longer queued; without
    // this wait, cancelling it could succeed.
    ASSERT_TRUE(entered.Wait(10'000));
    const DWORD queued = Read(mine, connection, OPC_DS_CACHE, mine.itemHandles[0]);

    // This refusal must leave the transaction queued, since its own group still has to cancel it
    // below.
    EXPECT_EQ(other.async->Cancel(queued), E_FAIL) << "another group's transaction";
    EXPECT_EQ(mine.async->Cancel(first), E_FAIL) << "already running";
    EXPECT_EQ(mine.async->Cancel(queued), S_OK);
    EXPECT_EQ(mine.async->Cancel(queued), E_FAIL) << "no longer queued";
    // Accepted after the cancelled one and answered in order, so its arrival proves that the
    // cancelled one would have been answered by then.
    const DWORD last = Read(mine, connection, OPC_DS_CACHE, mine.itemHandles[0]);
    release.Set();

    ASSERT_TRUE(sink->WaitFor([&](const auto& calls) { return HasTransaction(calls, last); }));
    std::vector<DWORD> answered;
    for (const Call& c : sink->Calls()) answered.push_back(c.stream.transactionId);
    EXPECT_EQ(answered, (std::vector<DWORD>{first, last})) << "the cancelled one never answers";
}

}  // namespace
}  // namespace qy::opc::test
