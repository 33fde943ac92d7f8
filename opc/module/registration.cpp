/*
 * Writes and removes the registry keys through which COM finds the server's class, its AppID and
 * its executable. Writing follows the order of the list and stops at the first failure, leaving
 * the entries already written in place. Removal goes on past a failure and reports the first one.
 * The AppID and CLSID paths come from the same helpers in both directions, so a change to one of
 * them reaches both.
 */
#include "opc/module/registration.h"

#include <initializer_list>
#include <string_view>

#include "platform/win32/registry.h"

namespace qy::opc {

namespace {

struct Entry {
    std::string key;    // below HKEY_CLASSES_ROOT
    std::string value;  // "" for the key's default value
    std::string data;
};

HRESULT WriteEntries(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        if (const LONG error = RegSetString(HKEY_CLASSES_ROOT, e.key, e.value, e.data); error != ERROR_SUCCESS) {
            return HresultFromWin32(error);
        }
    }
    return S_OK;
}

HRESULT DeleteKeys(std::initializer_list<std::string> keys) {
    HRESULT result = S_OK;
    for (const std::string& key : keys) {
        const LONG error = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
        // An absent key counts as removed, so unregistering twice succeeds, and a later failure
        // does not replace the first.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && SUCCEEDED(result)) {
            result = HresultFromWin32(error);
        }
    }
    return result;
}

std::string AppIdKey(const ServerBuild& b) { return "AppID\\" + GuidToString(b.appId); }
std::string ExecutableKey(const ServerBuild& b) { return std::string("AppID\\") + b.appIdExecutable; }
std::string ClsidKey(const ServerBuild& b) { return "CLSID\\" + GuidToString(b.clsid); }

}  // namespace

HRESULT HresultFromWin32(LONG error) {
    if (error == ERROR_SUCCESS) return S_OK;
    // The low 16 bits of the error go under the Win32 facility with the failure bit set: 5 becomes
    // 0x80070005.
    return static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(error) & 0xFFFFu));
}

HRESULT RegisterAppId(const ServerBuild& b) {
    return WriteEntries({
        {AppIdKey(b), "", b.appIdName},
        {ExecutableKey(b), "AppID", GuidToString(b.appId)},
    });
}

HRESULT RegisterClass(const ServerBuild& b, const std::string& serverPath) {
    const std::string clsid = GuidToString(b.clsid);
    const std::string progId = b.progId;
    const std::string versioned = b.versionedProgId;
    const std::string classKey = ClsidKey(b);
    // Each key here lies at or below progId, versioned or classKey, the three trees
    // UnregisterClass deletes; an entry outside them would need its own deletion there.
    return WriteEntries({
        {progId, "", b.classDescription},
        {progId + "\\CLSID", "", clsid},
        {progId + "\\CurVer", "", versioned},
        {progId + "\\WZK", "Server Name", b.deviceServerName},
        {progId + "\\OPC\\Vendor", "", "Tarvex, Inc."},
        {versioned, "", b.classDescription},
        {versioned + "\\CLSID", "", clsid},
        {classKey, "", b.classDescription},
        {classKey + "\\ProgID", "", versioned},
        {classKey + "\\VersionIndependentProgID", "", progId},
        {classKey + "\\LocalServer32", "", serverPath},
        {classKey, "AppID", GuidToString(b.appId)},
    });
}

HRESULT UnregisterAppId(const ServerBuild& b) { return DeleteKeys({AppIdKey(b), ExecutableKey(b)}); }

HRESULT UnregisterClass(const ServerBuild& b) {
    return DeleteKeys({b.progId, b.versionedProgId, ClsidKey(b)});
}

}  // namespace qy::opc
