/*
 * Races threads against the group registry of a server created inside the process: renames to one
 * name, lookups during removals, and a removal while a worker holds the group. The tests work
 * through the COM interfaces and judge by return codes; the last one also uses the group object
 * itself to place the hold and watch its state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "opc/groups/opc_group.h"
#include "opc/server/opc_server.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/com_ptr.h"

namespace qy::opc::test {
namespace {

constexpr int kThreads = 8;

ComPtr<IOPCServer> NewServer() {
    COPCServer* created = nullptr;
    EXPECT_EQ(COPCServer::Create(&created), S_OK);
    return ComPtr<IOPCServer>::Adopt(created);
}

TEST(GroupRegistry, ConcurrentRenamesToOneNameLeaveExactlyOneWinner) {
    auto server = NewServer();
    std::vector<ComPtr<IOPCGroupStateMgt>> groups(kThreads);
    for (auto& g : groups) {
        OPCHANDLE h;
        DWORD r;
        ASSERT_EQ(server->AddGroup(nullptr, FALSE, 100, 0, nullptr, nullptr, 0, &h, &r, IID_IOPCGroupStateMgt,
                                   reinterpret_cast<IUnknown**>(g.Receive())),
                  S_OK);
    }
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (auto& g : groups) {
        // Each thread gets a bare pointer; the vector keeps the groups alive until the threads are
        // joined.
        threads.emplace_back([&, group = g.Get()] {
            if (group->SetName(u"shared") == S_OK) ++winners;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);

    ComPtr<IEnumString> names;
    ASSERT_EQ(server->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IEnumString, reinterpret_cast<IUnknown**>(names.Receive())),
              S_OK);
    // Room for one more than the groups: with only eight slots, a doubled name would still give a
    // count of eight.
    LPOLESTR text[kThreads + 1] = {};
    ULONG fetched = 0;
    names->Next(kThreads + 1, text, &fetched);
    EXPECT_EQ(fetched, static_cast<ULONG>(kThreads));  // one name per group, none lost or doubled
    for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(text[i]);
}

TEST(GroupRegistry, LookupsRacingRemovalsNeverSeeAFreedGroup) {
    auto server = NewServer();
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread looker([&] {
        while (!done.load()) {
            ComPtr<IOPCGroupStateMgt> g;
            if (server->GetGroupByName(u"flicker", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(g.Receive())) ==
                S_OK) {
                DWORD revised;
                DWORD rate = 5;
                const HRESULT hr = g->SetState(&rate, &revised, nullptr, nullptr, nullptr, nullptr, nullptr);
                // E_FAIL is a valid answer when the removal came between the lookup and this call:
                // the reference keeps the object alive, but not its place in the server.
                EXPECT_TRUE(hr == S_OK || hr == E_FAIL);
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        OPCHANDLE h;
        DWORD r;
        ComPtr<IUnknown> g;
        ASSERT_EQ(server->AddGroup(u"flicker", FALSE, 100, 0, nullptr, nullptr, 0, &h, &r, IID_IUnknown, g.Receive()),
                  S_OK);
        // Without the creator's reference, the removal can really free the group unless the looker
        // holds it at that moment.
        g.Reset();
        // Even rounds remove without force, odd ones by force. The name must be free on return,
        // since the next round adds it again.
        ASSERT_EQ(server->RemoveGroup(h, i % 2), S_OK);
    }
    done = true;
    looker.join();
}

TEST(GroupRegistry, RemovalWaitsUntilNoWorkerHoldsTheGroup) {
    auto server = NewServer();
    OPCHANDLE handle;
    DWORD revised;
    ComPtr<IOPCGroupStateMgt> client;
    ASSERT_EQ(server->AddGroup(u"held", TRUE, 100, 0, nullptr, nullptr, 0, &handle, &revised, IID_IOPCGroupStateMgt,
                               reinterpret_cast<IUnknown**>(client.Receive())),
              S_OK);
    // The cast works because the server runs in this process and hands out the object itself, not
    // a proxy.
    auto* group = static_cast<COPCGroup*>(client.Get());
    group->Hold();  // as a queued transaction or the update scan does
    auto removal = std::async(std::launch::async, [&] { return server->RemoveGroup(handle, TRUE); });
    // The removal marks the group at once and then waits for the worker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!group->IsRemoved() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(group->IsRemoved());
    EXPECT_FALSE(group->IsActive());
    // Nothing can signal that the removal is still waiting; a short grace shows that it does not return.
    EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // The client reference is still held when the removal returns, so the wait was for the hold
    // alone.
    group->Unhold();
    ASSERT_EQ(removal.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(removal.get(), S_OK);
}

}  // namespace
}  // namespace qy::opc::test
