#pragma once
// How device-server results become OPC results: status codes to HRESULTs and qualities, access codes to
// OPC access rights, and completion times (OLE DATE) to FILETIME.
#include "platform/win32/types.h"

namespace qy::opc {

// The stop status that ends an advise: not an error, but the value is no longer maintained.
constexpr DWORD kAdviseStoppedStatus = 32768;

// 0 stays S_OK; any other status c becomes 0x80040000 | c, so that the low word can go back to ErrorMsg.
HRESULT DeviceStatusToHresult(DWORD status);

struct ReadOutcome {
    HRESULT result;
    WORD quality;
};
// A read or advise completion: 0 good, the stop status out of service with S_OK, anything else bad.
ReadOutcome MapReadStatus(DWORD status);
// A write completion: 0 is S_OK; any other status, the stop status too, is 0x80040000 with the status.
HRESULT MapWriteStatus(DWORD status);

// Access code 0 read only, 1 write only, anything else readable and writeable; read as 16 bits.
DWORD MapAccessRights(WORD accessCode);

// Calendar fields from the date, milliseconds truncated, no time-zone conversion. E_FAIL for a date that
// is not a number or lies outside 1601-01-01 to 9999-12-31.
HRESULT DateToFileTime(double date, FILETIME* fileTime);

}  // namespace qy::opc
