#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/group_names.h"
#include "opc/opc_server.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/clock.h"

namespace qy::opc::test {
namespace {

constexpr std::uint64_t kStart = 133'000'000'000'000'000ull;

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        SetSystemClockSource(&clock_);
        COPCServer* created = nullptr;
        ASSERT_EQ(COPCServer::Create(&created), S_OK);
        server_ = ComPtr<IOPCServer>::Adopt(created);
    }
    void TearDown() override {
        server_.Reset();
        SetSystemClockSource(nullptr);
    }

    struct Added {
        HRESULT result;
        OPCHANDLE handle;
        DWORD revisedRate;
        ComPtr<IOPCGroupStateMgt> group;
    };
    Added Add(const char16_t* name, DWORD rate = 1000, BOOL active = FALSE) {
        Added a{E_UNEXPECTED, 0xDEAD, 0xDEAD, {}};
        a.result = server_->AddGroup(name, active, rate, 77, nullptr, nullptr, 0x409, &a.handle, &a.revisedRate,
                                     IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(a.group.Receive()));
        return a;
    }
    std::u16string NameOf(IOPCGroupStateMgt* group) {
        DWORD rate;
        BOOL active;
        LPWSTR name = nullptr;
        LONG bias;
        FLOAT deadband;
        DWORD lcid;
        OPCHANDLE client, handle;
        EXPECT_EQ(group->GetState(&rate, &active, &name, &bias, &deadband, &lcid, &client, &handle), S_OK);
        return Take(name);
    }
    std::vector<std::u16string> EnumeratedNames(OPCENUMSCOPE scope, HRESULT* result = nullptr) {
        ComPtr<IEnumString> names;
        const HRESULT hr =
            server_->CreateGroupEnumerator(scope, IID_IEnumString, reinterpret_cast<IUnknown**>(names.Receive()));
        if (result) *result = hr;
        std::vector<std::u16string> out;
        if (!names) return out;
        LPOLESTR text = nullptr;
        while (names->Next(1, &text, nullptr) == S_OK) out.push_back(Take(text));
        return out;
    }

    FakeSystemClock clock_{kStart};
    ComPtr<IOPCServer> server_;
};

TEST_F(Server, StatusRightAfterCreationShowsNoUpdateAndNoGroup) {
    clock_.Set(kStart + 5'000'000);
    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(server_->GetStatus(&status), S_OK);
    EXPECT_EQ(FileTimeToU64(status->ftStartTime), kStart);
    EXPECT_EQ(FileTimeToU64(status->ftCurrentTime), kStart + 5'000'000);
    EXPECT_EQ(FileTimeToU64(status->ftLastUpdateTime), 0u);
    EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
    EXPECT_EQ(status->dwGroupCount, 0u);
    EXPECT_EQ(status->dwBandWidth, 0xFFFFFFFFu);
    EXPECT_EQ(status->wMajorVersion, 1);
    EXPECT_EQ(status->wMinorVersion, 0);
    EXPECT_EQ(Take(status->szVendorInfo), u"Tarvex");
    CoTaskMemFree(status);

    Add(u"one");
    ASSERT_EQ(server_->GetStatus(&status), S_OK);
    EXPECT_EQ(status->dwGroupCount, 1u);
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);
    EXPECT_EQ(server_->GetStatus(nullptr), E_INVALIDARG);
}

TEST_F(Server, AddGroupRegistersByNameAndHandleAndRefusesDuplicates) {
    const Added a = Add(u"Tanks", 0);
    ASSERT_EQ(a.result, S_OK);
    EXPECT_EQ(a.revisedRate, 0u);  // every rate is accepted, 0 included
    EXPECT_NE(a.handle, 0u);

    const Added dup = Add(u"Tanks");
    EXPECT_EQ(dup.result, OPC_E_DUPLICATENAME);
    EXPECT_FALSE(dup.group);
    EXPECT_EQ(dup.handle, 0u);

    ComPtr<IOPCGroupStateMgt> found;
    ASSERT_EQ(server_->GetGroupByName(u"Tanks", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(found.Receive())),
              S_OK);
    EXPECT_EQ(found.Get(), a.group.Get());
    EXPECT_EQ(server_->GetGroupByName(u"tanks", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(found.Receive())),
              E_FAIL);
    EXPECT_EQ(server_->GetGroupByName(nullptr, IID_IUnknown, reinterpret_cast<IUnknown**>(found.Receive())), E_FAIL);
    EXPECT_FALSE(found);

    // Removed, the name is free again.
    EXPECT_EQ(server_->RemoveGroup(a.handle, FALSE), S_OK);
    EXPECT_EQ(Add(u"Tanks").result, S_OK);
}

TEST_F(Server, AddGroupChecksItsOutPointersBeforeChangingAnything) {
    OPCHANDLE handle = 0;
    DWORD rate = 0;
    IUnknown* group = nullptr;
    EXPECT_EQ(server_->AddGroup(u"g", FALSE, 1, 0, nullptr, nullptr, 0, nullptr, &rate, IID_IUnknown, &group),
              E_INVALIDARG);
    EXPECT_EQ(server_->AddGroup(u"g", FALSE, 1, 0, nullptr, nullptr, 0, &handle, nullptr, IID_IUnknown, &group),
              E_INVALIDARG);
    EXPECT_EQ(server_->AddGroup(u"g", FALSE, 1, 0, nullptr, nullptr, 0, &handle, &rate, IID_IUnknown, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL), std::vector<std::u16string>{});
    // An interface the group does not offer: nothing stays registered.
    EXPECT_EQ(server_->AddGroup(u"g", FALSE, 1, 0, nullptr, nullptr, 0, &handle, &rate, IID_IOPCServer, &group),
              E_NOINTERFACE);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(Add(u"g").result, S_OK);
}

std::uint32_t IdOfDefaultName(const std::u16string& name) {
    std::uint32_t id = 0;
    for (auto it = name.rbegin() + 1; it != name.rend() - 7; ++it) id = id * 10 + static_cast<std::uint32_t>(*it - u'0');
    return id;
}

std::u16string DefaultNameFor(std::uint32_t id) {
    std::u16string name = u"$Group_";
    do {
        name.push_back(static_cast<char16_t>(u'0' + id % 10));
        id /= 10;
    } while (id != 0);
    return name + u"$";
}

TEST_F(Server, DefaultNamesDifferAndAvoidNamesClientsChose) {
    // Ids come from one counter: n here, n+1 the client's group handle, n+2 the next group's handle, n+3
    // the server's first draw of a default name, which the client has taken.
    const std::uint32_t n = IdOfDefaultName(MakeDefaultGroupName());
    ASSERT_EQ(Add(DefaultNameFor(n + 3).c_str()).result, S_OK);

    const Added first = Add(nullptr);
    ASSERT_EQ(first.result, S_OK);
    EXPECT_EQ(NameOf(first.group.Get()), DefaultNameFor(n + 4));
    const Added second = Add(u"");
    ASSERT_EQ(second.result, S_OK);
    EXPECT_EQ(NameOf(second.group.Get()), DefaultNameFor(n + 6));
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL).size(), 3u);
}

TEST_F(Server, RemoveGroupRefusesHandlesItDoesNotHold) {
    const Added a = Add(u"x");
    EXPECT_EQ(server_->RemoveGroup(0, FALSE), E_INVALIDARG);
    EXPECT_EQ(server_->RemoveGroup(a.handle + 1000, TRUE), E_INVALIDARG);
    EXPECT_EQ(server_->RemoveGroup(a.handle, FALSE), S_OK);
    EXPECT_EQ(server_->RemoveGroup(a.handle, FALSE), E_INVALIDARG);
}

TEST_F(Server, GroupEnumeratorsListEveryGroupInNameOrder) {
    HRESULT result = S_OK;
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL, &result), std::vector<std::u16string>{});
    EXPECT_EQ(result, S_FALSE);

    const Added b = Add(u"beta");
    const Added a = Add(u"alpha");
    const Added z = Add(u"Zeta");  // upper case sorts first by code unit
    const std::vector<std::u16string> sorted{u"Zeta", u"alpha", u"beta"};
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL, &result), sorted);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(EnumeratedNames(static_cast<OPCENUMSCOPE>(99)), sorted);  // any other scope lists all
    for (OPCENUMSCOPE publicScope : {OPC_ENUM_PUBLIC, OPC_ENUM_PUBLIC_CONNECTIONS}) {
        EXPECT_EQ(EnumeratedNames(publicScope, &result), std::vector<std::u16string>{});
        EXPECT_EQ(result, S_FALSE);
    }

    ComPtr<IEnumUnknown> groups;
    ASSERT_EQ(server_->CreateGroupEnumerator(OPC_ENUM_PRIVATE, IID_IEnumUnknown,
                                             reinterpret_cast<IUnknown**>(groups.Receive())),
              S_OK);
    IUnknown* got[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(groups->Next(4, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    const IOPCGroupStateMgt* expected[] = {z.group.Get(), a.group.Get(), b.group.Get()};
    for (ULONG i = 0; i < fetched; ++i) {
        ComPtr<IOPCGroupStateMgt> state;
        ASSERT_EQ(got[i]->QueryInterface(IID_IOPCGroupStateMgt, state.ReceiveVoid()), S_OK);
        EXPECT_EQ(state.Get(), expected[i]);
        got[i]->Release();
    }

    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(server_->CreateGroupEnumerator(OPC_ENUM_ALL, IID_IOPCServer, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Server, ErrorStringsComeFromTheMessageTable) {
    LPWSTR text = nullptr;
    ASSERT_EQ(server_->GetErrorString(OPC_E_INVALIDHANDLE, 0x409, &text), S_OK);
    EXPECT_EQ(Take(text), u"The value of the handle is invalid.");
    ASSERT_EQ(server_->GetErrorString(OPC_E_DUPLICATENAME, 0x409, &text), S_OK);
    EXPECT_EQ(Take(text), u"Duplicate name not allowed.");
    // No device server bound and no text of ours.
    EXPECT_EQ(server_->GetErrorString(static_cast<HRESULT>(0x80048021u), 0x409, &text), E_FAIL);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(server_->GetErrorString(0x12345, 0x409, nullptr), E_INVALIDARG);
}

TEST_F(Server, EveryBrowseRequestGetsAnObjectOfItsOwn) {
    ComPtr<IOPCBrowseServerAddressSpace> first, second;
    ASSERT_EQ(server_->QueryInterface(IID_IOPCBrowseServerAddressSpace, first.ReceiveVoid()), S_OK);
    ASSERT_EQ(server_->QueryInterface(IID_IOPCBrowseServerAddressSpace, second.ReceiveVoid()), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    ComPtr<IUnknown> other;
    EXPECT_EQ(server_->QueryInterface(IID_IOPCItemMgt, other.ReceiveVoid()), E_NOINTERFACE);
}

}  // namespace
}  // namespace qy::opc::test
