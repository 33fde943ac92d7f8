/*
 * Drives COPCServer through its COM interfaces and checks result codes, out values and object
 * lifetimes. The fixture's tests run on a fake system clock that is installed before the server is
 * made, and they mostly add groups through Add, whose smart pointer holds the group while the test
 * looks at it. The tests after them do without the fixture: they create servers directly or
 * through ServerClassFactory, make a worker's start fail, and aggregate the server into another
 * object. Those compare use counts and the module's lock count, which are shared by the whole
 * process, so workers left over from earlier tests matter to them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "opc/io/async_io_mgr.h"
#include "opc/groups/group_names.h"
#include "opc/module/module.h"
#include "opc/server/opc_server.h"
#include "opc/module/server_class_factory.h"
#include "opc/module/shared_manager.h"
#include "opc/datachange/update_scan_mgr.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/clock.h"

namespace qy::opc::test {
namespace {

constexpr std::uint64_t kStart = 133'000'000'000'000'000ull;

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock has to be in place before Create, because the server's start time is expected
        // to be exactly kStart.
        SetSystemClockSource(&clock_);
        COPCServer* created = nullptr;
        ASSERT_EQ(COPCServer::Create(&created), S_OK);
        // Create hands out one reference and Adopt takes it over; one more AddRef here would keep
        // the server alive past TearDown.
        server_ = ComPtr<IOPCServer>::Adopt(created);
    }
    void TearDown() override {
        server_.Reset();
        // The global source points into this fixture, so it must be cleared before the fixture is
        // destroyed, and after the server that reads it has been released.
        SetSystemClockSource(nullptr);
    }

    // What one AddGroup call gave back. The group pointer is a reference of the test's own,
    // separate from the server's registration of the group.
    struct Added {
        HRESULT result;
        OPCHANDLE handle;
        DWORD revisedRate;
        ComPtr<IOPCGroupStateMgt> group;
    };
    Added Add(const char16_t* name, DWORD rate = 1000, BOOL active = FALSE) {
        // The outputs start as 0xDEAD so that a test can tell a written zero from an untouched
        // value: the duplicate-name test expects handle 0 after a failure.
        Added a{E_UNEXPECTED, 0xDEAD, 0xDEAD, {}};
        a.result = server_->AddGroup(name, active, rate, 77, nullptr, nullptr, 0x409, &a.handle, &a.revisedRate,
                                     IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(a.group.Receive()));
        return a;
    }
    // GetState fills eight outputs and is given room for all of them, though just the name is used
    // here.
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
    // Collects the names a scope enumerates. The enumerator's own HRESULT goes to result if the
    // caller wants it, since an empty list alone does not tell an empty scope from a failed call.
    std::vector<std::u16string> EnumeratedNames(OPCENUMSCOPE scope, HRESULT* result = nullptr) {
        ComPtr<IEnumString> names;
        const HRESULT hr =
            server_->CreateGroupEnumerator(scope, IID_IEnumString, reinterpret_cast<IUnknown**>(names.Receive()));
        if (result) *result = hr;
        std::vector<std::u16string> out;
        if (!names) return out;
        // COM allows a null fetched count because one string is asked for at a time. The loop ends
        // at the first result other than S_OK.
        LPOLESTR text = nullptr;
        while (names->Next(1, &text, nullptr) == S_OK) out.push_back(Take(text));
        return out;
    }

    FakeSystemClock clock_{kStart};
    ComPtr<IOPCServer> server_;
};

TEST_F(Server, StatusRightAfterCreationShowsNoUpdateAndNoGroup) {
    // FILETIME counts in units of 100 ns, so this moves the clock half a second on. The start time
    // must stay at kStart while the current time follows.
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

    // The returned Added is dropped at once and its group reference with it, so the count of 1
    // below shows that the server itself keeps the group.
    Add(u"one");
    ASSERT_EQ(server_->GetStatus(&status), S_OK);
    EXPECT_EQ(status->dwGroupCount, 1u);
    // The vendor string is an allocation of its own and must be freed before the block that holds
    // its pointer.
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
    // Names are matched by exact case: "tanks" does not find "Tanks".
    EXPECT_EQ(server_->GetGroupByName(u"tanks", IID_IOPCGroupStateMgt, reinterpret_cast<IUnknown**>(found.Receive())),
              E_FAIL);
    EXPECT_EQ(server_->GetGroupByName(nullptr, IID_IUnknown, reinterpret_cast<IUnknown**>(found.Receive())), E_FAIL);
    // The first lookup had filled this pointer, so the failed lookups must leave it empty.
    EXPECT_FALSE(found);

    // Removed, the name is free again.
    EXPECT_EQ(server_->RemoveGroup(a.handle, FALSE), S_OK);
    // The removed group is still referenced through a, so it is RemoveGroup that frees the name,
    // not the end of the group.
    EXPECT_EQ(Add(u"Tanks").result, S_OK);
}

TEST_F(Server, AddGroupChecksItsOutPointersBeforeChangingAnything) {
    OPCHANDLE handle = 0;
    DWORD rate = 0;
    IUnknown* group = nullptr;
    // Each of the three calls leaves out one required out pointer, in turn the handle, the revised
    // rate and the group. The name is usable each time, so the missing pointer is the reason for
    // the refusal.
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
    // The same name again: a group left registered by the refused call would turn this into
    // OPC_E_DUPLICATENAME.
    EXPECT_EQ(Add(u"g").result, S_OK);
}

// Reads the id back out of a default name, whose digits stand with the lowest first. "$Group_321$"
// gives 123.
std::uint32_t IdOfDefaultName(const std::u16string& name) {
    std::uint32_t id = 0;
    // Walks backwards from just before the closing $ and stops ahead of the seven characters of
    // "$Group_". For "321" id grows 1, 12, 123. A name without that frame would break the iterator
    // range.
    for (auto it = name.rbegin() + 1; it != name.rend() - 7; ++it) id = id * 10 + static_cast<std::uint32_t>(*it - u'0');
    return id;
}

// The inverse of IdOfDefaultName: 120 becomes "$Group_021$".
std::u16string DefaultNameFor(std::uint32_t id) {
    std::u16string name = u"$Group_";
    // The body runs at least once, so id 0 still gets a digit: "$Group_0$".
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
    // With n = 10 the client takes the name of id 13, while its own handle uses up 11. The
    // arithmetic holds as long as nothing else draws from the counter during the test.
    ASSERT_EQ(Add(DefaultNameFor(n + 3).c_str()).result, S_OK);

    // For n = 10 the handle is 12, the draw 13 hits the client's name, and the next draw, 14,
    // becomes the name.
    const Added first = Add(nullptr);
    ASSERT_EQ(first.result, S_OK);
    EXPECT_EQ(NameOf(first.group.Get()), DefaultNameFor(n + 4));
    // An empty name is treated like a null one. The handle takes 15 and the name 16, with no
    // collision this time.
    const Added second = Add(u"");
    ASSERT_EQ(second.result, S_OK);
    EXPECT_EQ(NameOf(second.group.Get()), DefaultNameFor(n + 6));
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL).size(), 3u);
}

TEST_F(Server, RemoveGroupRefusesHandlesItDoesNotHold) {
    const Added a = Add(u"x");
    EXPECT_EQ(server_->RemoveGroup(0, FALSE), E_INVALIDARG);
    // Far above any handle given out here; the force flag does not make an unknown handle
    // acceptable.
    EXPECT_EQ(server_->RemoveGroup(a.handle + 1000, TRUE), E_INVALIDARG);
    EXPECT_EQ(server_->RemoveGroup(a.handle, FALSE), S_OK);
    EXPECT_EQ(server_->RemoveGroup(a.handle, FALSE), E_INVALIDARG);
}

TEST_F(Server, GroupEnumeratorsListEveryGroupInNameOrder) {
    HRESULT result = S_OK;
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL, &result), std::vector<std::u16string>{});
    EXPECT_EQ(result, S_FALSE);

    // Added out of order, so a list in order of arrival would not pass for a sorted one.
    const Added b = Add(u"beta");
    const Added a = Add(u"alpha");
    const Added z = Add(u"Zeta");  // upper case sorts first by code unit
    const std::vector<std::u16string> sorted{u"Zeta", u"alpha", u"beta"};
    EXPECT_EQ(EnumeratedNames(OPC_ENUM_ALL, &result), sorted);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(EnumeratedNames(static_cast<OPCENUMSCOPE>(99)), sorted);  // any other scope lists all
    // AddGroup makes private groups, so the public scopes stay empty and say so with S_FALSE, even
    // with three groups present.
    for (OPCENUMSCOPE publicScope : {OPC_ENUM_PUBLIC, OPC_ENUM_PUBLIC_CONNECTIONS}) {
        EXPECT_EQ(EnumeratedNames(publicScope, &result), std::vector<std::u16string>{});
        EXPECT_EQ(result, S_FALSE);
    }

    ComPtr<IEnumUnknown> groups;
    ASSERT_EQ(server_->CreateGroupEnumerator(OPC_ENUM_PRIVATE, IID_IEnumUnknown,
                                             reinterpret_cast<IUnknown**>(groups.Receive())),
              S_OK);
    // Room for four with three groups there: Next reports S_FALSE for the short count but still
    // hands over the three it has.
    IUnknown* got[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(groups->Next(4, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    // The same order as the names: Zeta, alpha, beta.
    const IOPCGroupStateMgt* expected[] = {z.group.Get(), a.group.Get(), b.group.Get()};
    // The entries are IUnknown pointers, so each is asked for the state interface before the
    // addresses are compared. Next passed a reference with each entry, which the loop has to
    // release.
    for (ULONG i = 0; i < fetched; ++i) {
        ComPtr<IOPCGroupStateMgt> state;
        ASSERT_EQ(got[i]->QueryInterface(IID_IOPCGroupStateMgt, state.ReceiveVoid()), S_OK);
        EXPECT_EQ(state.Get(), expected[i]);
        got[i]->Release();
    }

    // Starts as a non-null marker, so the null below proves that the failing call wrote it.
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

TEST_F(Server, ErrorStringsOfTheCommonCodesThisServerReturnsComeFromTheSystemTexts) {
    const std::pair<HRESULT, std::u16string> cases[] = {
        {E_INVALIDARG, u"The parameter is incorrect."},
        {E_FAIL, u"Unspecified error"},
        {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
        {E_NOINTERFACE, u"No such interface supported"},
        {E_NOTIMPL, u"Not implemented"},
        {OLE_E_NOCONNECTION, u"There is no connection for this connection ID"},
        {DV_E_FORMATETC, u"Invalid FORMATETC structure"},
        {DV_E_LINDEX, u"Invalid lindex"},
        {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    };
    // Whole texts are compared, so a trailing line break, as system messages often have, would
    // fail. The code is printed in hex to show which case failed.
    for (const auto& [code, expected] : cases) {
        LPWSTR text = nullptr;
        EXPECT_EQ(server_->GetErrorString(code, 0x409, &text), S_OK) << std::hex << code;
        EXPECT_EQ(Take(text), expected) << std::hex << code;
    }
}

TEST_F(Server, EveryBrowseRequestGetsAnObjectOfItsOwn) {
    ComPtr<IOPCBrowseServerAddressSpace> first, second;
    // The first object is still held when the second is asked for, so different addresses really
    // mean two objects and not reused memory.
    ASSERT_EQ(server_->QueryInterface(IID_IOPCBrowseServerAddressSpace, first.ReceiveVoid()), S_OK);
    ASSERT_EQ(server_->QueryInterface(IID_IOPCBrowseServerAddressSpace, second.ReceiveVoid()), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    ComPtr<IUnknown> other;
    EXPECT_EQ(server_->QueryInterface(IID_IOPCItemMgt, other.ReceiveVoid()), E_NOINTERFACE);
}

// Server objects are built with both workers running, or not at all.
template <typename Manager>
void ExpectNoServerWithoutWorker() {
    // A baseline, not an assumed zero: the check at the end is that the failures leave the count
    // as they found it.
    const LONG locks = Module::Instance().LockCount();
    // Stands in for the worker's normal creation and throws what std::thread throws when no thread
    // can be had. The previous factory is kept and must be put back, or every later server in the
    // process would fail too.
    const auto previous = SharedManager<Manager>::ReplaceFactory([]() -> std::unique_ptr<Manager> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    COPCServer* server = reinterpret_cast<COPCServer*>(1);
    EXPECT_EQ(COPCServer::Create(&server), E_OUTOFMEMORY);
    EXPECT_EQ(server, nullptr);
    // The same failure by the route COM clients take: the class factory must pass on the code and
    // null its output as well.
    auto factory = ComPtr<ServerClassFactory>::Adopt(new ServerClassFactory);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOPCServer, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
    SharedManager<Manager>::ReplaceFactory(previous);
    // Both managers are checked whichever one failed, so a worker acquired before the other's
    // failure must have been given back.
    EXPECT_EQ(SharedManager<CAsyncIOMgr>::UseCount(), 0u) << "nothing is left acquired";
    EXPECT_EQ(SharedManager<CUpdateScanMgr>::UseCount(), 0u);
    // The class factory is still alive here, so an equal count also shows that it takes no module
    // lock by itself.
    EXPECT_EQ(Module::Instance().LockCount(), locks);
}

TEST(ServerConstruction, FailsWhenAWorkerCannotBeStarted) {
    // The workers of the servers of earlier tests may still be going (a scan letting go of its group).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The replaced factory is reached only when no manager exists, since a further Acquire shares
    // the running one. The wait is bounded: past the deadline the test goes on and the zero-count
    // checks fail instead of the loop hanging.
    while ((SharedManager<CAsyncIOMgr>::UseCount() != 0 || SharedManager<CUpdateScanMgr>::UseCount() != 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Each worker fails in turn while the other can start normally, so cleanup is tested for both.
    ExpectNoServerWithoutWorker<CUpdateScanMgr>();
    ExpectNoServerWithoutWorker<CAsyncIOMgr>();
    COPCServer* server = nullptr;
    // A normal creation afterwards shows that the real factories are back and that one server uses
    // each worker once.
    ASSERT_EQ(COPCServer::Create(&server), S_OK);
    EXPECT_EQ(SharedManager<CAsyncIOMgr>::UseCount(), 1u);
    EXPECT_EQ(SharedManager<CUpdateScanMgr>::UseCount(), 1u);
    server->Release();
}

// An object that aggregates the server: it answers IUnknown itself and everything else through the
// server's own IUnknown. Its references are counted, never freed (it lives on the test's stack).
class Aggregate final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // Answered with the owner's own pointer and never forwarded, because COM takes equal
        // IUnknown pointers to mean the same object.
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (inner == nullptr) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return inner->QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    // The server's own IUnknown, filled in by CreateInstance. It is a plain pointer, so the test
    // has to release it by hand.
    IUnknown* inner = nullptr;
    // The initial 1 stands for the test's own hold on the object.
    std::atomic<ULONG> references{1};
};

TEST(ServerAggregation, TheServerCanBePartOfAnotherObject) {
    const LONG locks = Module::Instance().LockCount();
    auto factory = ComPtr<ServerClassFactory>::Adopt(new ServerClassFactory);
    Aggregate outer;
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IOPCServer, &refused), CLASS_E_NOAGGREGATION)
        << "an aggregating object asks for the inner IUnknown";
    EXPECT_EQ(refused, nullptr);
    // Writes the inner pointer straight into outer, from where QueryInterface starts forwarding to
    // the server.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(outer.references.load(), 1u) << "the server does not hold its owner";

    IOPCServer* server = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IOPCServer, reinterpret_cast<void**>(&server)), S_OK);
    EXPECT_EQ(outer.references.load(), 2u) << "an interface of the server counts on the owner";
    IUnknown* identity = nullptr;
    ASSERT_EQ(server->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "one identity: the owner's";
    identity->Release();
    ComPtr<IUnknown> browse;
    EXPECT_EQ(server->QueryInterface(IID_IOPCBrowseServerAddressSpace, browse.ReceiveVoid()), S_OK)
        << "the server's other interfaces are reached through the owner";

    OPCHANDLE handle = 0;
    DWORD revised = 0;
    ComPtr<IUnknown> group;
    EXPECT_EQ(server->AddGroup(u"aggregated", FALSE, 100, 1, nullptr, nullptr, 0, &handle, &revised, IID_IUnknown,
                               group.Receive()),
              S_OK);
    EXPECT_EQ(server->RemoveGroup(handle, TRUE), S_OK);
    server->Release();
    // The group and the browse object are still held here, so a count of one shows that neither
    // keeps a reference on the owner.
    EXPECT_EQ(outer.references.load(), 1u);
    // Both are let go before the inner release, so the zero and the lock count below are not upset
    // by references the test still holds.
    group = {};
    browse = {};
    EXPECT_EQ(outer.inner->Release(), 0u) << "the owner's release of the inner IUnknown ends the server";
    EXPECT_EQ(Module::Instance().LockCount(), locks);
}

}  // namespace
}  // namespace qy::opc::test
