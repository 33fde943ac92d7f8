#pragma once
// ISerial: one row of the legacy serial-resource table, keyed by resource name. Select as IVEXAServers.
#include "framework/configload/configdb/row_wrapper.h"

class ISerial : public RowWrapper {
public:
    LONG GetParity() const;
    void SetParity(LONG parity) const;
    LONG GetBaudRate() const;
    void SetBaudRate(LONG baudRate) const;
    LONG GetDataBits() const;
    void SetDataBits(LONG dataBits) const;
    LONG GetStopBits() const;
    void SetStopBits(LONG stopBits) const;
    LONG GetTimeout() const;
    void SetTimeout(LONG milliseconds) const;
    std::string GetPort() const;
    void SetPort(const std::string& port) const;
    void Select(BOOL create, const std::string& resource) const;
    void Delete(const std::string& resource) const;
};
