#pragma once
// GEF_CFG.INI, the toolkit's settings file in the Windows folder: the transport of each port (TYPE), the
// address of each device (IP_ADDR and its kin) and the [HCT_Timeout] time-outs. Every call reads the file
// afresh; any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::hct {

inline constexpr const char* kSettingsFile = "gef_cfg.ini";

// The section and key names the toolkit reads, which the configuration library writes: one spelling.
inline constexpr const char* kTypeKey = "TYPE";          // a port's transport
inline constexpr const char* kIpAddressKey = "IP_ADDR";  // a TCP/IP device's address
inline constexpr const char* kTimeoutSection = "HCT_Timeout";
inline constexpr const char* kTcpType = "TCPIP_ETH";
inline constexpr const char* kVmeType = "VME_PORT";
// The longest IP_ADDR text the toolkit reads; a longer one would be read cut short.
inline constexpr std::size_t kIpAddressChars = 32;

enum Transport : LONG { kTransportTcp = 1, kTransportTp4 = 2, kTransportSnp = 3, kTransportVme = 4 };

enum : LONG {
    kConfigBadAddress = -1,  // the device's address key is missing or invalid
    kConfigNoType = -2,      // the port has no TYPE, or an SNP port has no PORT
    kConfigUnknownType = -3,
};

constexpr std::size_t kNameField = 33;  // a port or device name: 32 characters and the terminator

// The port name and the device name, each NUL-terminated within its field.
struct NameBlock {
    char port[kNameField] = {};
    char device[kNameField] = {};
};

// The transport's connect address: TCP/IP its four bytes first-number-first; the other transports as their
// settings lay out (TP4 from byte 33 the NSAP length and bytes, SNP the identifier, port, dial string and
// thirteen 16-bit values, VME the four DEST_ADDR bytes).
using AddressRecord = std::array<BYTE, 128>;

// The transport number (1..4) or kConfigBadAddress, kConfigNoType, kConfigUnknownType.
LONG ReadDeviceConfig(const NameBlock& names, AddressRecord& address);

struct Timeouts {
    DWORD connectMs = 10000;
    DWORD requestMs = 5000;
};
// Each key present is read as an unsigned decimal; a value outside 50..63000 takes that key's default.
Timeouts ReadTimeouts();

// IP_ADDR text to four bytes: a.b.c.d, a.b.c as a.0.b.c, a.b as a.0.0.b; the first number may not be 0 and
// every number must fit a byte. Nothing for any other text.
std::optional<std::array<BYTE, 4>> ParseIpAddress(std::string_view text);

}  // namespace qy::hct
