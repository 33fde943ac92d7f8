/*
 * Drives groups through the client's interfaces: each test gets a new server, adds groups with
 * fixed settings and reads them back with GetState. Names are checked by asking the server for
 * them, so a rename, clone or removal is tested both at the group and in the server's own list.
 * The last tests keep a reference to a group that the server has dropped and expect its methods to
 * answer E_FAIL.
 */
#include <gtest/gtest.h>

#include "opc/server/opc_server.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/com_ptr.h"

namespace qy::opc::test {
namespace {

struct State {
    DWORD rate = 0;
    BOOL active = FALSE;
    std::u16string name;
    LONG bias = 0;
    FLOAT deadband = 0;
    DWORD lcid = 0;
    OPCHANDLE client = 0;
    OPCHANDLE server = 0;
};

class Group : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use server_ without
    // checking it.
    void SetUp() override {
        COPCServer* created = nullptr;
        ASSERT_EQ(COPCServer::Create(&created), S_OK);
        server_ = ComPtr<IOPCServer>::Adopt(created);
    }

    // Settings that a test does not choose are fixed: rate 500, client handle 31, bias -60,
    // deadband 2.5 and locale 0x407. Later checks rely on these numbers, so changing one here
    // means changing them too. The failure check is EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    ComPtr<IOPCGroupStateMgt> Add(const char16_t* name, BOOL active = FALSE, OPCHANDLE* handle = nullptr) {
        OPCHANDLE h = 0;
        DWORD revised = 0;
        LONG bias = -60;
        FLOAT deadband = 2.5f;
        ComPtr<IOPCGroupStateMgt> group;
        EXPECT_EQ(server_->AddGroup(name, active, 500, 31, &bias, &deadband, 0x407, &h, &revised,
                                    IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(group.Receive())),
                  S_OK);
        if (handle) *handle = h;
        return group;
    }

public:
    // Public and static because ExpectDead, which is no member of the fixture, calls it as well.
    // The name starts as null, so a call that fails without setting it leaves no stray pointer for
    // Take.
    static HRESULT Get(IOPCGroupStateMgt* g, State& s) {
        LPWSTR name = nullptr;
        const HRESULT hr =
            g->GetState(&s.rate, &s.active, &name, &s.bias, &s.deadband, &s.lcid, &s.client, &s.server);
        s.name = Take(name);
        return hr;
    }

protected:
    // The reference obtained by the lookup is dropped on return, so asking for a name does not
    // keep the group alive.
    bool Registered(const char16_t* name) {
        ComPtr<IUnknown> found;
        return server_->GetGroupByName(name, IID_IUnknown, found.Receive()) == S_OK;
    }

    ComPtr<IOPCServer> server_;
};

TEST_F(Group, AddGroupAppliesTheRequestedState) {
    OPCHANDLE handle = 0;
    auto g = Add(u"Pumps", TRUE, &handle);
    State s;
    ASSERT_EQ(Get(g.Get(), s), S_OK);
    EXPECT_EQ(s.rate, 500u);
    EXPECT_EQ(s.active, TRUE);
    EXPECT_EQ(s.name, u"Pumps");
    EXPECT_EQ(s.bias, -60);
    EXPECT_FLOAT_EQ(s.deadband, 2.5f);
    EXPECT_EQ(s.lcid, 0x407u);
    EXPECT_EQ(s.client, 31u);
    EXPECT_EQ(s.server, handle);
}

TEST_F(Group, SetStateChangesOnlyWhatIsGiven) {
    auto g = Add(u"g");
    // A marker value: it shows whether SetState wrote to the revised rate.
    DWORD revised = 0xAAAA;
    // The pointer for the revised rate is required even when no rate is passed.
    EXPECT_EQ(g->SetState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    // No rate asked: the revised rate is left alone.
    LONG bias = 120;
    EXPECT_EQ(g->SetState(nullptr, &revised, nullptr, &bias, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(revised, 0xAAAAu);
    // Zero is a real request here, accepted and reported back as 0. Only a null pointer means that
    // the rate is not to change.
    DWORD rate = 0;
    BOOL active = TRUE;
    OPCHANDLE client = 99;
    EXPECT_EQ(g->SetState(&rate, &revised, &active, nullptr, nullptr, nullptr, &client), S_OK);
    EXPECT_EQ(revised, 0u);
    State s;
    ASSERT_EQ(Get(g.Get(), s), S_OK);
    EXPECT_EQ(s.rate, 0u);
    EXPECT_EQ(s.active, TRUE);
    EXPECT_EQ(s.bias, 120);
    // Deadband and locale were passed as null in both calls, so they still hold what Add gave
    // them.
    EXPECT_FLOAT_EQ(s.deadband, 2.5f);
    EXPECT_EQ(s.lcid, 0x407u);
    EXPECT_EQ(s.client, 99u);

    LPWSTR name = nullptr;
    DWORD r;
    BOOL a;
    LONG b;
    FLOAT d;
    DWORD l;
    OPCHANDLE c, h;
    // GetState needs all its out pointers; one missing server handle or name fails the whole call.
    EXPECT_EQ(g->GetState(&r, &a, &name, &b, &d, &l, &c, nullptr), E_INVALIDARG);
    EXPECT_EQ(g->GetState(&r, &a, nullptr, &b, &d, &l, &c, &h), E_INVALIDARG);
}

TEST_F(Group, SetNameRenamesAtTheServerAndRefusesTakenNames) {
    auto g = Add(u"first");
    auto other = Add(u"other");
    EXPECT_EQ(g->SetName(u"first"), OPC_E_DUPLICATENAME);  // its own name too
    EXPECT_EQ(g->SetName(u"other"), OPC_E_DUPLICATENAME);
    ASSERT_EQ(g->SetName(u"second"), S_OK);
    EXPECT_FALSE(Registered(u"first"));
    EXPECT_TRUE(Registered(u"second"));
    EXPECT_TRUE(Registered(u"other"));

    // A null name asks for a generated one, and the group must then be found under that name and
    // no longer under the old one.
    ASSERT_EQ(g->SetName(nullptr), S_OK);
    State s;
    ASSERT_EQ(Get(g.Get(), s), S_OK);
    EXPECT_EQ(s.name.substr(0, 7), u"$Group_");
    EXPECT_FALSE(Registered(u"second"));
    EXPECT_TRUE(Registered(s.name.c_str()));
}

TEST_F(Group, CloneGroupMakesAnInactiveCopyOfTheState) {
    auto g = Add(u"source", TRUE);
    EXPECT_EQ(g->CloneGroup(u"copy", IID_IUnknown, nullptr), E_INVALIDARG);
    // Starts as a bogus non-null pointer, so the check below proves that a refused call clears it.
    // It is a raw pointer because a ComPtr would try to release the 1.
    IUnknown* refused = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(g->CloneGroup(u"source", IID_IUnknown, &refused), OPC_E_DUPLICATENAME);
    EXPECT_EQ(refused, nullptr);
    // The name is free, so this fails on the interface: a group does not offer IOPCServer.
    EXPECT_EQ(g->CloneGroup(u"copy", IID_IOPCServer, &refused), E_NOINTERFACE);
    EXPECT_FALSE(Registered(u"copy"));  // removed again

    ComPtr<IOPCGroupStateMgt> clone;
    ASSERT_EQ(g->CloneGroup(u"copy", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(clone.Receive())), S_OK);
    State original, copy;
    ASSERT_EQ(Get(g.Get(), original), S_OK);
    ASSERT_EQ(Get(clone.Get(), copy), S_OK);
    EXPECT_EQ(copy.name, u"copy");
    // The source is active, so this value cannot have been copied from it.
    EXPECT_EQ(copy.active, FALSE);
    EXPECT_EQ(copy.rate, original.rate);
    EXPECT_EQ(copy.bias, original.bias);
    EXPECT_FLOAT_EQ(copy.deadband, original.deadband);
    EXPECT_EQ(copy.lcid, original.lcid);
    EXPECT_EQ(copy.client, original.client);
    EXPECT_NE(copy.server, original.server);

    ComPtr<IOPCGroupStateMgt> unnamed;
    ASSERT_EQ(g->CloneGroup(nullptr, IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(unnamed.Receive())), S_OK);
    State third;
    ASSERT_EQ(Get(unnamed.Get(), third), S_OK);
    EXPECT_EQ(third.name.substr(0, 7), u"$Group_");
}

// Every method of a group that a client still holds answers E_FAIL once the group is gone, and the
// object stays valid until the client lets go (the sanitizer reports any use after free).
void ExpectDead(IOPCGroupStateMgt* g) {
    State s;
    EXPECT_EQ(Group::Get(g, s), E_FAIL);
    DWORD revised = 0;
    DWORD rate = 10;
    EXPECT_EQ(g->SetState(&rate, &revised, nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(g->SetName(u"again"), E_FAIL);
    IUnknown* clone = nullptr;
    EXPECT_EQ(g->CloneGroup(u"again", IID_IUnknown, &clone), E_FAIL);
    EXPECT_EQ(clone, nullptr);
}

TEST_F(Group, RemovedGroupsFailEveryCallWhileClientsStillHoldThem) {
    // The second pass can add the same name again only because the first removal took it out of
    // the server's list.
    for (BOOL force : {FALSE, TRUE}) {
        OPCHANDLE handle = 0;
        auto g = Add(u"doomed", TRUE, &handle);
        // The client's reference in g does not turn the removal into a failure, with or without
        // force.
        ASSERT_EQ(server_->RemoveGroup(handle, force), S_OK) << force;
        ExpectDead(g.Get());
        EXPECT_FALSE(Registered(u"doomed"));
    }
}

TEST_F(Group, TheServersFinalReleaseRemovesEveryGroupByForce) {
    auto g = Add(u"orphan", TRUE);
    // This is the test's only reference to the server; the group still held in g must not keep the
    // server's groups working.
    server_.Reset();
    ExpectDead(g.Get());
}

}  // namespace
}  // namespace qy::opc::test
