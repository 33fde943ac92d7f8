/*
 * Gives typed access to a device row: each member becomes one late-bound property get, property
 * put or method call. The class has no fields of its own, so the selected row is state of the
 * attached object. Select therefore precedes the gets and puts, and another Select redirects them.
 */
#include "framework/configload/configdb/ivexa_devices.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::devices_dispid;

void IVEXADevices::Select(BOOL create, const std::string& server, const std::string& device) const {
    SetParamProperty(kSelect, create != FALSE, server, device);
}
std::string IVEXADevices::GetProtocol() const { return GetText(kProtocol); }
void IVEXADevices::SetProtocol(const std::string& protocol) const { SetText(kProtocol, protocol); }
std::string IVEXADevices::GetAddress() const { return GetText(kAddress); }
void IVEXADevices::SetAddress(const std::string& address) const { SetText(kAddress, address); }
LONG IVEXADevices::GetRate() const { return GetLong(kRate); }
void IVEXADevices::SetRate(LONG milliseconds) const { SetLong(kRate, milliseconds); }
BOOL IVEXADevices::GetDeviceFlag1() const { return GetFlag(kDeviceFlag1); }
void IVEXADevices::SetDeviceFlag1(BOOL flag) const { SetFlag(kDeviceFlag1, flag); }
BOOL IVEXADevices::GetDeviceFlag2() const { return GetFlag(kDeviceFlag2); }
void IVEXADevices::SetDeviceFlag2(BOOL flag) const { SetFlag(kDeviceFlag2, flag); }
std::string IVEXADevices::GetServer() const { return GetText(kServer); }
// The server is half of the row's key, so this put can fail on a duplicate, unlike a put of a
// plain column such as the address.
void IVEXADevices::SetServer(const std::string& server) const { SetText(kServer, server); }
std::string IVEXADevices::GetCommResource() const { return GetText(kCommResource); }
void IVEXADevices::SetCommResource(const std::string& resource) const { SetText(kCommResource, resource); }
std::string IVEXADevices::GetName() const { return GetText(kName); }
void IVEXADevices::SetName(const std::string& name) const { SetText(kName, name); }
qy::ComVariant IVEXADevices::GetSettings() const { return GetVariant(kSettings); }
void IVEXADevices::SetSettings(const VARIANT& settings) const { SetVariant(kSettings, settings); }
void IVEXADevices::Delete(const std::string& server, const std::string& device) const {
    // Both key parts are strings, so swapping them would still compile; keep the order that Select
    // uses.
    InvokeMethod(kDelete, server, device);
}
