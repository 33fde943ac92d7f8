#pragma once
// What the OPC benchmarks share: the OPC server bound to the simulation device server through the tests'
// client session, with the given items on one device "Sim1", and a sink that only counts what it is sent.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/opcclient/yarrock_group_fixture.h"

namespace qy::opc::bench {

using namespace qy::opc::test;

// Counts the streams it is sent and their items (from each stream's header), and nothing else.
class CountingSink : public ComObject<AdviseSinkAnswers> {
public:
    void OnDataChange(FORMATETC*, STGMEDIUM* medium) override {
        std::uint32_t count = 0;
        if (const auto* base = static_cast<const unsigned char*>(GlobalLock(medium->hGlobal))) {
            std::memcpy(&count, base + 4, sizeof count);
            GlobalUnlock(medium->hGlobal);
        }
        {
            std::lock_guard guard(lock_);
            items_ += count;
            ++streams_;
        }
        changed_.notify_all();
    }

    std::uint64_t Items() {
        std::lock_guard guard(lock_);
        return items_;
    }
    std::uint64_t Streams() {
        std::lock_guard guard(lock_);
        return streams_;
    }
    bool WaitForItems(std::uint64_t items) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kDeadline, [&] { return items_ >= items; });
    }
    bool WaitForStreams(std::uint64_t streams) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kDeadline, [&] { return streams_ >= streams; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t items_ = 0;
    std::uint64_t streams_ = 0;
};

// The simulation device server registered, a database with device "Sim1" and one item per tag (each at
// `address`, of `type`), and the OPC server started on it. Skips the benchmark when the server does not
// start (Started() false).
class SimulationSession {
public:
    SimulationSession(benchmark::State& state, const std::vector<std::string>& tags, const char* address,
                      const char* type) {
        UseInMemoryRegistry();
        RegisterLibrary("libqymoxl.so");
        RegisterLibrary(QY_YARROCK_PATH);
        const std::string database = moxl::CreateActiveDatabase(dir_.File("bench.db"));
        const opcclient::SimulationDevice devices[] = {{"Sim1", "T1"}};
        std::vector<opcclient::SimulationItem> rows;
        for (const std::string& tag : tags) rows.push_back({"Sim1", tag.c_str(), address, type, 3});
        opcclient::WriteSimulationRows(database, devices, rows);
        started_ = session_.Start({}, SimulationBuild());
        if (!started_) state.SkipWithError("the server did not start");
    }
    ~SimulationSession() {
        if (started_) session_.Finish();
    }
    SimulationSession(const SimulationSession&) = delete;
    SimulationSession& operator=(const SimulationSession&) = delete;

    bool Started() const { return started_; }

private:
    moxl::testing::TempDir dir_;
    opcclient::ClientSession session_;
    bool started_ = false;
};

// A group of `server` with one item per tag of "Sim1" (client handles 1, 2, ... in tag order) and its data
// interfaces; `itemHandles` is empty when the group or an item could not be made.
struct BenchGroup {
    OPCHANDLE handle = 0;
    ComPtr<IOPCItemMgt> items;
    ComPtr<IDataObject> data;
    ComPtr<IOPCAsyncIO> async;
    std::vector<OPCHANDLE> itemHandles;
};

inline BenchGroup AddBenchGroup(IOPCServer& server, BOOL active, DWORD rateMs, const std::vector<std::string>& tags) {
    BenchGroup group;
    DWORD revised = 0;
    server.AddGroup(u"bench", active, rateMs, 1, nullptr, nullptr, 0, &group.handle, &revised, IID_IOPCItemMgt,
                    reinterpret_cast<IUnknown**>(group.items.Receive()));
    if (!group.items) return group;
    group.items.QueryInterface(IID_IDataObject, group.data);
    group.items.QueryInterface(IID_IOPCAsyncIO, group.async);
    std::vector<std::u16string> ids;
    for (const std::string& tag : tags) ids.push_back(u"Sim1\\" + std::u16string(tag.begin(), tag.end()));
    std::vector<OPCITEMDEF> defs;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        defs.push_back({nullptr, ids[i].data(), TRUE, static_cast<OPCHANDLE>(i + 1), 0, nullptr, VT_EMPTY, 0});
    }
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    const auto count = static_cast<DWORD>(defs.size());
    if (group.items->AddItems(count, defs.data(), &results, &errors) == S_OK) {
        for (DWORD i = 0; i < count; ++i) group.itemHandles.push_back(results[i].hServer);
    }
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
    return group;
}

}  // namespace qy::opc::bench
