#pragma once
// The Modbus server behind the serial kit's fault-injecting relay, with the third-party RTU slave
// (libmodbus) on its far side as unit 17: input registers 0 and 1 holding 0x1234 and 0x5678, discrete
// inputs 3 and 10 on, holding register 5 holding 0xBEEF. Devices "PLC" (unit 17) and "All" (the broadcast
// unit) share the line. Shared by the libmodbus slave tests and the soak.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/serverhost/rudlow_host.h"
#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"

namespace qy::rudlow::test {

inline constexpr int kUnit = 17;  // the slave's unit

inline std::uint16_t HoldingRegister(serialkit::ModbusRtuSlave& slave, int index) {
    std::uint16_t value = 0;
    slave.Edit([&](modbus_mapping_t& m) { value = m.tab_registers[index]; });
    return value;
}

class LibmodbusSlaveTest : public RudlowHostTest {
protected:
    void SetUp() override {
        RudlowHostTest::SetUp();
        slave.Edit([](modbus_mapping_t& m) {
            m.tab_input_registers[0] = 0x1234;
            m.tab_input_registers[1] = 0x5678;
            m.tab_input_bits[3] = 1;
            m.tab_input_bits[10] = 1;
            m.tab_registers[5] = 0xBEEF;
        });
    }

    // The reply time-out is the device's; any master here waits longer than the slave's kFrameGap, so its
    // next request finds the slave back in step after a damaged frame.
    void StartWith(int retries, int timeoutMs) {
        Start({{"COM7", relay.OursPath(), 1000}},
              {{"PLC", std::to_string(kUnit), "COM7", SettingsText(2, retries, timeoutMs)},
               {"All", "0", "COM7", SettingsText(2, retries, timeoutMs)}});
    }

    std::uint16_t Register(int index) { return HoldingRegister(slave, index); }
    Bytes Coils(int first, int count) {
        Bytes bits;
        slave.Edit([&](modbus_mapping_t& m) { bits.assign(m.tab_bits + first, m.tab_bits + first + count); });
        return bits;
    }

    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave{relay.PeerPath(), kUnit,
                                    {.coils = 64, .discreteInputs = 64, .holdingRegisters = 32, .inputRegisters = 32}};
};

}  // namespace qy::rudlow::test
