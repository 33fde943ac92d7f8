#pragma once
// Optomux frames: the ASCII requests the server sends and the checks and parse of the replies. A request
// is ">", the unit's address as two hex digits, a command letter, its hex data, a two-digit checksum (the
// sum of every character after ">" modulo 256) and a carriage return. Read and configuration requests
// write the address in upper case, writes in lower case (WritePrefix is the one place that does).
//
// An acknowledgement is "A", then for reads the data, the checksum of the data and a terminator (carriage
// return or "."); a negative acknowledgement is "N", two hex digits of the unit's error code and one more
// character. Values in a reply come one per set bit of the request's mask, from position 15 down.
//
// Pure functions over text: thread-safe, no port, no framework object.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace qy::optomux {

// Two upper-case hex digits of the sum of the characters of text, modulo 256.
std::string OptomuxChecksum(std::string_view text);

// The complete read request of an item and what its reply carries.
struct ReadCommand {
    std::string frame;
    std::size_t valueChars = 4;       // characters per value in the reply
    std::size_t replyDataLength = 4;  // data characters between "A" and the checksum
};
// count: values in the reply for the types whose request carries the mask (the batch items' member count;
// 1 for an ordinary item). Types 0, 1 and 4 read the whole unit in one 4-digit value. Nothing (an empty
// frame) for a module type with no read command.
ReadCommand BuildReadCommand(std::int32_t moduleType, bool optionOn, WORD mask, DWORD count, WORD address);

// ">" and the address as two lower-case hex digits.
std::string WritePrefix(WORD address);

// Appends to a write prefix the command letter and data for writing value (the caller's data: its first 16
// bits, or for a temperature item its 4-byte float), then the checksum and the carriage return. Returns 0, or
// the refusal (32998 read-only, 32999/33000/33001 a value the command does not take, 33004 an analog output
// above 0xFFF or a temperature that is no 16-bit integer), leaving frame unchanged.
// What a counter, latch, minimum, maximum or averaging write does on the unit (what "clearing" sets, for
// example) is the unit's: the server sends the letter the value selects and reports the acknowledgement.
DWORD AppendWriteCommand(std::string& frame, std::int32_t moduleType, bool optionOn, WORD mask, const BYTE* value,
                         std::size_t valueSize);

// The configuration requests: power-up clear; positions as inputs ("H") or outputs ("I", for digital and
// analog outputs); a temperature probe type ("k", the type's probe number as one hex digit).
std::string PowerUpClearFrame(WORD address);
std::string ConfigurePositionsFrame(WORD address, std::int32_t moduleType, WORD mask);
std::string ProbeTypeFrame(WORD address, std::int32_t moduleType, WORD mask);

// reply: what follows "A" of a read reply, terminator included. 0 when its last two characters before the
// terminator are the upper-case checksum of the characters before them; 32904 otherwise, and for a reply
// too short to hold a checksum and a terminator.
DWORD CheckOptomuxReplyChecksum(std::string_view reply);
// 0 for a carriage return or ".", else 32997.
DWORD CheckOptomuxTerminator(char terminator);
// The status of a negative acknowledgement's two digits: 32896 + code; 32996 when they are not hex.
DWORD NakStatus(std::string_view digits);

// The values of a read reply as the unit stores them: valueWidth bytes each (2 for types 0, 1, 4; else 4),
// little-endian, with a status per value.
struct ParsedReply {
    DWORD status = 0;                  // the read's result
    std::vector<BYTE> data;            // count x value width bytes; zero where a value failed
    std::vector<DWORD> valueStatuses;  // one per value: 0, 33002, 33003 or 33004
};
// data: the reply's data characters. Types 0, 1 and 4 give one word: the unit's 16 bits AND mask, stored as 1
// or 0 for an ordinary item and as the masked word itself for a batch (whose members test their own bits).
// Types 2, 3, 17 give the hex values; 16, 19, 20 "1xxx" as xxx, "0..." under range, any other first
// character over range; temperatures the signed value / 16 in degrees (exactly -273.0 is under range, 2047.0
// over range, the value stored either way). A value "?..." is no module at that position.
//
// An ordinary item's status is 33002 for a missing module, else that of the last value under or over range.
// A batch keeps every value's status apart and its own status is 0, so one member's bad value fails only
// that member. 32996 for characters that are not the hex digits a value needs; 32800 for a module type
// without values.
ParsedReply ParseReply(std::int32_t moduleType, WORD mask, DWORD count, bool batch, std::string_view data);

}  // namespace qy::optomux
