#pragma once
// The OPC server bound to the simulation device server with two writable items, a client session through
// the class object, and an advise sink that records every stream it is sent. For the tests of data-change
// advises and asynchronous I/O.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "framework/api/vexa_api.h"
#include "opc/datachange/stream_formats.h"
#include "tests/opcclient/advise_sink.h"
#include "tests/opcclient/stream_decoder.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/moxl/tests/temp_dir.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"
#include "tests/opcclient/opc_client.h"
#include "tests/opcclient/simulation_server.h"

namespace qy::opc::test {

using opcclient::kSimulationServer;
inline constexpr OPCHANDLE kSetpointClient = 101;  // "Sim1\Setpoint", FLOAT32 memory, VT_R4
inline constexpr OPCHANDLE kCounterClient = 102;   // "Sim1\Counter", INT32 memory, VT_I4
inline constexpr auto kDeadline = std::chrono::seconds(10);

using opcclient::SimulationBuild;

// One OnDataChange as the sink saw it.
struct Call {
    CLIPFORMAT format = 0;
    DecodedStream stream;
};

// Records every call; `hook` (set before the sink is advised) runs inside OnDataChange, on the calling
// thread, after the call is recorded.
class RecordingSink : public ComObject<AdviseSinkAnswers> {
public:
    static ComPtr<RecordingSink> Make() { return ComPtr<RecordingSink>::Adopt(new RecordingSink); }

    void OnDataChange(FORMATETC* format, STGMEDIUM* medium) override {
        Call call;
        call.format = format ? format->cfFormat : 0;
        const StreamReader reader = StreamReader::FromBlock(medium ? medium->hGlobal : nullptr);
        const auto decoded =
            call.format == OpcStreamFormats().writeComplete ? reader.WriteComplete()
                                                            : reader.Data(call.format == OpcStreamFormats().dataWithTime);
        if (decoded) call.stream = *decoded;
        {
            std::lock_guard guard(lock_);
            if (!decoded || (medium && medium->tymed != TYMED_HGLOBAL)) ++malformed_;
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
        if (hook) hook();
    }

    // True once pred(calls) holds, waiting at most the deadline.
    bool WaitFor(const std::function<bool(const std::vector<Call>&)>& pred) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kDeadline, [&] { return pred(calls_); });
    }
    bool WaitForCalls(std::size_t count) {
        return WaitFor([&](const std::vector<Call>& calls) { return calls.size() >= count; });
    }
    std::vector<Call> Calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    int Malformed() {
        std::lock_guard guard(lock_);
        return malformed_;
    }

    std::function<void()> hook;

private:
    RecordingSink() = default;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    int malformed_ = 0;
};

// The calls as text, for a failure message.
inline std::string Describe(const std::vector<Call>& calls) {
    std::string out;
    for (const Call& c : calls) {
        out += "\n  format " + std::to_string(c.format) + " transaction " + std::to_string(c.stream.transactionId) + ":";
        for (const DecodedItem& item : c.stream.items) {
            out += " [" + std::to_string(item.clientHandle) + " q" + std::to_string(item.quality) + " vt" +
                   std::to_string(item.vt) + " " + std::to_string(Number(item)) + "]";
        }
    }
    return out;
}

// The last value each client handle was sent in the data calls so far.
inline std::map<std::uint32_t, double> LatestValues(const std::vector<Call>& calls) {
    std::map<std::uint32_t, double> latest;
    for (const Call& c : calls) {
        for (const DecodedItem& item : c.stream.items) latest[item.clientHandle] = Number(item);
    }
    return latest;
}

inline FORMATETC Format(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

using opcclient::RegisterLibrary;

// A group of the server, with the interfaces the tests use.
struct TestGroup {
    OPCHANDLE serverHandle = 0;
    ComPtr<IOPCGroupStateMgt> state;
    ComPtr<IOPCItemMgt> items;
    ComPtr<IOPCSyncIO> sync;
    ComPtr<IOPCAsyncIO> async;
    ComPtr<IDataObject> data;
    std::vector<OPCHANDLE> itemHandles;  // in the order the items were added
};

class SimulationServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseInMemoryRegistry();
        RegisterLibrary("libqymoxl.so");
        RegisterLibrary(QY_YARROCK_PATH);
        if (HasFatalFailure()) return;
        const std::string database = moxl::CreateActiveDatabase(dir_.File("advise.db"));
        const opcclient::SimulationDevice devices[] = {{"Sim1", "T1"}};
        const opcclient::SimulationItem rows[] = {{"Sim1", "Setpoint", "FLOAT32:1", "VT_R4", 3},
                                                  {"Sim1", "Counter", "INT32:3", "VT_I4", 3}};
        opcclient::WriteSimulationRows(database, devices, rows);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(session_.Start({}, SimulationBuild()));
        server_ = opcclient::CreateServer(SimulationBuild().clsid);
        ASSERT_TRUE(server_);
    }
    void TearDown() override {
        server_.Reset();
        session_.Finish();
    }

    // A group with the two items (client handles kSetpointClient, kCounterClient), both active.
    TestGroup AddGroup(const char16_t* name, BOOL active, DWORD rateMs, OPCHANDLE clientGroup) {
        TestGroup g;
        DWORD revised = 0;
        EXPECT_EQ(server_->AddGroup(name, active, rateMs, clientGroup, nullptr, nullptr, 0, &g.serverHandle, &revised,
                                    IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(g.state.Receive())),
                  S_OK);
        if (!g.state) return g;
        EXPECT_EQ(g.state.QueryInterface(IID_IOPCItemMgt, g.items), S_OK);
        EXPECT_EQ(g.state.QueryInterface(IID_IOPCSyncIO, g.sync), S_OK);
        EXPECT_EQ(g.state.QueryInterface(IID_IOPCAsyncIO, g.async), S_OK);
        EXPECT_EQ(g.state.QueryInterface(IID_IDataObject, g.data), S_OK);
        OPCITEMDEF defs[] = {
            {nullptr, const_cast<LPWSTR>(u"Sim1\\Setpoint"), TRUE, kSetpointClient, 0, nullptr, VT_EMPTY, 0},
            {nullptr, const_cast<LPWSTR>(u"Sim1\\Counter"), TRUE, kCounterClient, 0, nullptr, VT_EMPTY, 0},
        };
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        EXPECT_EQ(g.items->AddItems(2, defs, &results, &errors), S_OK);
        if (results) {
            for (int i = 0; i < 2; ++i) g.itemHandles.push_back(results[i].hServer);
        }
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        return g;
    }

    // A synchronous write of one value to one item; the device server has it when this returns. Made
    // from a thread of its own: the device server keeps a per-thread record of each calling thread, and
    // one left on the main thread outlives the library's unloading (the leak checker trips over it).
    static void WriteValue(TestGroup& g, OPCHANDLE item, VARTYPE vt, double value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = value;
        ASSERT_EQ(VariantChangeType(&v, &v, 0, vt), S_OK);
        HRESULT result = E_FAIL;
        std::thread([&] {
            HRESULT* errors = nullptr;
            result = g.sync->Write(1, &item, &v, &errors);
            CoTaskMemFree(errors);
        }).join();
        EXPECT_EQ(result, S_OK);
    }

    static DWORD Advise(TestGroup& g, CLIPFORMAT format, RecordingSink& sink) {
        FORMATETC f = Format(format);
        DWORD connection = 0;
        EXPECT_EQ(g.data->DAdvise(&f, 0, &sink, &connection), S_OK);
        EXPECT_NE(connection, 0u);
        return connection;
    }
    static DWORD Advise(TestGroup& g, CLIPFORMAT format, const ComPtr<RecordingSink>& sink) {
        return Advise(g, format, *sink.Get());
    }

    moxl::testing::TempDir dir_;
    opcclient::ClientSession session_;
    ComPtr<IOPCServer> server_;
};

}  // namespace qy::opc::test
