// Items of a group on the Modbus device server, which talks through a pseudo-terminal to a third-party
// RTU slave: configured tags and named registers, written and read back on the slave's side.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "opc/binding/device_server_binding.h"
#include "opc/server/opc_server.h"
#include "platform/com/dispatch.h"
#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::opc::test {
namespace {

// Checks group items end to end: client calls go through the bound device server and a serial
// relay to the slave, whose register map the test also reads and edits directly. The fixture seeds
// the slave and writes the port, device and tag configuration before the test body binds the
// device server. The body then adds a group and its items, writes, reads back from the device, and
// takes everything down in reverse order.
constexpr int kUnit = 17;

const ServerBuild& RudlowBuild() {
    static const std::string key = std::string(QY_VEXA_SERVERS_KEY) + "\\Rudlow";
    // Built from key's c_str(), so key is static too and initialized first: the pointer stays
    // valid as long as build does.
    static const ServerBuild build{
        "Rudlow",
        key.c_str(),
        "OPCRudlowTest",
        "OPCRudlowTest.EXE",
        "Tarvex.OPCRudlowTest",
        "Tarvex.OPCRudlowTest.1",
        "OPC Rudlow Test Server",
        {0x7A31C0D2, 0x52E1, 0x4C07, {0x9B, 0x44, 0x0D, 0x6E, 0x18, 0xA2, 0x3F, 0x51}},
        {0x7A31C0D3, 0x52E1, 0x4C07, {0x9B, 0x44, 0x0D, 0x6E, 0x18, 0xA2, 0x3F, 0x51}},
    };
    return build;
}

class RudlowItems : public rudlow::test::RudlowHostTest {
protected:
    void SetUp() override {
        RudlowHostTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked for here.
        if (HasFatalFailure()) return;
        // A start value different from the 0x0102 written later, so the check of register 5 cannot
        // pass without the write.
        slave.Edit([](modbus_mapping_t& m) { m.tab_registers[5] = 0xBEEF; });
        Configure({{"COM7", relay.OursPath(), 1000}},
                  {{"PLC", std::to_string(kUnit), "COM7", rudlow::test::SettingsText(2, 3, 1000)}},
                  {{"PLC", "Reg", "4:5", "VT_UI2", 1}, {"PLC", "Pair", "4:8", "VT_UI2", 2}});
    }

    // Copies one holding register out of the slave's map; index must be 0 to 15, as the slave is
    // made with 16.
    std::uint16_t Register(int index) {
        std::uint16_t value = 0;
        slave.Edit([&](modbus_mapping_t& m) { value = m.tab_registers[index]; });
        return value;
    }

    // Declared before slave, whose initializer takes relay's peer path; members are also destroyed
    // in reverse, so the slave goes first.
    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave{
        relay.PeerPath(), kUnit, {.coils = 8, .discreteInputs = 8, .holdingRegisters = 16, .inputRegisters = 8}};
};

// The whole client runs on a thread of its own: the device server keeps a record per calling thread,
// which must end before the library is unloaded.
TEST_F(RudlowItems, TagsAndNamedRegistersAreWrittenAndReadOnTheSlave) {
    std::thread([&] {
        ASSERT_EQ(BindDeviceServer(RudlowBuild()), S_OK);
        {
            COPCServer* created = nullptr;
            ASSERT_EQ(COPCServer::Create(&created), S_OK);
            auto server = ComPtr<IOPCServer>::Adopt(created);
            OPCHANDLE groupHandle = 0;
            DWORD revised = 0;
            ComPtr<IOPCItemMgt> items;
            ASSERT_EQ(server->AddGroup(u"plc", TRUE, 100, 1, nullptr, nullptr, 0, &groupHandle, &revised,
                                       IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(items.Receive())),
                      S_OK);
            // VT_EMPTY requests no particular type, so Reg comes back as its configured VT_UI2.
            // The third item names register 6 directly, without a configured tag, and asks for
            // VT_I4.
            OPCITEMDEF defs[] = {
                {nullptr, const_cast<LPWSTR>(u"PLC\\Reg"), TRUE, 1, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC\\Pair"), TRUE, 2, 0, nullptr, VT_EMPTY, 0},
                {nullptr, const_cast<LPWSTR>(u"PLC\\4:6"), TRUE, 3, 0, nullptr, VT_I4, 0},
            };
            OPCITEMRESULT* results = nullptr;
            HRESULT* errors = nullptr;
            // S_FALSE: one item is refused, yet the other two are added and both arrays have an
            // entry for each definition.
            ASSERT_EQ(items->AddItems(3, defs, &results, &errors), S_FALSE);
            EXPECT_EQ(errors[0], S_OK);
            EXPECT_EQ(errors[1], OPC_E_BADTYPE) << "a tag of two registers does not fit one value";
            EXPECT_EQ(errors[2], S_OK);
            EXPECT_EQ(results[0].vtCanonicalDataType, VT_UI2);
            EXPECT_EQ(results[1].hServer, 0u);
            // Leaves out the refused item, so index 1 from here on is the third definition,
            // register 6.
            OPCHANDLE handles[] = {results[0].hServer, results[2].hServer};
            CoTaskMemFree(results);
            CoTaskMemFree(errors);

            ComPtr<IOPCSyncIO> io;
            ASSERT_EQ(items->QueryInterface(IID_IOPCSyncIO, io.ReceiveVoid()), S_OK);
            VARIANT values[2];
            // Sent as VT_I4 although the tag is VT_UI2. The two bytes differ, so swapped bytes
            // would show up as 0x0201.
            values[0].vt = VT_I4;
            values[0].lVal = 0x0102;
            values[1].vt = VT_I4;
            values[1].lVal = 0x1234;
            ASSERT_EQ(io->Write(2, handles, values, &errors), S_OK);
            CoTaskMemFree(errors);
            EXPECT_EQ(Register(5), 0x0102);
            EXPECT_EQ(Register(6), 0x1234);

            // Changed behind the server's back: the read below must fetch 4321 from the slave, not
            // repeat the 0x1234 just written.
            slave.Edit([](modbus_mapping_t& m) { m.tab_registers[6] = 4321; });
            OPCITEMSTATE* states = nullptr;
            ASSERT_EQ(io->Read(OPC_DS_DEVICE, 2, handles, &states, &errors), S_OK);
            EXPECT_EQ(states[0].hClient, 1u);
            EXPECT_EQ(states[0].wQuality, OPC_QUALITY_GOOD);
            EXPECT_EQ(states[0].vDataValue.vt, VT_UI2);
            EXPECT_EQ(states[0].vDataValue.uiVal, 0x0102);
            EXPECT_EQ(states[1].vDataValue.vt, VT_I4);  // asked for
            EXPECT_EQ(states[1].vDataValue.lVal, 4321);
            CoTaskMemFree(states);
            CoTaskMemFree(errors);

            ASSERT_EQ(items->RemoveItems(2, handles, &errors), S_OK);
            CoTaskMemFree(errors);
            // items and io still hold interfaces of the group, hence TRUE, which forces the
            // removal.
            EXPECT_EQ(server->RemoveGroup(groupHandle, TRUE), S_OK);
        }
        // Comes after the inner block, whose end releases server, items and io.
        EXPECT_EQ(ReleaseDeviceServer(), S_OK);
    }).join();
}

}  // namespace
}  // namespace qy::opc::test
