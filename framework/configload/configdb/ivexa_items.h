#pragma once
// IVEXAItems: one row of the items table, keyed by server, device and item name. Select as IVEXAServers;
// SetName, SetDevice and SetServer rename the selected row. Rate, ExtraValue1 and ExtraValue2 are VT_R8,
// Count and BitCount VT_I4, ExtraText and Options text, each as the caller stored it.
#include "framework/configload/configdb/row_wrapper.h"

class IVEXAItems : public RowWrapper {
public:
    void Select(BOOL create, const std::string& server, const std::string& device, const std::string& item) const;
    BOOL GetOnDataChange() const;
    void SetOnDataChange(BOOL onChange) const;
    BOOL GetItemFlag() const;
    void SetItemFlag(BOOL flag) const;
    SHORT GetDataType() const;
    void SetDataType(SHORT vartype) const;
    std::string GetNativeDataType() const;
    void SetNativeDataType(const std::string& vartypeName) const;
    SHORT GetAccess() const;
    void SetAccess(SHORT access) const;
    qy::ComVariant GetRate() const;
    void SetRate(const VARIANT& milliseconds) const;
    std::string GetAddress() const;
    void SetAddress(const std::string& address) const;
    std::string GetName() const;
    void SetName(const std::string& name) const;
    std::string GetDevice() const;
    void SetDevice(const std::string& device) const;
    qy::ComVariant GetCount() const;
    void SetCount(const VARIANT& count) const;
    qy::ComVariant GetBitCount() const;
    void SetBitCount(const VARIANT& bits) const;
    qy::ComVariant GetExtraText() const;
    void SetExtraText(const VARIANT& text) const;
    qy::ComVariant GetExtraValue1() const;
    void SetExtraValue1(const VARIANT& value) const;
    qy::ComVariant GetExtraValue2() const;
    void SetExtraValue2(const VARIANT& value) const;
    std::string GetServer() const;
    void SetServer(const std::string& server) const;
    qy::ComVariant GetOptions() const;
    void SetOptions(const VARIANT& options) const;
    void Delete(const std::string& server, const std::string& device, const std::string& item) const;
};
