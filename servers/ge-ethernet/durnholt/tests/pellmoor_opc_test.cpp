// Pellmoor, the OPC server build of this server, in-process: the build's own registry key binds Durnholt,
// and an OPC group on it writes and reads a controller simulator's registers (127.34.3.1) by item string
// and by configured tag.
#include <gtest/gtest.h>

#include <thread>

#include "opc/binding/device_server_binding.h"
#include "opc/binding/server_build.h"
#include "opc/server/opc_server.h"
#include "platform/com/dispatch.h"
#include "tests/serverhost/durnholt_host.h"

namespace qy::durnholt::test {
namespace {

class PellmoorTest : public DurnholtHostTest {};

// The whole client runs on a thread of its own: the device server keeps a record per calling thread,
// which must end before the library is unloaded.
TEST_F(PellmoorTest, AGroupWritesAndReadsTheController) {
    auto sim = Simulator("127.34.3.1");
    sim->SetWord(Segment::R, 9, 1234);
    ASSERT_NO_FATAL_FAILURE(ConfigureControllers({{"PLC", "127.34.3.1"}}, {{"PLC", "Level", "%R:10", "VT_I2"}}));
    std::thread([&] {
        using namespace qy::opc;
        ASSERT_EQ(BindDeviceServer(PellmoorBuild()), S_OK);
        {
            COPCServer* created = nullptr;
            ASSERT_EQ(COPCServer::Create(&created), S_OK);
            auto server = ComPtr<IOPCServer>::Adopt(created);
            OPCHANDLE group = 0;
            DWORD revised = 0;
            ComPtr<IOPCItemMgt> items;
            ASSERT_EQ(server->AddGroup(u"plc", TRUE, 100, 1, nullptr, nullptr, 0, &group, &revised, IID_IOPCItemMgt,
                                       reinterpret_cast<IUnknown**>(items.Receive())),
                      S_OK);
            OPCITEMDEF defs[] = {
                {nullptr, const_cast<LPWSTR>(u"PLC\\Level"), TRUE, 1, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC\\%R:20"), TRUE, 2, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC\\%R:0"), TRUE, 3, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC\\%M:BIT:2"), TRUE, 4, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC\\%M:BIT:3"), TRUE, 5, 0, nullptr, VT_EMPTY, 0},
            };
            OPCITEMRESULT* results = nullptr;
            HRESULT* errors = nullptr;
            ASSERT_EQ(items->AddItems(5, defs, &results, &errors), S_FALSE);
            EXPECT_EQ(errors[0], S_OK);
            EXPECT_EQ(errors[1], S_OK);
            EXPECT_NE(errors[2], S_OK) << "offset 0 names no register";
            EXPECT_EQ(errors[3], S_OK);
            EXPECT_EQ(errors[4], S_OK);
            EXPECT_EQ(results[0].vtCanonicalDataType, VT_I2);
            OPCHANDLE handles[] = {results[0].hServer, results[1].hServer};
            OPCHANDLE bits[] = {results[3].hServer, results[4].hServer};
            CoTaskMemFree(results);
            CoTaskMemFree(errors);

            // One bit is one VT_BOOL, whatever its neighbours in the byte the controller answers: in 0xFB,
            // zero-based bit 1 (%M:BIT:2) is set and bit 2 (%M:BIT:3) is the only one clear.
            sim->WriteBytes(Segment::M, 0, HostBytes{0xFB});
            ComPtr<IOPCSyncIO> bitIo;
            ASSERT_EQ(items->QueryInterface(IID_IOPCSyncIO, bitIo.ReceiveVoid()), S_OK);
            OPCITEMSTATE* bitStates = nullptr;
            ASSERT_EQ(bitIo->Read(OPC_DS_DEVICE, 2, bits, &bitStates, &errors), S_OK);
            EXPECT_EQ(bitStates[0].vDataValue.vt, VT_BOOL);
            EXPECT_EQ(bitStates[0].vDataValue.boolVal, VARIANT_TRUE);
            EXPECT_EQ(bitStates[1].vDataValue.vt, VT_BOOL);
            EXPECT_EQ(bitStates[1].vDataValue.boolVal, VARIANT_FALSE);
            CoTaskMemFree(bitStates);
            CoTaskMemFree(errors);
            ASSERT_EQ(items->RemoveItems(2, bits, &errors), S_OK);
            CoTaskMemFree(errors);

            ComPtr<IOPCSyncIO> io;
            ASSERT_EQ(items->QueryInterface(IID_IOPCSyncIO, io.ReceiveVoid()), S_OK);
            OPCITEMSTATE* states = nullptr;
            ASSERT_EQ(io->Read(OPC_DS_DEVICE, 1, handles, &states, &errors), S_OK);
            EXPECT_EQ(states[0].wQuality, OPC_QUALITY_GOOD);
            EXPECT_EQ(states[0].vDataValue.vt, VT_I2);
            EXPECT_EQ(states[0].vDataValue.iVal, 1234);
            CoTaskMemFree(states);
            CoTaskMemFree(errors);

            VARIANT values[2];
            values[0].vt = VT_I4;
            values[0].lVal = -5;
            values[1].vt = VT_I4;
            values[1].lVal = 0x0708;
            ASSERT_EQ(io->Write(2, handles, values, &errors), S_OK);
            CoTaskMemFree(errors);
            EXPECT_EQ(sim->Word(Segment::R, 9), 0xFFFB);
            EXPECT_EQ(sim->Word(Segment::R, 19), 0x0708);

            sim->SetWord(Segment::R, 19, 42);
            ASSERT_EQ(io->Read(OPC_DS_DEVICE, 2, handles, &states, &errors), S_OK);
            EXPECT_EQ(states[0].vDataValue.iVal, -5);
            EXPECT_EQ(states[1].vDataValue.vt, VT_I2);
            EXPECT_EQ(states[1].vDataValue.iVal, 42);
            CoTaskMemFree(states);
            CoTaskMemFree(errors);

            ASSERT_EQ(items->RemoveItems(2, handles, &errors), S_OK);
            CoTaskMemFree(errors);
            EXPECT_EQ(server->RemoveGroup(group, TRUE), S_OK);
        }
        EXPECT_EQ(ReleaseDeviceServer(), S_OK);
    }).join();
    EXPECT_EQ(sim->Snapshot().malformed, 0u) << sim->LastMalformed();
}

}  // namespace
}  // namespace qy::durnholt::test
