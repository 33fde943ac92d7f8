#pragma once
// The communication settings text of a serial resource, as the communication-resource dialogs write it and
// the device servers' serial-port manager reads it:
//     Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::cfg {

// The port name is read into a buffer of this many characters with its NUL.
inline constexpr std::size_t kCommPortBufferSize = 128;

struct CommSettings {
    std::string port;
    int baudRate = 0;
    int parity = 0;
    int dataBits = 0;
    int stopBits = 0;
    int timeout = 0;
};

// The text of the settings, fields in the order above. TRUE; FALSE when the text cannot be made.
BOOL FormatCommSettings(const CommSettings& settings, std::string& text);

// TRUE when all six fields were read; settings is then filled, and left as it was otherwise. The port runs
// up to the first semicolon or apostrophe and must have 1 to kCommPortBufferSize - 1 characters: a longer
// one fails the parse rather than overrun or be cut.
BOOL ParseCommSettings(std::string_view text, CommSettings& settings);

}  // namespace qy::cfg
