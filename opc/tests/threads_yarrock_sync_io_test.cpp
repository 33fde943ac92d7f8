// Synchronous reads and writes of a group's items against the simulation device server, through a
// client session: what is written is what a device read gives back, and the cache follows the items'
// activity.
#include <gtest/gtest.h>

#include <thread>

#include "tests/opcclient/yarrock_group_fixture.h"
#include "platform/com/dispatch.h"

namespace qy::opc::test {
namespace {

using YarrockSyncIO = SimulationServerTest;

struct Entry {
    HRESULT error;
    OPCHANDLE client;
    WORD quality;
    ComVariant value;
};

// Each call on a thread of its own: the device server keeps a record per calling thread (see WriteValue).
std::pair<HRESULT, std::vector<Entry>> Read(IOPCSyncIO* io, OPCDATASOURCE source, std::vector<OPCHANDLE> handles) {
    std::pair<HRESULT, std::vector<Entry>> out{E_FAIL, {}};
    std::thread([&] {
        OPCITEMSTATE* states = nullptr;
        HRESULT* errors = nullptr;
        out.first = io->Read(source, DWORD(handles.size()), handles.data(), &states, &errors);
        for (std::size_t i = 0; states && errors && i < handles.size(); ++i) {
            ComVariant value;
            *value.Receive() = states[i].vDataValue;
            out.second.push_back({errors[i], states[i].hClient, states[i].wQuality, std::move(value)});
        }
        CoTaskMemFree(states);
        CoTaskMemFree(errors);
    }).join();
    return out;
}

std::pair<HRESULT, std::vector<HRESULT>> Write(IOPCSyncIO* io, std::vector<OPCHANDLE> handles,
                                               std::vector<VARIANT> values) {
    std::pair<HRESULT, std::vector<HRESULT>> out{E_FAIL, {}};
    std::thread([&] {
        HRESULT* errors = nullptr;
        out.first = io->Write(DWORD(handles.size()), handles.data(), values.data(), &errors);
        if (errors) out.second.assign(errors, errors + handles.size());
        CoTaskMemFree(errors);
    }).join();
    return out;
}

TEST_F(YarrockSyncIO, WhatIsWrittenIsReadBackAndTheCacheFollowsActivity) {
    TestGroup g = AddGroup(u"sync", TRUE, 100, 9);
    ASSERT_EQ(g.itemHandles.size(), 2u);
    const OPCHANDLE setpoint = g.itemHandles[0];
    const OPCHANDLE counter = g.itemHandles[1];

    VARIANT real;
    real.vt = VT_R8;
    real.dblVal = 2.5;
    ComVariant text;
    text.get().vt = VT_BSTR;
    text.get().bstrVal = SysAllocString(u"17");
    const auto written = Write(g.sync.Get(), {setpoint, 0xBAD, counter}, {real, real, text.get()});
    EXPECT_EQ(written.first, S_FALSE);
    EXPECT_EQ(written.second, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK}));

    auto read = Read(g.sync.Get(), OPC_DS_DEVICE, {setpoint, counter, 0xBAD});
    EXPECT_EQ(read.first, S_FALSE);
    ASSERT_EQ(read.second.size(), 3u);
    EXPECT_EQ(read.second[0].client, kSetpointClient);
    EXPECT_EQ(read.second[0].quality, OPC_QUALITY_GOOD);
    EXPECT_EQ(read.second[0].value.vt(), VT_R4);
    EXPECT_FLOAT_EQ(read.second[0].value.get().fltVal, 2.5f);
    EXPECT_EQ(read.second[1].value.vt(), VT_I4);
    EXPECT_EQ(read.second[1].value.get().lVal, 17);
    EXPECT_EQ(read.second[2].error, OPC_E_INVALIDHANDLE);
    EXPECT_EQ(read.second[2].value.vt(), VT_EMPTY);

    HRESULT* errors = nullptr;
    OPCHANDLE idle = counter;
    ASSERT_EQ(g.items->SetActiveState(1, &idle, FALSE, &errors), S_OK);
    CoTaskMemFree(errors);
    read = Read(g.sync.Get(), OPC_DS_CACHE, {setpoint, counter});
    EXPECT_EQ(read.first, S_OK);
    ASSERT_EQ(read.second.size(), 2u);
    EXPECT_EQ(read.second[0].quality, OPC_QUALITY_GOOD);
    EXPECT_FLOAT_EQ(read.second[0].value.get().fltVal, 2.5f);
    // Not advised any more: the value last read, out of service.
    EXPECT_EQ(read.second[1].quality, OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_EQ(read.second[1].value.get().lVal, 17);
}

}  // namespace
}  // namespace qy::opc::test
