/*
 * Gives access to an item row through late-bound calls by DISPID. Select with the three key parts
 * fixes the row, and the gets and puts that follow work on it. Columns with one fixed kind use
 * text, flag or SHORT calls, while the others pass a VARIANT through as it is, so there the caller
 * chooses the kind on a put and has to check it on a get.
 */
#include "framework/configload/configdb/ivexa_items.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::items_dispid;

void IVEXAItems::Select(BOOL create, const std::string& server, const std::string& device,
                        const std::string& item) const {
    // Server, device and item are strings alike, so a swapped pair would compile and address
    // another row.
    SetParamProperty(kSelect, create != FALSE, server, device, item);
}
BOOL IVEXAItems::GetOnDataChange() const { return GetFlag(kOnDataChange); }
void IVEXAItems::SetOnDataChange(BOOL onChange) const { SetFlag(kOnDataChange, onChange); }
BOOL IVEXAItems::GetItemFlag() const { return GetFlag(kItemFlag); }
void IVEXAItems::SetItemFlag(BOOL flag) const { SetFlag(kItemFlag, flag); }
SHORT IVEXAItems::GetDataType() const { return GetShort(kDataType); }
void IVEXAItems::SetDataType(SHORT vartype) const { SetShort(kDataType, vartype); }
std::string IVEXAItems::GetNativeDataType() const { return GetText(kNativeDataType); }
// A type as text, for instance "VT_UI2"; DataType is a separate numeric property, and a put of one
// does not send the other.
void IVEXAItems::SetNativeDataType(const std::string& vartypeName) const { SetText(kNativeDataType, vartypeName); }
SHORT IVEXAItems::GetAccess() const { return GetShort(kAccess); }
void IVEXAItems::SetAccess(SHORT access) const { SetShort(kAccess, access); }
qy::ComVariant IVEXAItems::GetRate() const { return GetVariant(kRate); }
void IVEXAItems::SetRate(const VARIANT& milliseconds) const { SetVariant(kRate, milliseconds); }
std::string IVEXAItems::GetAddress() const { return GetText(kAddress); }
void IVEXAItems::SetAddress(const std::string& address) const { SetText(kAddress, address); }
std::string IVEXAItems::GetName() const { return GetText(kName); }
void IVEXAItems::SetName(const std::string& name) const { SetText(kName, name); }
std::string IVEXAItems::GetDevice() const { return GetText(kDevice); }
void IVEXAItems::SetDevice(const std::string& device) const { SetText(kDevice, device); }
qy::ComVariant IVEXAItems::GetCount() const { return GetVariant(kCount); }
void IVEXAItems::SetCount(const VARIANT& count) const { SetVariant(kCount, count); }
qy::ComVariant IVEXAItems::GetBitCount() const { return GetVariant(kBitCount); }
void IVEXAItems::SetBitCount(const VARIANT& bits) const { SetVariant(kBitCount, bits); }
// Check the kind before reading the string member, since the value comes back without conversion.
qy::ComVariant IVEXAItems::GetExtraText() const { return GetVariant(kExtraText); }
void IVEXAItems::SetExtraText(const VARIANT& text) const { SetVariant(kExtraText, text); }
qy::ComVariant IVEXAItems::GetExtraValue1() const { return GetVariant(kExtraValue1); }
void IVEXAItems::SetExtraValue1(const VARIANT& value) const { SetVariant(kExtraValue1, value); }
qy::ComVariant IVEXAItems::GetExtraValue2() const { return GetVariant(kExtraValue2); }
void IVEXAItems::SetExtraValue2(const VARIANT& value) const { SetVariant(kExtraValue2, value); }
std::string IVEXAItems::GetServer() const { return GetText(kServer); }
void IVEXAItems::SetServer(const std::string& server) const { SetText(kServer, server); }
qy::ComVariant IVEXAItems::GetOptions() const { return GetVariant(kOptions); }
void IVEXAItems::SetOptions(const VARIANT& options) const { SetVariant(kOptions, options); }
void IVEXAItems::Delete(const std::string& server, const std::string& device, const std::string& item) const {
    InvokeMethod(kDelete, server, device, item);
}
