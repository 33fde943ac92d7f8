// A group's advise connections of one kind: found and removed by id among many, listed newest first, and
// all taken at once when the group goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "opc/datachange/advisory_connections.h"

namespace qy::opc::test {
namespace {

constexpr DWORD kConnections = 1000;

// Each connection's format carries its id, so that a look-up shows which connection it found.
std::unique_ptr<CConnectionData> Connection(DWORD id) {
    FORMATETC format{static_cast<CLIPFORMAT>(id), nullptr, 1, -1, 32};
    return std::make_unique<CConnectionData>(format, 0, nullptr, id);
}

TEST(AdvisoryConnectionsTest, ManyConnectionsFoundAndRemovedById) {
    CAdvisoryConnectionMgr connections;
    for (DWORD id = 1; id <= kConnections; ++id) connections.Add(Connection(id));

    // Every third one removed, from the middle of the list as much as from its ends.
    for (DWORD id = 1; id <= kConnections; id += 3) {
        const std::unique_ptr<CConnectionData> removed = connections.Remove(id);
        ASSERT_NE(removed, nullptr) << id;
        EXPECT_EQ(removed->Id(), id);
        EXPECT_EQ(connections.Remove(id), nullptr) << "removed twice: " << id;
    }
    std::vector<DWORD> expected;
    for (DWORD id = kConnections; id >= 1; --id) {
        const auto target = connections.Target(id);
        const bool kept = (id - 1) % 3 != 0;
        EXPECT_EQ(target.has_value(), kept) << id;
        EXPECT_EQ(connections.Has(id), kept) << id;
        if (target) {
            EXPECT_EQ(target->format.cfFormat, static_cast<CLIPFORMAT>(id));
        }
        if (kept) expected.push_back(id);
    }
    EXPECT_EQ(connections.Ids(), expected) << "newest first";
    EXPECT_EQ(connections.Count(), expected.size());
    EXPECT_EQ(connections.Target(kConnections + 1), std::nullopt);

    const CAdvisoryConnectionMgr::List taken = connections.TakeAll();
    EXPECT_EQ(taken.size(), expected.size());
    EXPECT_EQ(connections.Count(), 0u);
    EXPECT_FALSE(connections.Has(expected.front()));
    EXPECT_EQ(connections.Remove(expected.back()), nullptr);

    // The manager serves again after being emptied.
    connections.Add(Connection(7));
    EXPECT_TRUE(connections.Has(7));
    EXPECT_EQ(connections.Remove(7)->Id(), 7u);
}

}  // namespace
}  // namespace qy::opc::test
