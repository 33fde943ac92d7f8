#pragma once
// IVEXADevices: one row of the devices table, keyed by server and device name. Select as IVEXAServers;
// SetName and SetServer rename the selected row (SCODE 0x8004025D when the new keys are taken) and the
// selection follows it. Settings is a BSTR, or a byte array in older rows.
#include "framework/configload/configdb/row_wrapper.h"

class IVEXADevices : public RowWrapper {
public:
    void Select(BOOL create, const std::string& server, const std::string& device) const;
    std::string GetProtocol() const;
    void SetProtocol(const std::string& protocol) const;
    std::string GetAddress() const;
    void SetAddress(const std::string& address) const;
    LONG GetRate() const;
    void SetRate(LONG milliseconds) const;
    BOOL GetDeviceFlag1() const;
    void SetDeviceFlag1(BOOL flag) const;
    BOOL GetDeviceFlag2() const;
    void SetDeviceFlag2(BOOL flag) const;
    std::string GetServer() const;
    void SetServer(const std::string& server) const;
    std::string GetCommResource() const;
    void SetCommResource(const std::string& resource) const;
    std::string GetName() const;
    void SetName(const std::string& name) const;
    qy::ComVariant GetSettings() const;
    void SetSettings(const VARIANT& settings) const;
    void Delete(const std::string& server, const std::string& device) const;
};
