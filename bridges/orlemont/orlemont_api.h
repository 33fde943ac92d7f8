#pragma once
// liborlemont.so: the configuration database's rows, for Graphlon programs. C calling convention, texts
// zero-terminated (UTF-8). Connect once (ConnectDB), then get, set and delete server, device, item and
// proxy rows, run queries into a host text table, and disconnect.
//
// The row exports and Query answer 1, or 0 with an error code in *errorCode and a message in message (at
// most 199 characters and a zero, so a buffer of 200 bytes holds it); a null errorCode or message is not
// written. Codes: 1000 not connected; a database's SCODE minus 0x80040000 (605 for a duplicate row); a
// failed COM call's HRESULT; a DAO error's number (Query); 512 any other failure; 528 a query without
// recordset; 32835 a table the host will not size; kOrlemontTextTooLong, below.
//
// A text output is a caller buffer of kOrlemontTextCapacity bytes: a longer value is not copied, the
// output stays empty and the export answers 0 with kOrlemontTextTooLong and a message naming the field.
// Null inputs are refused with E_POINTER (0x80004003); a null output is not written. Each export holds
// the library's lock for its whole run, so callers on several threads need not serialise.
#include <cstdint>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/win32/types.h"

namespace qy {
class DispatchDriver;
}

constexpr std::int32_t kOrlemontTextCapacity = 256;
constexpr std::int32_t kOrlemontTextTooLong = 2003;

extern "C" {

void ConnectDB();
void DisconnectDB();
std::int32_t GetActiveMOXL(GnHandle path);
// Raises qy::DispatchException: code 2001 for an unknown ProgID, 2002 when no object can be had.
std::int32_t InitDispatchObject(const char16_t* progId, qy::DispatchDriver* object);
std::int32_t Query(const char* sql, std::int32_t* rows, std::int32_t* columns, GnHandle table, std::int32_t* errorCode,
                   char* message);
HMODULE SetGNRTModule(HMODULE module);

std::int32_t GetServerRow(const char* server, std::int32_t* serverFlag, char* category, char* launchPath,
                          char* configToolPath, std::int32_t* errorCode, char* message);
std::int32_t SetServerRow(const char* server, std::int32_t serverFlag, const char* category, const char* launchPath,
                          const char* configToolPath, std::int32_t* errorCode, char* message);
std::int32_t DeleteServerRow(const char* server, std::int32_t* errorCode, char* message);

std::int32_t GetDeviceRow(const char* device, char* protocol, std::int32_t* deviceFlag2, std::int32_t* deviceFlag1,
                          double* rate, char* address, const char* server, std::int32_t* errorCode, char* message);
// Rate is truncated toward zero; one that no 32-bit integer holds (or NaN) answers DISP_E_OVERFLOW.
std::int32_t SetDeviceRow(const char* device, const char* protocol, std::int32_t deviceFlag2, std::int32_t deviceFlag1,
                          double rate, const char* address, const char* server, std::int32_t* errorCode, char* message);
std::int32_t DeleteDeviceRow(const char* server, const char* device, std::int32_t* errorCode, char* message);

std::int32_t GetItemRow(const char* item, char* address, char* nativeDataType, std::int32_t* itemFlag, double* rate,
                        std::int16_t* access, double* extraValue2, std::int32_t* extraValue2Present, double* extraValue1,
                        std::int32_t* extraValue1Present, char* extraText, std::int32_t* extraTextPresent,
                        std::int32_t* bitCount, std::int32_t* bitCountPresent, const char* device, const char* server,
                        std::int32_t* errorCode, char* message);
// Access travels in a 32-bit word; one outside the 16-bit range answers DISP_E_OVERFLOW. A Rate of 0.0 and
// the values whose present flag is 0 are not written.
std::int32_t SetItemRow(const char* item, const char* address, const char* nativeDataType, std::int32_t itemFlag,
                        double rate, std::int32_t access, double extraValue2, std::int32_t extraValue2Present,
                        double extraValue1, std::int32_t extraValue1Present, const char* extraText,
                        std::int32_t extraTextPresent, std::int32_t bitCount, std::int32_t bitCountPresent,
                        const char* device, const char* server, std::int32_t* errorCode, char* message);
std::int32_t DeleteItemRow(const char* server, const char* device, const char* item, std::int32_t* errorCode,
                           char* message);

std::int32_t GetProxyRow(const char* proxy, char* text1, char* text2, char* text3, std::int32_t* errorCode, char* message);
std::int32_t SetProxyRow(const char* proxy, const char* text1, const char* text2, const char* text3,
                         std::int32_t* errorCode, char* message);
std::int32_t DeleteProxyRow(const char* proxy, std::int32_t* errorCode, char* message);

}  // extern "C"
