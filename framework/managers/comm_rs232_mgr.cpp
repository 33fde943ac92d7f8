#include "framework/managers/comm_rs232_mgr.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "framework/managers/colon_settings.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/iserial.h"
#include "framework/configload/configdb/settings_value.h"
#include "framework/tasks/revision_points.h"
#include "framework/managers/serial_blocking_status.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/managers/settings_cursor.h"
#include "platform/com/oleauto.h"

namespace qy {
namespace {

// A settings field that does not fit the line's own types cannot name a real line setting.
template <class T>
std::optional<T> Narrow(int value) {
    if (value < 0 || static_cast<unsigned>(value) > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(value);
}

}  // namespace

CCommRS232Mgr::CCommRS232Mgr(const std::string& resourceName) : CCommMgr(resourceName) {
    if (!ReadSettings(resourceName)) {
        ReadLegacySettings(resourceName);
    }
    timeout_.store(settings_.timeout, std::memory_order_relaxed);
    ThrowIfFailed(OpenPort());
}

CCommRS232Mgr::~CCommRS232Mgr() {
    // The worker must be out of the port before it closes; StopThread cancels the transfer in progress. The
    // cancel has done its work then, and must not cut short the drain that lets a last written byte (a
    // closing end of transmission) leave before the port closes.
    StopThread();
    port_.ResetCancel();
    ClosePort();
}

bool CCommRS232Mgr::ParseSettings(std::string_view text, Settings& settings) {
    SettingsCursor cursor(text);
    if (!cursor.Literal("Port=")) return true;
    const auto port = cursor.PortText();
    if (!port) return true;
    if (port->size() > kMaxPortText) return false;
    settings.port = std::string(*port);

    int* const numbers[] = {&settings.baudRate, &settings.parity, &settings.dataBits, &settings.stopBits};
    const std::string_view labels[] = {";BaudRate=", ";Parity=", ";Databits=", ";Stopbits="};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        if (!cursor.Literal(labels[i])) return true;
        const auto value = cursor.Number();
        if (!value) return true;
        *numbers[i] = *value;
    }
    if (!cursor.Literal(";Timeout=")) return true;
    const auto timeout = cursor.Number();
    if (!timeout) return true;
    // A negative time-out would be a wait of some 49 days for every silent reply.
    if (*timeout < 0) return false;
    settings.timeout = static_cast<DWORD>(*timeout);
    return true;
}

bool CCommRS232Mgr::ReadSettings(const std::string& resourceName) {
    std::optional<std::string> text;
    try {
        IGenericResource resource;
        if (!AttachDispatchByProgID("QYMOXL.IGenericResource", resource)) return false;
        resource.Select(FALSE, resourceName, hook::Profile().name);
        text = SettingsValueText(resource.GetSettings().get());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // A missing row raises a dispatch exception; the legacy row is the fallback for every such failure.
        return false;
    }
    if (!text) return false;
    const bool colonForm = hook::Profile().serialSettings == SerialSettingsForm::Colon;
    const bool read = colonForm ? ParseColonSettings(*text, settings_) : ParseSettings(*text, settings_);
    if (!read) ThrowStatus(status::kNetworkConnectionFailed);
    return true;
}

void CCommRS232Mgr::ReadLegacySettings(const std::string& resourceName) {
    try {
        ISerial serial;
        if (!AttachDispatchByProgID("QYMOXL.ISerial", serial)) ThrowStatus(status::kNetworkConnectionFailed);
        serial.Select(FALSE, resourceName);
        settings_.port = serial.GetPort();
        settings_.baudRate = serial.GetBaudRate();
        settings_.stopBits = serial.GetStopBits();
        settings_.parity = serial.GetParity();
        settings_.dataBits = serial.GetDataBits();
        const LONG timeout = serial.GetTimeout();
        if (timeout < 0) ThrowStatus(status::kNetworkConnectionFailed);
        settings_.timeout = static_cast<DWORD>(timeout);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        ThrowStatus(status::kNetworkConnectionFailed);
    }
}

DWORD CCommRS232Mgr::OpenPort() {
    const auto baudRate = Narrow<DWORD>(settings_.baudRate);
    const auto dataBits = Narrow<BYTE>(settings_.dataBits);
    const auto parity = Narrow<BYTE>(settings_.parity);
    const auto stopBits = Narrow<BYTE>(settings_.stopBits);
    if (!baudRate || !dataBits || !parity || !stopBits) return status::kNetworkConnectionFailed;
    if (port_.Open(settings_.port) != ERROR_SUCCESS) return status::kNetworkConnectionFailed;
    if (port_.Configure({*baudRate, *dataBits, *parity, *stopBits}) != ERROR_SUCCESS) {
        port_.Close();
        return status::kNetworkConnectionFailed;
    }
    return status::kSuccess;
}

void CCommRS232Mgr::ServeTask(CTask* task) {
    // A port that went away is looked for again by its name once per task, so a device plugged back in
    // serves the next task; while it is missing, each task fails with the open failure and none waits.
    if (!port_.IsOpen()) closedStatus_ = OpenPort();
    CCommMgr::ServeTask(task);
}

void CCommRS232Mgr::NoteTransfer(const SerialTransfer& result) {
    // The device failed or hung up (a USB adapter unplugged, a peer's pseudo-terminal closed): the
    // descriptor is dead for good, and holding it would keep the device name from coming back to us.
    if (result.end == SerialEnd::Error && result.error == kSerialDeviceError) {
        port_.Close();
        closedStatus_ = status::kGeneralFailure;
    }
}

void CCommRS232Mgr::ClosePort() {
    if (!port_.IsOpen()) return;
    // Stale input goes; what was written goes out first, within the time-out.
    port_.Purge(true, false);
    port_.Close(std::chrono::milliseconds(GetTimeout()));
}

DWORD CCommRS232Mgr::Read(BYTE* buffer, DWORD* length) {
    if (length == nullptr || (buffer == nullptr && *length != 0)) return status::kGeneralFailure;
    if (!port_.IsOpen()) {
        *length = 0;
        return closedStatus_;
    }
    const std::chrono::milliseconds timeout(GetTimeout());
    // The line's inter-byte time-out is the whole read's: measured from a byte, it never comes before the
    // deadline measured from the call, which alone ends a read that is not complete.
    const SerialTransfer result = port_.Read(std::span(buffer, *length), timeout, timeout);
    NoteTransfer(result);
    *length = static_cast<DWORD>(result.count);
    if (IsLaterRevision()) return BlockingTransferStatus(result);
    switch (result.end) {
        case SerialEnd::Complete:
        case SerialEnd::Gap: return status::kSuccess;
        case SerialEnd::Deadline: return result.count > 0 ? status::kSuccess : status::kTimeout;
        case SerialEnd::Cancelled: return status::kTaskTerminated;
        case SerialEnd::Error: break;
    }
    return result.error == ERROR_INVALID_HANDLE ? static_cast<DWORD>(result.error) : status::kGeneralFailure;
}

DWORD CCommRS232Mgr::Write(const BYTE* data, DWORD length) {
    if (data == nullptr && length != 0) return status::kGeneralFailure;
    if (!port_.IsOpen()) return closedStatus_;
    const SerialTransfer result = port_.Write(std::span(data, length), std::chrono::milliseconds(GetTimeout()));
    NoteTransfer(result);
    if (IsLaterRevision()) return BlockingTransferStatus(result);
    switch (result.end) {
        case SerialEnd::Complete: return status::kSuccess;
        case SerialEnd::Gap:
        case SerialEnd::Deadline: return status::kTimeout;
        case SerialEnd::Cancelled: return status::kTaskTerminated;
        case SerialEnd::Error: break;
    }
    return result.error == ERROR_INVALID_HANDLE ? static_cast<DWORD>(result.error) : status::kGeneralFailure;
}

DWORD CCommRS232Mgr::Purge(DWORD flags) {
    const bool input = (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0;
    const bool output = (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) != 0;
    if (!port_.IsOpen()) return status::kGeneralFailure;
    if (port_.Purge(input, output, std::chrono::milliseconds(GetTimeout())) != ERROR_SUCCESS) {
        return status::kGeneralFailure;
    }
    return status::kSuccess;
}

}  // namespace qy
