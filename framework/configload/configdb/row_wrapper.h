#pragma once
// The typed property calls that the row wrappers (IVEXAServers, IVEXADevices, IVEXAItems,
// IGenericResource, ISerial, IGelwick) are made of: each is one property get or put with the member's
// DISPID. Strings are UTF-8; BOOL travels as VT_BOOL, SHORT as VT_I2, LONG as VT_I4, VARIANT as given.
// Failures throw qy::DispatchException or qy::OleException.
#include <string>

#include "platform/com/dispatch_driver.h"

class RowWrapper : public qy::DispatchDriver {
protected:
    std::string GetText(DISPID id) const { return GetProperty<std::string>(id); }
    void SetText(DISPID id, const std::string& value) const { SetProperty(id, value); }
    BOOL GetFlag(DISPID id) const { return GetProperty<bool>(id) ? TRUE : FALSE; }
    void SetFlag(DISPID id, BOOL value) const { SetProperty(id, value != FALSE); }
    SHORT GetShort(DISPID id) const { return GetProperty<SHORT>(id); }
    void SetShort(DISPID id, SHORT value) const { SetProperty(id, value); }
    LONG GetLong(DISPID id) const { return GetProperty<LONG>(id); }
    void SetLong(DISPID id, LONG value) const { SetProperty(id, value); }
    qy::ComVariant GetVariant(DISPID id) const { return GetProperty<qy::ComVariant>(id); }
    void SetVariant(DISPID id, const VARIANT& value) const { SetProperty(id, value); }
};
