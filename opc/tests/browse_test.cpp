/*
 * Browses an address space built from a fake device server and checks names, order, filters and
 * statuses. SetUp passes the two fake list functions to BuildAddressSpace, which turns their
 * arrays into a tree, and puts one browse object at its root. The tests move that object with
 * ChangeBrowsePosition and read names through List, so what List returns depends on the moves made
 * before it. The expected names are in sorted order, not in the order of the fake lists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "opc/server/addr_space.h"
#include "opc/server/opc_browse.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/com_ptr.h"

namespace qy::opc::test {
namespace {

// A device server's lists, handed out in task memory as the C API does.
struct FakeItem {
    const char* name;
    short type;
    // The filter tests rely on this: 0 fails a filter for writeable items, 1 and 2 pass it, and 2
    // also passes one for readable and writeable together.
    short access;
};
// Line1's items are unsorted on purpose of the order checks, and "Dead" is a device whose item
// list cannot be had.
const std::map<std::string, std::vector<FakeItem>>& Devices() {
    static const std::map<std::string, std::vector<FakeItem>> devices{
        {"Line1", {{"A", VT_I2, 0}, {"B", VT_R4, 2}, {"A1", VT_I2, 0}, {"AB", VT_I2, 2}, {"A12", VT_I2, 0},
                   {"7up", VT_BSTR, 2}}},
        {"Line2", {{"X", VT_UI1, 1}}},
        {"Dead", {}},
    };
    return devices;
}

// Copies the terminator too: "A1" takes three bytes.
char* Dup(const std::string& text) {
    auto* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// One zeroed element more than asked for. The list functions return no count, so the null pointer
// after the last name marks the end: one item gives two slots, the second null.
template <typename T>
T* Array(std::size_t n) {
    auto* a = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * (n + 1)));
    std::memset(a, 0, sizeof(T) * (n + 1));
    return a;
}

DWORD FakeDeviceList(char*** names, char*** addresses) {
    *names = Array<char*>(Devices().size());
    *addresses = Array<char*>(Devices().size());
    // Both arrays share this index, which moves on only in the second assignment of the loop body.
    std::size_t i = 0;
    for (const auto& [name, items] : Devices()) {
        (*names)[i] = Dup(name);
        (*addresses)[i++] = Dup("addr");
    }
    return 0;
}

DWORD FakePointList(const char* device, char*** names, char*** items, short** types, short** access) {
    auto it = Devices().find(device);
    // Fails before any output is set. "Dead" is still in the device list, so it shows up as a
    // branch without items.
    if (it == Devices().end() || std::string(device) == "Dead") return 32812;
    const auto& list = it->second;
    *names = Array<char*>(list.size());
    *items = Array<char*>(list.size());
    *types = Array<short>(list.size());
    *access = Array<short>(list.size());
    // The item text differs from the name ("RB" for "B"), so an ID such as Line1\B can only have
    // been made from the name.
    for (std::size_t i = 0; i < list.size(); ++i) {
        (*names)[i] = Dup(list[i].name);
        (*items)[i] = Dup(std::string("R") + list[i].name);
        (*types)[i] = list[i].type;
        (*access)[i] = list[i].access;
    }
    return 0;
}

class Browse : public ::testing::Test {
protected:
    void SetUp() override {
        // The other entry points stay null; building the tree has to manage with these two.
        DeviceServerEntryPoints ds{};
        ds.GetDeviceList = &FakeDeviceList;
        ds.GetDeviceIOPointList = &FakePointList;
        std::unique_ptr<CAddrSpace> built;
        ASSERT_EQ(BuildAddressSpace(ds, built), S_OK);
        space_ = std::move(built);
        browse_ = ComPtr<IOPCBrowseServerAddressSpace>::Adopt(new COPCBrowseServerAddressSpace(space_));
    }

    // Returns the names at the current position. A missing enumerator and an empty one both give
    // an empty list, so a test that must tell them apart looks at `result` as well.
    std::vector<std::u16string> List(OPCBROWSETYPE type, const char16_t* filter = nullptr, DWORD rights = 0,
                                     HRESULT* result = nullptr) {
        ComPtr<IEnumString> names;
        const HRESULT hr = browse_->BrowseOPCItemIDs(type, filter, VT_EMPTY, rights, names.Receive());
        if (result) *result = hr;
        std::vector<std::u16string> out;
        if (!names) return out;
        LPOLESTR text[3];
        ULONG fetched = 0;
        // In batches, so that a short last batch is read too.
        do {
            // The loop goes by `fetched`, not by the status. Seven names come as 3, 3 and 1; six
            // come as 3, 3 and 0, so an exact multiple costs one more call.
            names->Next(3, text, &fetched);
            for (ULONG i = 0; i < fetched; ++i) out.push_back(Take(text[i]));
        } while (fetched == 3);
        return out;
    }

    using Names = std::vector<std::u16string>;
    std::shared_ptr<const CAddrSpace> space_;
    ComPtr<IOPCBrowseServerAddressSpace> browse_;
};

TEST_F(Browse, HierarchyOfDevicesAndTheirItems) {
    OPCNAMESPACETYPE organisation{};
    ASSERT_EQ(browse_->QueryOrganization(&organisation), S_OK);
    EXPECT_EQ(organisation, OPC_NS_HIERARCHIAL);
    EXPECT_EQ(browse_->QueryOrganization(nullptr), E_INVALIDARG);

    EXPECT_EQ(List(OPC_BRANCH), (Names{u"Dead", u"Line1", u"Line2"}));
    HRESULT result = S_OK;
    // The root holds only devices, so there are no leaves to list.
    EXPECT_EQ(List(OPC_LEAF, u"", 0, &result), Names{});
    EXPECT_EQ(result, S_FALSE);  // an empty enumerator still comes back

    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"Line1"), S_OK);
    EXPECT_EQ(List(OPC_LEAF), (Names{u"7up", u"A", u"A1", u"A12", u"AB", u"B"}));
    LPWSTR id = nullptr;
    ASSERT_EQ(browse_->GetItemID(const_cast<LPWSTR>(u"B"), &id), S_OK);
    EXPECT_EQ(Take(id), u"Line1\\B");
    EXPECT_EQ(browse_->GetItemID(const_cast<LPWSTR>(u"Line1\\B"), &id), E_FAIL);  // full IDs are not names
    // `id` held a string pointer from the call before, so the failing call must have cleared it.
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(browse_->GetItemID(nullptr, nullptr), E_INVALIDARG);

    // Down to a leaf is allowed; below a leaf there is nothing.
    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"A"), S_OK);
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"A"), E_FAIL);
    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_UP, nullptr), S_OK);
    // Null and the empty string both mean "no name" when going up. The moves so far lead from A to
    // Line1 and now to the root.
    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_UP, u""), S_OK);
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_UP, nullptr), E_FAIL);  // at the root
}

TEST_F(Browse, PositionChangesCheckTheirArguments) {
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_UP, u"Line1"), E_INVALIDARG);
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, nullptr), E_INVALIDARG);
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u""), E_INVALIDARG);
    // Names are compared with case, so line1 does not find Line1.
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"line1"), E_FAIL);
    // Line1 exists, so it is the direction that is refused here.
    EXPECT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_TO, u"Line1"), E_INVALIDARG);
    // Nothing moved.
    EXPECT_EQ(List(OPC_BRANCH), (Names{u"Dead", u"Line1", u"Line2"}));
}

TEST_F(Browse, FiltersSelectByNameAndRights) {
    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"Line1"), S_OK);
    struct Case {
        const char16_t* filter;
        DWORD rights;
        Names expected;
    } const cases[] = {
        {u"A?", 0, {u"A1", u"AB"}},
        {u"[!A]*", 0, {u"7up", u"B"}},
        {u"#*", 0, {u"7up"}},
        {u"*", OPC_WRITEABLE, {u"7up", u"AB", u"B"}},
        {u"A*", OPC_READABLE | OPC_WRITEABLE, {u"AB"}},
        {u"[A", 0, {}},
    };
    // Rights of 0 filter nothing. Two bits ask for both rights, so `A*` keeps AB, whose access is
    // 2, and drops A, A1 and A12, whose access is 0.
    for (const Case& c : cases) {
        EXPECT_EQ(List(OPC_LEAF, c.filter, c.rights), c.expected) << c.rights;
    }
    ComPtr<IEnumString> none;
    // 4 lies outside the readable (1) and writeable (2) bits.
    EXPECT_EQ(browse_->BrowseOPCItemIDs(OPC_LEAF, nullptr, VT_EMPTY, 4, none.Receive()), E_INVALIDARG);
    EXPECT_FALSE(none);
    EXPECT_EQ(browse_->BrowseOPCItemIDs(OPC_LEAF, nullptr, VT_EMPTY, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(List(static_cast<OPCBROWSETYPE>(9)), Names{});
}

TEST_F(Browse, FlatListsFullIdsOfEveryLeafBelowThePosition) {
    EXPECT_EQ(List(OPC_FLAT), (Names{u"Line1\\7up", u"Line1\\A", u"Line1\\A1", u"Line1\\A12", u"Line1\\AB",
                                     u"Line1\\B", u"Line2\\X"}));
    // The filter is applied to the item's own name, not to the full ID: `?` matches B, while
    // Line1\B has seven characters.
    EXPECT_EQ(List(OPC_FLAT, u"?", OPC_WRITEABLE), (Names{u"Line1\\B", u"Line2\\X"}));
    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"Line2"), S_OK);
    EXPECT_EQ(List(OPC_FLAT), (Names{u"Line2\\X"}));
}

TEST_F(Browse, AccessPathsAreNeverOffered) {
    ComPtr<IEnumString> paths;
    // A known item gives S_FALSE and no enumerator at all, unlike an empty browse result. A device
    // name is accepted in the same way below.
    EXPECT_EQ(browse_->BrowseAccessPaths(u"Line1\\A12", paths.Receive()), S_FALSE);
    EXPECT_FALSE(paths);
    EXPECT_EQ(browse_->BrowseAccessPaths(u"Line1", paths.Receive()), S_FALSE);
    // Near misses count as unknown: a trailing separator with no name after it, and a mere prefix
    // of a device name. The cast gives the null the same type as the other list elements.
    for (const char16_t* unknown : {u"Line1\\Nope", u"Line1\\", u"Line", u"", static_cast<const char16_t*>(nullptr)}) {
        EXPECT_EQ(browse_->BrowseAccessPaths(unknown, paths.Receive()), E_INVALIDARG);
    }
    EXPECT_EQ(browse_->BrowseAccessPaths(u"Line1\\A", nullptr), E_INVALIDARG);
}

TEST_F(Browse, EachBrowseObjectKeepsItsOwnPositionAndItsTree) {
    auto other = ComPtr<IOPCBrowseServerAddressSpace>::Adopt(new COPCBrowseServerAddressSpace(space_));
    ASSERT_EQ(browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, u"Line2"), S_OK);
    ComPtr<IEnumString> names;
    // S_OK shows that this object is still at the root: at Line2, where the first one now stands,
    // there are no branches.
    ASSERT_EQ(other->BrowseOPCItemIDs(OPC_BRANCH, nullptr, VT_EMPTY, 0, names.Receive()), S_OK);
    space_.reset();  // the browse objects keep the tree alive
    EXPECT_EQ(List(OPC_LEAF), Names{u"X"});
}

TEST_F(Browse, StringEnumeratorsSkipResetAndClone) {
    ComPtr<IEnumString> names;
    ASSERT_EQ(browse_->BrowseOPCItemIDs(OPC_BRANCH, nullptr, VT_EMPTY, 0, names.Receive()), S_OK);
    EXPECT_EQ(names->Skip(2), S_OK);
    ComPtr<IEnumString> clone;
    // The clone starts at the original's position, after Dead and Line1, and its Next does not
    // move the original.
    ASSERT_EQ(names->Clone(clone.Receive()), S_OK);
    LPOLESTR text = nullptr;
    ASSERT_EQ(clone->Next(1, &text, nullptr), S_OK);
    EXPECT_EQ(Take(text), u"Line2");
    EXPECT_EQ(names->Skip(2), S_FALSE);  // one past the end
    // Leaving out the fetched count is accepted only when one string is asked for.
    EXPECT_EQ(names->Next(2, &text, nullptr), E_POINTER);
    ASSERT_EQ(names->Reset(), S_OK);
    ASSERT_EQ(names->Next(1, &text, nullptr), S_OK);
    EXPECT_EQ(Take(text), u"Dead");
}

// With null list functions the build still succeeds and yields a bare root. The root has a name
// but an empty ID, in line with full IDs that begin at the device.
TEST(AddrSpace, ADeviceServerWithoutListsLeavesTheRootAlone) {
    std::unique_ptr<CAddrSpace> built;
    ASSERT_EQ(BuildAddressSpace(DeviceServerEntryPoints{}, built), S_OK);
    EXPECT_FALSE(built->Root().IsBranch());
    EXPECT_EQ(built->Root().Name(), u"<<< ROOT >>>");
    EXPECT_EQ(built->Root().FullItemId(), u"");
}

}  // namespace
}  // namespace qy::opc::test
