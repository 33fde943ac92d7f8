// The server state while TerminateVEXAServer releases the server's objects: a server whose profile asks for
// it reads 0x8000 from its workers (and a unit's library threads) while they drain; any other keeps reading 0
// until the release is over. Either way the server ends not initialised, every queued task with its final
// result.
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "framework/api/server_lifecycle.h"
#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

using namespace status;

// A manager that notes the server state its worker reads once its drain is over, and the state a
// completion of the drain reads on the worker.
class StateWatchingMgr : public CCommMgr {
public:
    using CCommMgr::CCommMgr;
    static inline std::atomic<DWORD> seenAtEnd{0xFFFFFFFF};

protected:
    void WorkerEnded() override { seenAtEnd = ServerState(); }
};

struct ReleaseCase {
    const char* name;
    bool stoppingState;
    DWORD seenByWorker;
};

class ServerRelease : public EngineTest, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    ServerRelease() : hooks_(FrameworkRevision::Current) {
        hooks_.Edit().stoppingStateDuringRelease = GetParam().stoppingState;
    }

    RevisionHooks hooks_;
    ScopedServerHooks scope_{hooks_};
};

TEST_P(ServerRelease, AWorkerDrainingDuringTheReleaseReadsTheProfilesState) {
    const ReleaseCase& c = GetParam();
    CCommMgr* manager = nullptr;
    ASSERT_EQ(NewStartedCommMgr<StateWatchingMgr>(manager, "BUS"), 0u);
    auto* device = NewObject<ScriptedDevice>("PLC", manager);
    TheDeviceTagTable().Insert("PLC", device, 0);
    std::atomic<DWORD> seenByDrain{0xFFFFFFFF};
    auto* completion = NewObject<InlineCompletion>();
    completion->afterDelivery = [&](CTask*, DWORD status) {
        if (status == kTaskTerminated) {
            seenByDrain = ServerState();
        }
    };
    ScriptedItem* item = Item("PLC");
    std::array<BYTE, 2> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item->Handle(), 600'000, FALSE, buffer.data(), 2, completion->Handle(), 1, &advise), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return WaitsForItsTime(*device, LookupTask(advise).get()); }));
    StateWatchingMgr::seenAtEnd = 0xFFFFFFFF;

    SetServerState(kSuccess);  // the server as a successful initialisation leaves it
    EXPECT_EQ(TerminateServer(), 0u);

    EXPECT_EQ(seenByDrain.load(), c.seenByWorker) << "the advise's final result, completed on the worker";
    EXPECT_EQ(StateWatchingMgr::seenAtEnd.load(), c.seenByWorker);
    EXPECT_EQ(ServerState(), kNotInitialized);
    const std::vector<Result> told = Log().ResultsFor(1);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].status, kTaskTerminated);
    EXPECT_GE(told[1].time, told[0].time) << "the final result is stamped when it is given, never left unset";
}

INSTANTIATE_TEST_SUITE_P(Profiles, ServerRelease,
                         ::testing::Values(ReleaseCase{"StoppingStateNamed", true, kTaskTerminated},
                                           ReleaseCase{"NoPointNamed", false, kSuccess}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
