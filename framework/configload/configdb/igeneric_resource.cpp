/*
 * Reads and writes a communication resource by late-bound calls. Select fixes the row that the
 * property calls then work on, so it comes first.
 */
#include "framework/configload/configdb/igeneric_resource.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::generic_resource_dispid;

std::string IGenericResource::GetName() const { return GetText(kName); }
void IGenericResource::SetName(const std::string& name) const { SetText(kName, name); }
void IGenericResource::Select(BOOL create, const std::string& resource, const std::string& serverType) const {
    SetParamProperty(kSelect, create != FALSE, resource, serverType);
}
std::string IGenericResource::GetType() const { return GetText(kType); }
void IGenericResource::SetType(const std::string& serverType) const { SetText(kType, serverType); }
qy::ComVariant IGenericResource::GetSettings() const { return GetVariant(kSettings); }
// Settings travel as a VARIANT because a row may hold text or a byte array; SettingsValueText
// decodes both.
void IGenericResource::SetSettings(const VARIANT& settings) const { SetVariant(kSettings, settings); }
void IGenericResource::Delete(const std::string& resource, const std::string& serverType) const {
    InvokeMethod(kDelete, resource, serverType);
}
