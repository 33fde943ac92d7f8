/*
 * Gives each test a bound device server, an OPC server object and one active group, and tears them
 * down in reverse. SetUp binds the probe library through the registry and also loads it directly,
 * so that tests can reach the probe's own entry points through function pointers. Tests then drive
 * both ends: the group through its COM interfaces, and the device through those pointers. The
 * helpers copy returned arrays into vectors and free them, so tests can compare plain values.
 */
#pragma once
// A server bound to the item probe (item_probe.h), one group on it, and helpers that call the group as a
// client does and free what it hands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/binding/device_server_binding.h"
#include "opc/server/opc_server.h"
#include "opc/tests/item_probe.h"
#include "opc/tests/opc_test_support.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/library.h"

namespace qy::opc::test {

struct Added {
    HRESULT hr = E_FAIL;
    std::vector<OPCHANDLE> handles;  // 0 for a refused item
    std::vector<HRESULT> errors;
    std::vector<OPCITEMRESULT> results;
};

class ItemProbeTest : public RegistryTest {
protected:
    void SetUp() override {
        // The base call comes first because it installs the fresh registry that SetLaunch then
        // writes to.
        RegistryTest::SetUp();
        SetLaunch(QY_OPC_ITEM_PROBE_PATH);
        ASSERT_EQ(BindDeviceServer(TestBuild()), S_OK);
        bound_ = true;
        library_ = LoadLibrary(QY_OPC_ITEM_PROBE_PATH);
        ASSERT_NE(library_, nullptr);
        readCounters_ = Resolve<PFN_ProbeReadCounters>("ProbeReadCounters");
        cell_ = Resolve<PFN_ProbeCell>("ProbeCell");
        setCell_ = Resolve<PFN_ProbeSetCell>("ProbeSetCell");
        setStatus_ = Resolve<PFN_ProbeSetStatus>("ProbeSetStatus");
        deliver_ = Resolve<PFN_ProbeDeliverAdvises>("ProbeDeliverAdvises");
        flood_ = Resolve<PFN_ProbeSetFlood>("ProbeSetFlood");
        COPCServer* created = nullptr;
        ASSERT_EQ(COPCServer::Create(&created), S_OK);
        server_ = ComPtr<IOPCServer>::Adopt(created);
        group_ = AddGroup(u"items", TRUE);
        ASSERT_TRUE(group_);
    }

    // Runs even when an assertion ended SetUp early, hence the checks on what was reached.
    // Flooding stops while its function pointer is still valid, and group and server are released
    // before the device server is unbound.
    void TearDown() override {
        if (flood_) flood_(FALSE);
        group_ = {};
        server_ = {};
        if (library_) FreeLibrary(library_);
        if (bound_) {
            EXPECT_EQ(ReleaseDeviceServer(), S_OK);
        }
    }

    // A missing entry point fails the test but still returns null, because a fatal assertion can
    // only be used in a function returning void.
    template <typename Fn>
    Fn Resolve(const char* name) {
        auto fn = reinterpret_cast<Fn>(GetProcAddress(library_, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    ComPtr<IOPCItemMgt> AddGroup(const char16_t* name, BOOL active, OPCHANDLE* handle = nullptr) {
        OPCHANDLE h = 0;
        DWORD revised = 0;
        ComPtr<IOPCItemMgt> group;
        EXPECT_EQ(server_->AddGroup(name, active, 100, 7, nullptr, nullptr, 0, &h, &revised, IID_IOPCItemMgt,
                                    reinterpret_cast<IUnknown**>(group.Receive())),
                  S_OK);
        if (handle) *handle = h;
        return group;
    }

    template <typename I>
    ComPtr<I> As(IUnknown* object, const IID& iid) {
        ComPtr<I> out;
        EXPECT_EQ(object->QueryInterface(iid, out.ReceiveVoid()), S_OK);
        return out;
    }

    // The definition keeps only the pointer to the id, so the string has to outlive the AddItems
    // call; a literal does.
    static OPCITEMDEF Def(const char16_t* id, BOOL active = TRUE, OPCHANDLE client = 0, VARTYPE requested = VT_EMPTY) {
        return {nullptr, const_cast<LPWSTR>(id), active, client, 0, nullptr, requested, 0};
    }

    // Entry i of each vector belongs to defs[i]. If the call leaves either array null, the vectors
    // stay empty and only hr tells the outcome.
    Added Add(std::vector<OPCITEMDEF> defs, IOPCItemMgt* group = nullptr) {
        Added added;
        OPCITEMRESULT* results = nullptr;
        HRESULT* errors = nullptr;
        added.hr =
            (group ? group : group_.Get())->AddItems(static_cast<DWORD>(defs.size()), defs.data(), &results, &errors);
        if (results && errors) {
            for (std::size_t i = 0; i < defs.size(); ++i) {
                added.results.push_back(results[i]);
                added.errors.push_back(errors[i]);
                added.handles.push_back(results[i].hServer);
            }
        }
        CoTaskMemFree(results);
        CoTaskMemFree(errors);
        return added;
    }

    OPCHANDLE AddOne(const char16_t* id, BOOL active = TRUE, OPCHANDLE client = 0) {
        const Added added = Add({Def(id, active, client)});
        EXPECT_EQ(added.hr, S_OK) << std::string(id, id + std::char_traits<char16_t>::length(id));
        return added.handles.empty() ? 0 : added.handles[0];
    }

    // Errors of an IOPCItemMgt call that fills one error array, array freed.
    template <typename Call>
    static std::pair<HRESULT, std::vector<HRESULT>> Errors(DWORD count, Call call) {
        HRESULT* errors = nullptr;
        const HRESULT hr = call(&errors);
        std::vector<HRESULT> copy;
        // The count must equal the number of errors the call allocates, since that many are read.
        if (errors) copy.assign(errors, errors + count);
        CoTaskMemFree(errors);
        return {hr, copy};
    }

    ProbeCounters Counters() {
        ProbeCounters counters{};
        readCounters_(&counters);
        return counters;
    }

    // TearDown empties these two by hand, because member destructors would run only after
    // ReleaseDeviceServer.
    ComPtr<IOPCServer> server_;
    ComPtr<IOPCItemMgt> group_;
    HMODULE library_ = nullptr;
    bool bound_ = false;
    PFN_ProbeReadCounters readCounters_ = nullptr;
    PFN_ProbeCell cell_ = nullptr;
    PFN_ProbeSetCell setCell_ = nullptr;
    PFN_ProbeSetStatus setStatus_ = nullptr;
    PFN_ProbeDeliverAdvises deliver_ = nullptr;
    PFN_ProbeSetFlood flood_ = nullptr;
};

}  // namespace qy::opc::test
