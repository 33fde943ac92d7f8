#pragma once
// The host fixture of the Mitsubishi server's tests: the serial servers' host (tests/serverhost) bound to
// Kembrel, whose resource rows hold the keyed settings text under the type "Kembrel", whose device rows
// carry the model in the protocol column and the settings text in the address column.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serverhost/unit_host.h"

namespace kembrel_test {

using namespace qy::test::host_names;

// A device row: the settings text goes in the address column, the model in the protocol column.
inline DeviceDef Device(const std::string& name, const std::string& settings, const std::string& model = "FX Series",
                        const std::string& resource = "COM1") {
    return {name, settings, resource, {}, DeviceDef::Form::Missing, {}, model};
}

// 16-bit values as a caller's buffer holds them.
inline HostBytes Words(std::initializer_list<std::uint16_t> values) {
    HostBytes bytes;
    for (const std::uint16_t value : values) {
        const HostBytes one = BytesOf(value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// The request frames of the protocol, as the tests expect them on the line: ENQ, body and the sum given.
inline std::string Request(const std::string& body, const std::string& sum) { return "\x05" + body + sum; }
inline std::string AckOf(const std::string& peer) { return "\x06" + peer; }

class KembrelHostTest : public qy::test::SerialHostTest {
protected:
    KembrelHostTest() : SerialHostTest({"Kembrel", QY_KEMBREL_PATH, "FX Series"}) {}
};

}  // namespace kembrel_test
