// Data-change updates that the OPC server delivers to one advise sink: 1,000 simulation items that change
// on every device cycle, in one active group at update rate 0 (the fastest: the update scan visits the
// group on every pass). Reported: item updates delivered per second, and the process's CPU time per
// delivered update (the server, the device server and its worker all run in this process).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "opc/tests/yarrock_group_fixture.h"

namespace {

using namespace qy;
using namespace qy::opc;
using namespace qy::opc::test;

constexpr int kItems = 1000;

// Counts the items of each data stream from its header, and nothing else.
class CountingSink : public ComObject<IAdviseSink> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IAdviseSink) return E_NOINTERFACE;
        *object = static_cast<IAdviseSink*>(this);
        AddRef();
        return S_OK;
    }
    void OnDataChange(FORMATETC*, STGMEDIUM* medium) override {
        std::uint32_t count = 0;
        if (const auto* base = static_cast<const unsigned char*>(GlobalLock(medium->hGlobal))) {
            std::memcpy(&count, base + 4, sizeof count);
            GlobalUnlock(medium->hGlobal);
        }
        {
            std::lock_guard guard(lock_);
            items_ += count;
        }
        changed_.notify_all();
    }
    void OnViewChange(DWORD, LONG) override {}
    void OnRename(IMoniker*) override {}
    void OnSave() override {}
    void OnClose() override {}

    std::uint64_t Items() {
        std::lock_guard guard(lock_);
        return items_;
    }
    bool WaitFor(std::uint64_t items) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kDeadline, [&] { return items_ >= items; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t items_ = 0;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DataChangeUpdatesToOneSink(benchmark::State& state) {
    UseInMemoryRegistry();
    RegisterLibrary("libqymoxl.so");
    RegisterLibrary(QY_YARROCK_PATH);
    moxl::testing::TempDir dir;
    const std::string database = moxl::CreateActiveDatabase(dir.File("bench.db"));
    std::vector<std::string> tags;
    for (int i = 0; i < kItems; ++i) tags.push_back("R" + std::to_string(i));
    const opcclient::SimulationDevice devices[] = {{"Sim1", "T1"}};
    std::vector<opcclient::SimulationItem> rows;
    for (const std::string& tag : tags) rows.push_back({"Sim1", tag.c_str(), "random:0:1000000", "VT_R8", 3});
    opcclient::WriteSimulationRows(database, devices, rows);

    opcclient::ClientSession session;
    if (!session.Start({}, SimulationBuild())) {
        state.SkipWithError("the server did not start");
        return;
    }
    {
        ComPtr<IOPCServer> server = opcclient::CreateServer(SimulationBuild().clsid);
        OPCHANDLE handle = 0;
        DWORD revised = 0;
        ComPtr<IOPCItemMgt> items;
        server->AddGroup(u"bench", TRUE, 0, 1, nullptr, nullptr, 0, &handle, &revised, IID_IOPCItemMgt,
                         reinterpret_cast<IUnknown**>(items.Receive()));
        std::vector<std::u16string> ids;
        for (const std::string& tag : tags) ids.push_back(u"Sim1\\" + std::u16string(tag.begin(), tag.end()));
        std::vector<OPCITEMDEF> defs;
        for (int i = 0; i < kItems; ++i) {
            defs.push_back({nullptr, ids[i].data(), TRUE, static_cast<OPCHANDLE>(i + 1), 0, nullptr, VT_EMPTY, 0});
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        const HRESULT added = items->AddItems(kItems, defs.data(), &results, &errors);
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        ComPtr<IDataObject> data;
        items.QueryInterface(IID_IDataObject, data);
        auto sink = ComPtr<CountingSink>::Adopt(new CountingSink);
        FORMATETC format = Format(OpcStreamFormats().data);
        DWORD connection = 0;
        if (added != S_OK || !data || data->DAdvise(&format, 0, sink.Get(), &connection) != S_OK) {
            state.SkipWithError("the group could not be set up");
        } else {
            sink->WaitFor(2 * kItems);  // past the start-up
            const std::uint64_t startItems = sink->Items();
            const double startCpu = ProcessCpuSeconds();
            for (auto _ : state) {
                if (!sink->WaitFor(sink->Items() + kItems)) state.SkipWithError("updates stopped");
            }
            const double updates = static_cast<double>(sink->Items() - startItems);
            state.counters["updates_per_s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
            state.counters["cpu_us_per_update"] = updates > 0 ? (ProcessCpuSeconds() - startCpu) * 1e6 / updates : 0;
            data->DUnadvise(connection);
        }
        server->RemoveGroup(handle, TRUE);
    }
    session.Finish();
}
BENCHMARK(BM_DataChangeUpdatesToOneSink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
