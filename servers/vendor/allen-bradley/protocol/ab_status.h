#pragma once
// How a status of dtl32.dll becomes a code of the server, the texts of the server's codes (the library's own
// descriptions, from ordinal 50), and the driver table of ordinal 137 read bounded. The library's outputs are
// outside input: a text is read no further than its buffer, a driver count no further than the table.
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "servers/vendor/allen-bradley/protocol/dtl_api.h"

namespace qy::ab {

// The library statuses the server names.
namespace dtl {
constexpr DWORD kSuccess = 0, kPending = 1, kFull = 11, kReadOnly = 15, kInvalidType = 16, kNoMemory = 17,
                kTime = 18, kFail = 24, kTooBig = 31, kNoReinit = 39, kConvert = 41, kReadConvert = 59,
                kWriteConvert = 60, kPcccSts05 = 261, kPcccExt17 = 535;
}

// The server's code of library status s: the framework's code where the library's meaning has one, else
// 32896 + s (a status above 0xFFFFFFFF - 32896 would wrap: it gives 32800, a general failure).
DWORD DtlStatusToError(DWORD s) noexcept;

// The codes a transfer's completion takes for a time-out: 32828, 33157 (261) and 33431 (535).
bool IsTimeoutCode(DWORD code) noexcept;

// The description part of a library text held in buffer[0..size): the text up to its terminator or the end
// of the buffer, whichever comes first; after its first comma with the blanks after it skipped, or the whole
// text when it has no comma.
std::string StatusDescription(const char* buffer, std::size_t size);

// LoadServerErrorText: the library's text of code (a code of the unit range, 32896 to 33792) through ordinal
// 50 with a 128-byte buffer: 0 with the description, or 32805 with an empty text when the code is outside the
// range or the library has no text for it (ordinal 50 fails).
DWORD LoadServerErrorText(const DtlApi& api, DWORD code, std::string& text);

// The driver names of a table filled by ordinal 137 (tableBytes of it readable, the library's count as
// reported): at most 16, as many as whole entries fit in the table, each name at most the 36 bytes from byte
// 28 to the end of its entry.
std::vector<std::string> ReadDriverTable(const BYTE* table, std::size_t tableBytes, DWORD reportedCount);

// The index of the first name equal to driver (case counts), -1 when none is.
LONG FindDriver(const std::vector<std::string>& names, std::string_view driver);

}  // namespace qy::ab
