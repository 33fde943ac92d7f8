/*
 * Turns an HRESULT into message text by asking up to three sources in a fixed order. A code whose
 * low word lies in the device range goes first to the device server through DeviceText; if that
 * yields nothing, or the code is outside the range, Lookup scans the OPC table and then the system
 * table. An empty optional from one source passes the question to the next, and one from the last
 * means that no text exists.
 */
#include "opc/binding/error_strings.h"

#include <cstring>
#include <span>

#include "platform/com/oleauto.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/com/opc_ole_interfaces.h"

namespace qy::opc {

namespace {

// Both bounds are inclusive and are compared with the low word alone: 0x80048005 is tried as
// device status 0x8005, while E_UNEXPECTED (0x8000FFFF) has the low word 0xFFFF and goes straight
// to the tables.
constexpr WORD kFirstDeviceStatus = 0x8000;
constexpr WORD kLastDeviceStatus = 0x8400;

struct MessageText {
    HRESULT code;
    const char16_t* text;
};

constexpr MessageText kMessageTable[] = {
    {OPC_S_UNSUPPORTEDRATE, u"The server does not support the requested data rate but will use the closest available rate."},
    {OPC_S_CLAMP, u"A value passed to write was accepted but the output was clamped."},
    {OPC_S_INUSE, u"The operation cannot be completed because the object still has references that exist."},
    {OPC_E_INVALIDHANDLE, u"The value of the handle is invalid."},
    {OPC_E_BADTYPE, u"The server cannot convert the data between the requested data type and the canonical data type."},
    {OPC_E_PUBLIC, u"The requested operation cannot be done on a public group."},
    {OPC_E_BADRIGHTS, u"The item's access rights do not allow the operation."},
    {OPC_E_UNKNOWNITEMID, u"The item is no longer available in the server address space."},
    {OPC_E_INVALIDITEMID, u"The item definition does not conform to the server's syntax."},
    {OPC_E_INVALIDFILTER, u"The filter string is not valid."},
    {OPC_E_UNKNOWNPATH, u"The item's access path is not known to the server."},
    {OPC_E_RANGE, u"The value was out of range."},
    {OPC_E_DUPLICATENAME, u"Duplicate name not allowed."},
    {OPC_E_INVALIDCONFIGFILE, u"The server's configuration file is an invalid format."},
    {OPC_E_NOTFOUND, u"The requested object was not found."},
};

// The system's texts of the common status codes, the fall-back after this program's own table: every code
// this server returns to a client (argument and memory failures, a missing interface, an unknown advise
// connection, an unusable format, a refused aggregation, a value that cannot be converted) has one.
constexpr MessageText kSystemTable[] = {
    {S_OK, u"The operation completed successfully."},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_HANDLE, u"The handle is invalid."},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, u"The parameter is incorrect."},
    {OLE_E_NOCONNECTION, u"There is no connection for this connection ID"},
    {DV_E_FORMATETC, u"Invalid FORMATETC structure"},
    {DV_E_LINDEX, u"Invalid lindex"},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_OVERFLOW, u"Out of present range."},
};

// Compares the whole 32-bit code, not the low word, and the first match wins, so a second entry
// for the same code in one table would never be reached.
std::optional<std::u16string> Lookup(std::span<const MessageText> table, HRESULT error) {
    for (const MessageText& entry : table) {
        if (entry.code == error) return std::u16string(entry.text);
    }
    return std::nullopt;
}

std::optional<std::u16string> DeviceText(const DeviceServerEntryPoints& deviceServer, WORD code) {
    if (deviceServer.ErrorMsg == nullptr) return std::nullopt;
    // Zeroed first, so the length taken below is well defined even if a successful call writes
    // nothing.
    char text[kDeviceErrorTextBytes] = {};
    // Any non-zero return counts as "no text" and is not passed on as an error of its own.
    if (deviceServer.ErrorMsg(code, text) != 0) return std::nullopt;
    // Bounded by the buffer even if a device server forgot the terminator.
    return Utf8ToUtf16(std::string_view(text, strnlen(text, sizeof(text))));
}

}  // namespace

std::optional<std::u16string> ErrorText(const DeviceServerEntryPoints& deviceServer, HRESULT error) {
    const WORD low = LOWORD(static_cast<DWORD>(error));
    if (low >= kFirstDeviceStatus && low <= kLastDeviceStatus) {
        // A device server that is not bound or does not know the code ends nothing here: the
        // tables are still searched with the full HRESULT.
        if (auto text = DeviceText(deviceServer, low)) return text;
    }
    if (auto text = Lookup(kMessageTable, error)) return text;
    return Lookup(kSystemTable, error);
}

}  // namespace qy::opc
