// GEF_CFG.INI as the toolkit reads it: device addresses per transport, the TYPE of a port, and the time-outs
// with their range. Each test writes its own file into a Windows folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "servers/ge-ethernet/toolkit/settings_file.h"
#include "servers/ge-ethernet/toolkit/tests/wire_text.h"

namespace qy::hct {
namespace {

// A TP4 port and an SNP port with one device each.
constexpr const char* kPorts =
    "[TP]\nTYPE=TP4_ETH\n[NODE]\nNSAP=49000102\n"
          "[SNP1]\nTYPE=SNP_SERIAL\nPORT=COM2\nPARITY=EVEN\nBAUDRATE=9600\nSNP_T1=70000\n[CPU]\nSNP_ID=CPU001\n";

// Gives each test a settings file that no other test shares. SetUp makes the folder and points
// QY_WINDIR at it, the test calls Write and then one of the readers, and TearDown clears the
// variable and deletes the folder. QY_WINDIR belongs to the whole process, so two of these tests
// cannot run side by side in one process.
class GeSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs of the test program apart, and the test name keeps
        // the tests of one run apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ge_settings_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        ::setenv("QY_WINDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QY_WINDIR");
        std::filesystem::remove_all(folder_);
    }
    // The configuration library writes the name in capitals; the toolkit asks for it in lower case.
    void Write(const std::string& text) { std::ofstream(folder_ / "GEF_CFG.INI") << text; }

    static NameBlock Names(const char* port, const char* device) {
        NameBlock names;
        // snprintf cuts a name that is too long for its field and still ends it with a zero, so an
        // overlong name here would look up a shortened section instead of overrunning the block.
        std::snprintf(names.port, sizeof names.port, "%s", port);
        std::snprintf(names.device, sizeof names.device, "%s", device);
        return names;
    }

    std::filesystem::path folder_;
};

// The first number is the first byte and the others fill the address from its end, with zeros
// between: 192.168.5 gives 192, 0, 168, 5. A number left out between two dots counts as 0, numbers
// after the fourth are ignored, and a first number of 0, a number above 255 or a lone number gives
// no address.
TEST(GeIpAddress, DottedFormsAndTheirRefusals) {
    struct Case {
        const char* text;
        std::optional<std::array<BYTE, 4>> bytes;
    };
    const Case cases[] = {
        {"192.168.5.7", std::array<BYTE, 4>{192, 168, 5, 7}},
        {"192.168.5", std::array<BYTE, 4>{192, 0, 168, 5}},
        {"10.7", std::array<BYTE, 4>{10, 0, 0, 7}},
        {"10.1.2.3.4", std::array<BYTE, 4>{10, 1, 2, 3}},
        {"127.0.0.1x", std::array<BYTE, 4>{127, 0, 0, 1}},  // each number ends at its first non-digit
        {"10..2.3", std::array<BYTE, 4>{10, 0, 2, 3}},
        {"0.1.2.3", std::nullopt},
        {"10.1.2.300", std::nullopt},
        {"10", std::nullopt},
        {"host.example", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999.1.2.3", std::nullopt},  // far past a byte, and past 32 bits too
        {"10.4294967297.1.1", std::nullopt},           // would wrap to 1 in 32-bit arithmetic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIpAddress(c.text), c.bytes);
    }
}

// The port's TYPE decides which key of the device's section is read: IP_ADDR, DEST_ADDR, NSAP or
// SNP_ID. The value of TYPE must match in case, so tcpip_eth is an unknown type, although section
// names match in either case.
TEST_F(GeSettingsFile, TransportAndAddressPerPortType) {
    Write(std::string(kPorts) +
          "[ETH1]\nTYPE=TCPIP_ETH\n[PLC1]\nIP_ADDR=192.168.5\n[PLC2]\nIP_ADDR=10.1.2.300\n[PLC3]\n"
          "[VME1]\nTYPE=VME_PORT\n[RACK]\nDEST_ADDR=0A0B0c0D\n[RACK6]\nDEST_ADDR=0A0B0C\n[RACKX]\nDEST_ADDR=0A0B0CXY\n"
          "[NODEODD]\nNSAP=490\n[NOTYPE]\nPORT=COM1\n[ODD]\nTYPE=tcpip_eth\n[SNPNOPORT]\nTYPE=SNP_SERIAL\n");
    struct Case {
        const char* port;
        const char* device;
        LONG result;
        const char* address;  // leading bytes of the record
    };
    const Case cases[] = {
        {"ETH1", "PLC1", kTransportTcp, "C0 00 A8 05"},
        {"eth1", "plc1", kTransportTcp, "C0 00 A8 05"},  // sections compare without regard to case
        {"ETH1", "PLC2", kConfigBadAddress, ""},
        {"ETH1", "PLC3", kConfigBadAddress, ""},
        {"ETH1", "NOSUCH", kConfigBadAddress, ""},
        {"VME1", "RACK", kTransportVme, "0A 0B 0C 0D"},
        {"VME1", "RACK6", kConfigBadAddress, ""},
        {"VME1", "RACKX", kConfigBadAddress, ""},
        {"TP", "NODE", kTransportTp4, "02 00 04 00"},
        {"TP", "NODEODD", kConfigBadAddress, ""},
        {"NOTYPE", "PLC1", kConfigNoType, ""},
        {"MISSING", "PLC1", kConfigNoType, ""},
        {"ODD", "PLC1", kConfigUnknownType, ""},
        {"SNP1", "CPU", kTransportSnp, "43 50 55 30 30 31 00 00 43 4F 4D 32"},
        {"SNPNOPORT", "CPU", kConfigNoType, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.device);
        AddressRecord record;
        // No expected address contains this value, so a zero such as the second byte of C0 00 A8
        // 05 matches only if the reader wrote it.
        record.fill(0xEE);
        EXPECT_EQ(ReadDeviceConfig(Names(c.port, c.device), record), c.result);
        const auto expected = testing::Hex(c.address);
        // Compares only as many leading bytes as the row lists. In the SNP row they cover SNP_ID
        // at the start and PORT from byte 8.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.begin()));
    }
}

TEST_F(GeSettingsFile, Tp4AndSnpRecordsCarryTheirFieldsWhereTheTransportReadsThem) {
    Write(kPorts);
    AddressRecord record;
    ASSERT_EQ(ReadDeviceConfig(Names("TP", "NODE"), record), kTransportTp4);
    // The eight hexadecimal digits of NSAP make four bytes: their count stands at 33 and the bytes
    // follow from 34. An odd number of digits, such as 490 in the test above, is refused.
    EXPECT_EQ(record[33], 4);
    EXPECT_EQ(std::vector<BYTE>(record.begin() + 34, record.begin() + 38), testing::Hex("49 00 01 02"));

    ASSERT_EQ(ReadDeviceConfig(Names("SNP1", "CPU"), record), kTransportSnp);
    // Reads a 16-bit value, low byte first, from offset 46 on: word(4) is bytes 54 and 55. Such a
    // field holds at most 65535.
    auto word = [&](int index) { return record[46 + 2 * index] | (record[47 + 2 * index] << 8); };
    EXPECT_EQ(word(0), 1);      // stop bits
    EXPECT_EQ(word(1), 2);      // EVEN
    EXPECT_EQ(word(2), 9600);
    EXPECT_EQ(word(4), 10);     // 70000 does not fit the record: T1 keeps its default
    EXPECT_EQ(word(8), 65000);  // T3PP
    EXPECT_EQ(word(12), 5200);  // T5PP
}

// Both ends of the range, 50 and 63000, are accepted, and each time-out is judged by itself: with
// a request time-out of 63000 and a connect time-out of 63001 the first is kept and the second
// becomes 10000.
TEST_F(GeSettingsFile, TimeoutsInRangeAreTakenOthersFallBackToTheirDefaults) {
    struct Case {
        const char* text;
        DWORD connect;
        DWORD request;
    };
    // 4294967346 is 2^32 + 50, so arithmetic cut to 32 bits would take it for a valid 50. Trailing
    // letters do not spoil a number: 250ms counts as 250.
    const Case cases[] = {
        {"", 10000, 5000},
        {"[HCT_Timeout]\nREQUEST_TIMEOUT=20\n", 10000, 5000},
        {"[HCT_Timeout]\nREQUEST_TIMEOUT=50\nCONNECT_TIMEOUT=63000\n", 63000, 50},
        {"[HCT_Timeout]\nREQUEST_TIMEOUT=63000\nCONNECT_TIMEOUT=63001\n", 10000, 63000},
        {"[HCT_Timeout]\nCONNECT_TIMEOUT=49\nREQUEST_TIMEOUT=abc\n", 10000, 5000},
        {"[HCT_Timeout]\nCONNECT_TIMEOUT=4294967346\nREQUEST_TIMEOUT=-100\n", 10000, 5000},
        {"[HCT_Timeout]\nCONNECT_TIMEOUT=250ms\n", 250, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Opening the file for output empties it, so nothing of the previous row remains, and it
        // is closed again before ReadTimeouts runs.
        Write(c.text);
        const Timeouts timeouts = ReadTimeouts();
        EXPECT_EQ(timeouts.connectMs, c.connect);
        EXPECT_EQ(timeouts.requestMs, c.request);
    }
}

}  // namespace
}  // namespace qy::hct
