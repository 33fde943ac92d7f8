/*
 * Turns calls on a proxy row into late-bound calls by DISPID: Select is a property put that
 * carries the create flag and the key, Delete a method call with the key, and the texts are string
 * properties.
 */
#include "framework/configload/configdb/igelwick.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::gelwick_dispid;

void IGelwick::Select(BOOL create, const std::string& proxy) const {
    SetParamProperty(kSelect, create != FALSE, proxy);
}
void IGelwick::Delete(const std::string& proxy) const { InvokeMethod(kDelete, proxy); }
std::string IGelwick::GetText1() const { return GetText(kText1); }
void IGelwick::SetText1(const std::string& text) const { SetText(kText1, text); }
std::string IGelwick::GetText2() const { return GetText(kText2); }
void IGelwick::SetText2(const std::string& text) const { SetText(kText2, text); }
std::string IGelwick::GetText3() const { return GetText(kText3); }
void IGelwick::SetText3(const std::string& text) const { SetText(kText3, text); }
