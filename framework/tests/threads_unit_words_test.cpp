// The words a unit keeps on its tasks: an advise's 32-bit unit word and a task's transaction id, which the
// framework neither reads nor changes through cycles, batching and dissolving, and a batch named in such a
// word by its handle, which leads nowhere once the batch is gone.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "framework/base/status_codes.h"
#include "framework/objects/tag_tables.h"
#include "framework/tests/batching_unit.h"

namespace qy::test {
namespace {

using namespace status;

// A unit that names the batch carrying an advise in the advise's word, as its grouping state.
class NamingDevice : public AdviseBatchingDevice {
public:
    using AdviseBatchingDevice::AdviseBatchingDevice;

    CTask* PrepareTask(CTask* task) override {
        CTask* prepared = AdviseBatchingDevice::PrepareTask(task);
        if (auto* batch = dynamic_cast<CBatchAdviseTask*>(prepared); batch != nullptr && batch != task) {
            for (const WZRef<CAdviseTask>& member : batch->Members()) {
                member->SetUnitWord(BatchWord(*batch));
            }
        }
        return prepared;
    }
};

class UnitWords : public EngineTest {
protected:
    RevisionHooks hooks_{FrameworkRevision::Later};
    ScopedServerHooks scope_{hooks_};
};

TEST_F(UnitWords, AWordNamingABatchOutlivesItWithoutLeadingToIt) {
    auto* device = NewObject<NamingDevice>("PLC", Manager("COM1"));
    TheDeviceTagTable().Insert("PLC", device, 0);
    const DWORD completion = AsyncCompletion();
    std::map<DWORD, std::array<BYTE, 4>> buffers;
    DWORD advises[2] = {};
    {
        HeldWorker held = HoldWorker("PLC", completion, 999);
        for (DWORD i = 0; i < 2; ++i) {
            PlacedItem* item = Place("PLC", i * 2, 2);
            ASSERT_EQ(StartAdvise(item->Handle(), 1000, FALSE, buffers[i].data(), 2, completion, i + 1, &advises[i]),
                      0u);
            LookupTask(advises[i])->SetTransactionId(0xA0 + i);
        }
        held.gate->Open();
    }
    for (DWORD userData : {1u, 2u}) {
        ASSERT_TRUE(Log().WaitUntil([&] { return !Log().ResultsFor(userData).empty(); })) << userData;
    }
    ASSERT_EQ(device->BatchesBuilt(), 1);
    const DWORD batch = device->LastBatch();
    auto* second = static_cast<CAdviseTask*>(LookupTask(advises[1]).get());
    EXPECT_EQ(second->UnitWord(), batch);
    EXPECT_EQ(NamedBatch(second->UnitWord()).get(), LookupTask(batch).get());
    ASSERT_TRUE(NamedBatch(second->UnitWord()));

    // A stopped member dissolves the batch: it destroys itself, and the word the unit left names nothing.
    ASSERT_EQ(StopTask(advises[0]), 0u);
    ASSERT_TRUE(WaitDone(advises[0]));
    ASSERT_TRUE(Log().WaitUntil([&] { return !LookupTask(batch); }));
    EXPECT_EQ(second->UnitWord(), batch) << "the framework leaves the unit's word alone";
    EXPECT_FALSE(NamedBatch(second->UnitWord()));
    for (DWORD i = 0; i < 2; ++i) {
        EXPECT_EQ(LookupTask(advises[i])->TransactionId(), 0xA0 + i) << "the framework leaves the id alone";
    }
    ASSERT_EQ(StopTask(advises[1]), 0u);
    for (DWORD advise : advises) {
        ASSERT_TRUE(WaitDone(advise));
        EXPECT_EQ(ClearTask(advise), 0u);
    }
}

TEST_F(UnitWords, OnlyATasksHandleNamesABatch) {
    ScriptedDevice* device = Device("PLC");
    ScriptedItem* item = Item("PLC");
    auto* advise = NewObject<CAdviseTask>(item, 1000, nullptr, 0);
    EXPECT_EQ(advise->UnitWord(), 0u) << "a new advise's word";
    EXPECT_EQ(advise->TransactionId(), 0u) << "a new task has no transaction";
    const struct {
        const char* what;
        DWORD word;
        CTask* named;
    } cases[] = {
        {"none", 0, nullptr},
        {"may be grouped", 1, nullptr},
        {"a device", device->Handle(), nullptr},
        {"an item", item->Handle(), nullptr},
        {"a task", BatchWord(*advise), advise},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamedBatch(c.word).get(), c.named) << c.what;
    }
}

}  // namespace
}  // namespace qy::test
