/*
 * Reads and writes a server row by late-bound calls: Select names or creates the row, the
 * properties then work on it, and Delete takes the key as its own argument.
 */
#include "framework/configload/configdb/ivexa_servers.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::servers_dispid;

void IVEXAServers::Select(BOOL create, const std::string& server) const {
    // BOOL is an int to the compiler; the comparison makes it a real bool, which travels as
    // VT_BOOL.
    SetParamProperty(kSelect, create != FALSE, server);
}
std::string IVEXAServers::GetConfigToolPath() const { return GetText(kConfigToolPath); }
void IVEXAServers::SetConfigToolPath(const std::string& path) const { SetText(kConfigToolPath, path); }
std::string IVEXAServers::GetLaunchPath() const { return GetText(kLaunchPath); }
void IVEXAServers::SetLaunchPath(const std::string& path) const { SetText(kLaunchPath, path); }
std::string IVEXAServers::GetCategory() const { return GetText(kCategory); }
void IVEXAServers::SetCategory(const std::string& category) const { SetText(kCategory, category); }
BOOL IVEXAServers::GetServerFlag() const { return GetFlag(kServerFlag); }
void IVEXAServers::SetServerFlag(BOOL flag) const { SetFlag(kServerFlag, flag); }
void IVEXAServers::Delete(const std::string& server) const { InvokeMethod(kDelete, server); }
