// Removing a group while other threads use it: a rename racing the removal, a sink that removes its group
// (or drops the server) on the asynchronous-I/O thread, the advise connections that a removal lets go of,
// and the order in which the last group lets the program end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "opc/io/async_io_mgr.h"
#include "opc/module/module.h"
#include "opc/module/shared_manager.h"
#include "opc/datachange/stream_formats.h"
#include "tests/opcclient/advise_sink.h"
#include "opc/tests/item_probe_fixture.h"
#include "opc/datachange/update_scan_mgr.h"
#include "platform/win32/sync.h"

namespace qy::opc::test {
namespace {

constexpr DWORD kWaitMs = 10'000;

// A sink whose references can be counted; `hook` runs inside each OnDataChange, on the calling thread.
// It may hold a reference on a group, as a client's sink object can.
class CountedSink final : public AdviseSinkAnswers {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }  // owned by the test, never deleted through COM
    void OnDataChange(FORMATETC*, STGMEDIUM*) override {
        ++calls;
        if (hook) hook();
    }

    ULONG References() const { return refs_.load(); }

    std::function<void()> hook;
    std::atomic<int> calls{0};
    ComPtr<IUnknown> held;

private:
    std::atomic<ULONG> refs_{1};
};

// Ends the program when a wait that must end does not: a deadlocked worker cannot be torn down.
void MustEnd(Event& event, const char* what) {
    if (event.Wait(kWaitMs)) return;
    std::fprintf(stderr, "FAILED: %s did not end (deadlock)\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

class GroupRemoval : public ItemProbeTest {
protected:
    void SetUp() override {
        ItemProbeTest::SetUp();
        if (!HasFatalFailure()) setWaitHook_ = Resolve<PFN_ProbeSetWaitHook>("ProbeSetWaitHook");
    }

    static ComPtr<IOPCServer> NewServer() {
        COPCServer* created = nullptr;
        EXPECT_EQ(COPCServer::Create(&created), S_OK);
        return ComPtr<IOPCServer>::Adopt(created);
    }

    static ComPtr<IOPCItemMgt> AddTo(IOPCServer* server, const char16_t* name, OPCHANDLE& handle) {
        DWORD revised = 0;
        ComPtr<IOPCItemMgt> group;
        EXPECT_EQ(server->AddGroup(name, FALSE, 100, 7, nullptr, nullptr, 0, &handle, &revised, IID_IOPCItemMgt,
                                   reinterpret_cast<IUnknown**>(group.Receive())),
                  S_OK);
        return group;
    }

    static DWORD Advise(IOPCItemMgt* group, CLIPFORMAT format, CountedSink& sink) {
        ComPtr<IDataObject> data;
        EXPECT_EQ(group->QueryInterface(IID_IDataObject, data.ReceiveVoid()), S_OK);
        FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DWORD connection = 0;
        EXPECT_EQ(data->DAdvise(&f, 0, &sink, &connection), S_OK);
        return connection;
    }

    PFN_ProbeSetWaitHook setWaitHook_ = nullptr;
};

TEST_F(GroupRemoval, ARenameRacingTheGroupsRemovalCannotPutTheGroupBackInTheNameTable) {
    OPCHANDLE handle = 0;
    auto group = AddGroup(u"racing", FALSE, &handle);
    OPCHANDLE item = 0;
    {
        const Added added = Add({Def(u"Dev\\Count", FALSE)}, group.Get());
        ASSERT_EQ(added.hr, S_OK);
        item = added.handles[0];
    }
    auto state = As<IOPCGroupStateMgt>(group.Get(), IID_IOPCGroupStateMgt);
    auto io = As<IOPCSyncIO>(group.Get(), IID_IOPCSyncIO);

    // The device read waits with the group lock held; inside that wait the removal takes the group out
    // of the server (and then waits for the group lock), and the rename comes in between.
    struct Race {
        IOPCServer* server;
        IOPCGroupStateMgt* state;
        OPCHANDLE handle;
        std::thread remover;
        HRESULT removed = E_UNEXPECTED;
        HRESULT renamed = E_UNEXPECTED;
        bool unregistered = false;
    } race{server_.Get(), state.Get(), handle, {}};
    setWaitHook_(
        [](void* context) {
            auto& r = *static_cast<Race*>(context);
            r.remover = std::thread([&r] { r.removed = r.server->RemoveGroup(r.handle, FALSE); });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            while (!r.unregistered && std::chrono::steady_clock::now() < deadline) {
                ComPtr<IUnknown> found;
                r.unregistered = r.server->GetGroupByName(u"racing", IID_IUnknown, found.Receive()) != S_OK;
                if (!r.unregistered) std::this_thread::yield();
            }
            r.renamed = r.state->SetName(u"renamed");
        },
        &race);
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    EXPECT_EQ(io->Read(OPC_DS_DEVICE, 1, &item, &states, &errors), S_OK);
    if (states) VariantClear(&states[0].vDataValue);
    CoTaskMemFree(states);
    CoTaskMemFree(errors);
    ASSERT_TRUE(race.remover.joinable());
    race.remover.join();
    EXPECT_TRUE(race.unregistered);
    EXPECT_EQ(race.removed, S_OK);
    EXPECT_EQ(race.renamed, E_FAIL) << "a group taken out of the server takes no name";

    // The group goes with its last client reference; the name it tried to take names nothing.
    group = {};
    state = {};
    io = {};
    ComPtr<IUnknown> found;
    EXPECT_EQ(server_->GetGroupByName(u"renamed", IID_IUnknown, found.Receive()), E_FAIL);
    OPCHANDLE again = 0;
    EXPECT_TRUE(AddTo(server_.Get(), u"renamed", again)) << "the name is free";
}

TEST_F(GroupRemoval, ASinkOnTheAsyncIOThreadMayRemoveItsGroupWhileItsTransactionsWait) {
    enum class Action { Remove, RemoveByForce, ReleaseServer };
    for (const Action action : {Action::Remove, Action::RemoveByForce, Action::ReleaseServer}) {
        SCOPED_TRACE(static_cast<int>(action));
        auto server = NewServer();
        OPCHANDLE handle = 0;
        auto group = AddTo(server.Get(), u"self-removing", handle);
        const Added added = Add({Def(u"Dev\\Count", FALSE)}, group.Get());
        ASSERT_EQ(added.hr, S_OK);
        OPCHANDLE item = added.handles[0];
        auto async = As<IOPCAsyncIO>(group.Get(), IID_IOPCAsyncIO);

        // The first answer holds the asynchronous-I/O thread until the second request is queued; then
        // the sink, still on that thread, removes the group or lets the server go.
        Event entered{Event::Kind::ManualReset};
        Event queued{Event::Kind::ManualReset};
        Event done{Event::Kind::ManualReset};
        IOPCServer* raw = server.Get();
        CountedSink sink;
        sink.hook = [&] {
            if (entered.IsSet()) return;
            entered.Set();
            queued.Wait(kWaitMs);
            switch (action) {
                case Action::Remove: EXPECT_EQ(raw->RemoveGroup(handle, FALSE), S_OK); break;
                case Action::RemoveByForce: EXPECT_EQ(raw->RemoveGroup(handle, TRUE), S_OK); break;
                case Action::ReleaseServer: raw->Release(); break;
            }
            done.Set();
        };
        const DWORD connection = Advise(group.Get(), OpcStreamFormats().data, sink);
        DWORD first = 0, second = 0;
        HRESULT* errors = nullptr;
        ASSERT_EQ(async->Read(connection, OPC_DS_CACHE, 1, &item, &first, &errors), S_OK);
        CoTaskMemFree(errors);
        ASSERT_TRUE(entered.Wait(kWaitMs));
        ASSERT_EQ(async->Read(connection, OPC_DS_CACHE, 1, &item, &second, &errors), S_OK);
        CoTaskMemFree(errors);
        if (action == Action::ReleaseServer) server.Detach();  // the sink releases it
        queued.Set();
        MustEnd(done, "a removal on the asynchronous-I/O thread");

        if (action == Action::Remove) {
            // Removed without force: the group still answers what it accepted, on its connection.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            while (sink.calls.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            EXPECT_EQ(sink.calls.load(), 2);
            ComPtr<IDataObject> data = As<IDataObject>(group.Get(), IID_IDataObject);
            EXPECT_EQ(data->DUnadvise(connection), S_OK);
        }
        // Every case ends with the sink let go: by DUnadvise, or by the removal by force.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (sink.References() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(sink.References(), 1u);
        async = {};
        group = {};
        server = {};
    }
}

TEST_F(GroupRemoval, RemovalByForceAndTheServersFinalReleaseLetGoOfEveryConnection) {
    for (const bool releaseServer : {false, true}) {
        SCOPED_TRACE(releaseServer);
        const LONG locksBefore = Module::Instance().LockCount();
        auto server = NewServer();
        OPCHANDLE handle = 0;
        auto group = AddTo(server.Get(), u"advised", handle);
        CountedSink sink;
        const StreamFormats& formats = OpcStreamFormats();
        for (CLIPFORMAT format : {formats.data, formats.dataWithTime, formats.writeComplete}) {
            Advise(group.Get(), format, sink);
        }
        EXPECT_EQ(sink.References(), 4u);
        // The sink holds its group, as client sinks often do: only the removal can break the cycle.
        sink.held = ComPtr<IUnknown>(group.Get());
        group = {};

        if (releaseServer) {
            server = {};
        } else {
            EXPECT_EQ(server->RemoveGroup(handle, TRUE), S_OK);
        }
        EXPECT_EQ(sink.References(), 1u) << "every connection's reference is given back";
        sink.held = {};
        server = {};
        EXPECT_EQ(Module::Instance().LockCount(), locksBefore) << "the group is gone";
    }
}

struct LastUnlock {
    bool seen = false;
    unsigned asyncUses = 0;
    unsigned scanUses = 0;
    ULONG sinkReferences = 0;
    const CountedSink* sink = nullptr;
};
LastUnlock lastUnlock;

TEST_F(GroupRemoval, TheLastGroupLetsTheProgramEndOnlyAfterItsWorkersAndSinksAreGone) {
    // Everything else goes first, so that the group's module lock is the program's last.
    group_ = {};
    server_ = {};
    // The update scan may still be letting go of the fixture's active group.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Module::Instance().LockCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(Module::Instance().LockCount(), 0);
    auto server = NewServer();
    OPCHANDLE handle = 0;
    auto group = AddTo(server.Get(), u"last", handle);
    CountedSink sink;
    Advise(group.Get(), OpcStreamFormats().data, sink);
    // Removed without force, the group keeps its connection and its uses of the workers after the
    // server has gone.
    ASSERT_EQ(server->RemoveGroup(handle, FALSE), S_OK);
    server = {};
    EXPECT_EQ(SharedManager<CAsyncIOMgr>::UseCount(), 1u);
    EXPECT_EQ(SharedManager<CUpdateScanMgr>::UseCount(), 1u);

    lastUnlock = {};
    lastUnlock.sink = &sink;
    Module::Instance().SetLastUnlockObserver([] {
        lastUnlock.seen = true;
        lastUnlock.asyncUses = SharedManager<CAsyncIOMgr>::UseCount();
        lastUnlock.scanUses = SharedManager<CUpdateScanMgr>::UseCount();
        lastUnlock.sinkReferences = lastUnlock.sink->References();
    });
    group = {};
    Module::Instance().SetLastUnlockObserver(nullptr);
    ASSERT_TRUE(lastUnlock.seen);
    EXPECT_EQ(lastUnlock.asyncUses, 0u) << "the asynchronous-I/O worker is stopped before the program may end";
    EXPECT_EQ(lastUnlock.scanUses, 0u) << "the update-scan worker is stopped before the program may end";
    EXPECT_EQ(lastUnlock.sinkReferences, 1u) << "the sink is released before the program may end";
}

}  // namespace
}  // namespace qy::opc::test
