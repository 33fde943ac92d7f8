#pragma once
// IGenericResource: one row of the communication-resource table, keyed by resource name and server type.
// Select as IVEXAServers; SetName and SetType rename the selected row. Settings is the communication
// settings text as a BSTR, or a byte array in rows that older tools wrote.
#include "framework/configload/configdb/row_wrapper.h"

class IGenericResource : public RowWrapper {
public:
    std::string GetName() const;
    void SetName(const std::string& name) const;
    void Select(BOOL create, const std::string& resource, const std::string& serverType) const;
    std::string GetType() const;
    void SetType(const std::string& serverType) const;
    qy::ComVariant GetSettings() const;
    void SetSettings(const VARIANT& settings) const;
    void Delete(const std::string& resource, const std::string& serverType) const;
};
