// The OPC server's soak (./dev soak), through the in-process client against the simulation device server:
// many groups, all advised, whose items are added and removed and which are themselves removed and made
// anew, round after round, while their data changes flow. Every call succeeds, every stream the sink gets is
// well formed, the advises keep sending to the end, and resident size stays flat.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/opcclient/yarrock_group_fixture.h"
#include "tests/resident_size.h"

namespace qy::opc::test {
namespace {

constexpr int kGroups = 40;
constexpr int kRounds = 30;
constexpr DWORD kExtraItems = 8;  // added to and removed from a group each round it is picked
constexpr OPCHANDLE kExtraClient = 1000;

class OpcSoak : public SimulationServerTest {
protected:
    struct Live {
        TestGroup group;
        DWORD connection = 0;
        std::vector<OPCHANDLE> extra;  // server handles of the items added beyond the fixture's two
    };

    Live Make(int index) {
        const std::u16string name = u"Soak" + Utf8ToUtf16(std::to_string(made_++));
        Live live{AddGroup(name.c_str(), TRUE, 20, static_cast<OPCHANDLE>(index)), 0, {}};
        if (live.group.data) live.connection = Advise(live.group, OpcStreamFormats().data, sink_);
        return live;
    }

    void Remove(Live& live) {
        RemoveExtra(live);
        EXPECT_EQ(live.group.data->DUnadvise(live.connection), S_OK);
        const OPCHANDLE handle = live.group.serverHandle;
        live.group = {};
        EXPECT_EQ(server_->RemoveGroup(handle, FALSE), S_OK);
    }

    void AddExtra(Live& live) {
        std::vector<OPCITEMDEF> defs;
        for (DWORD i = 0; i < kExtraItems; ++i) {
            defs.push_back({nullptr, const_cast<LPWSTR>(i % 2 ? u"Sim1\\Setpoint" : u"Sim1\\Counter"), TRUE,
                            kExtraClient + i, 0, nullptr, VT_EMPTY, 0});
        }
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        EXPECT_EQ(live.group.items->AddItems(kExtraItems, defs.data(), &results, &errors), S_OK);
        for (DWORD i = 0; results != nullptr && i < kExtraItems; ++i) live.extra.push_back(results[i].hServer);
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        itemsAdded_ += kExtraItems;
    }

    void RemoveExtra(Live& live) {
        if (live.extra.empty()) return;
        HRESULT* errors = nullptr;
        EXPECT_EQ(live.group.items->RemoveItems(static_cast<DWORD>(live.extra.size()), live.extra.data(), &errors),
                  S_OK);
        CoTaskMemFree(errors);
        itemsRemoved_ += live.extra.size();
        live.extra.clear();
    }

    ComPtr<RecordingSink> sink_ = RecordingSink::Make();
    int made_ = 0;
    std::size_t itemsAdded_ = 0;
    std::size_t itemsRemoved_ = 0;
};

TEST_F(OpcSoak, GroupsAndItemsComeAndGoWhileAdvising) {
    std::vector<Live> groups;
    for (int i = 0; i < kGroups; ++i) groups.push_back(Make(i));
    ASSERT_FALSE(HasFailure());
    std::vector<std::size_t> resident;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (int i = round % 2; i < kGroups; i += 2) {
            RemoveExtra(groups[static_cast<std::size_t>(i)]);
            AddExtra(groups[static_cast<std::size_t>(i)]);
        }
        // A few groups go and new ones take their place, their advises with them.
        for (int i = round % 5; i < kGroups; i += 5) {
            Remove(groups[static_cast<std::size_t>(i)]);
            groups[static_cast<std::size_t>(i)] = Make(i);
        }
        ASSERT_FALSE(HasFailure());
        // The advises go on: a new value of the memory cell every group holds reaches every group.
        const std::size_t before = sink_->Calls().size();
        WriteValue(groups.front().group, groups.front().group.itemHandles.front(), VT_R4, round + 0.5);
        ASSERT_TRUE(sink_->WaitForCalls(before + kGroups)) << "the data changes stopped";
        resident.push_back(qy::test::ResidentKiB());
    }
    for (Live& live : groups) Remove(live);
    const std::vector<Call> calls = sink_->Calls();
    EXPECT_EQ(sink_->Malformed(), 0);

    const std::string figures = qy::test::ExpectFlat(resident);
    std::printf("soak opc: %d rounds, %d groups made (%d at a time), %zu items added and %zu removed, %zu data "
                "changes; %s\n",
                kRounds, made_, kGroups, itemsAdded_, itemsRemoved_, calls.size(), figures.c_str());
}

}  // namespace
}  // namespace qy::opc::test
