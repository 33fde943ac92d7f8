// Tolvern, the OPC server build of this server, in-process: the build's own registry key binds Wenlow, and
// an OPC group on it reads and writes a PLC-5's data table in the dtl32.dll stand-in by item string and by
// configured tag; the writes are read back from the stand-in's memory.
#include <gtest/gtest.h>

#include <thread>

#include "opc/binding/device_server_binding.h"
#include "opc/binding/server_build.h"
#include "opc/server/opc_server.h"
#include "platform/com/dispatch.h"
#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

class TolvernTest : public WenlowHostTest {};

// The whole client runs on a thread of its own: the device server keeps a record per calling thread,
// which must end before the library is unloaded.
TEST_F(TolvernTest, AGroupReadsAndWritesTheDataTable) {
    Store<std::int16_t>('N', 7, 10, {1234});
    Store<float>('F', 8, 3, {2.5F});
    ASSERT_NO_FATAL_FAILURE(Configure({}, {Plc5()}, {{"PLC5", "Level", "N7:10", "VT_I2"}}));
    std::thread([&] {
        using namespace qy::opc;
        ASSERT_EQ(BindDeviceServer(TolvernBuild()), S_OK);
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
                {nullptr, const_cast<LPWSTR>(u"PLC5\\Level"), TRUE, 1, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC5\\F8:3"), TRUE, 2, 0, nullptr, VT_EMPTY, 0},
            };
            OPCITEMRESULT* results = nullptr;
            HRESULT* errors = nullptr;
            ASSERT_EQ(items->AddItems(2, defs, &results, &errors), S_OK);
            EXPECT_EQ(results[0].vtCanonicalDataType, VT_I2);
            EXPECT_EQ(results[1].vtCanonicalDataType, VT_R4);
            OPCHANDLE handles[] = {results[0].hServer, results[1].hServer};
            CoTaskMemFree(results);
            CoTaskMemFree(errors);

            ComPtr<IOPCSyncIO> io;
            ASSERT_EQ(items->QueryInterface(IID_IOPCSyncIO, io.ReceiveVoid()), S_OK);
            OPCITEMSTATE* states = nullptr;
            ASSERT_EQ(io->Read(OPC_DS_DEVICE, 2, handles, &states, &errors), S_OK);
            EXPECT_EQ(states[0].wQuality, OPC_QUALITY_GOOD);
            EXPECT_EQ(states[0].vDataValue.iVal, 1234);
            EXPECT_EQ(states[1].vDataValue.vt, VT_R4);
            EXPECT_EQ(states[1].vDataValue.fltVal, 2.5F);
            CoTaskMemFree(states);
            CoTaskMemFree(errors);

            VARIANT values[2];
            values[0].vt = VT_I4;
            values[0].lVal = -5;
            values[1].vt = VT_R8;
            values[1].dblVal = -0.75;
            ASSERT_EQ(io->Write(2, handles, values, &errors), S_OK);
            CoTaskMemFree(errors);
            ASSERT_EQ(items->RemoveItems(2, handles, &errors), S_OK);
            CoTaskMemFree(errors);
            EXPECT_EQ(server->RemoveGroup(group, TRUE), S_OK);
        }
        EXPECT_EQ(ReleaseDeviceServer(), S_OK);
    }).join();
    EXPECT_EQ(Memory('N', 7, 10, 1), (std::vector<BYTE>{0xFB, 0xFF}));
    std::vector<BYTE> expected(4);
    const float written = -0.75F;
    std::memcpy(expected.data(), &written, 4);
    EXPECT_EQ(Memory('F', 8, 3, 1), expected);
}

}  // namespace
}  // namespace qy::wenlow::test
