// Small custom actions on paths and versions: a folder appended to a path list once, a hidden folder, a
// version cut to its major part, the base folder saved for later installations.
#include <string>

#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/registry_routines.h"
#include "installer/zanfell/whole_tokens.h"
#include "platform/win32/file_attributes.h"
#include "platform/win32/library.h"

using namespace zanfell;

namespace {

constexpr const char* kUniquePathMarker = "_QYADDUNIQUEPATH";

// "list;path": the property becomes the formatted list, with the formatted path appended unless the list
// already holds it as a whole entry.
void AddUniquePathEntry(MSIHANDLE install, const std::string& property) {
    const std::string value = PropertyText(install, property);
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string::npos) return;
    std::string path = FormattedText(install, value.substr(semicolon + 1));
    if (!path.empty() && path.back() == '\\') path.pop_back();
    std::string list = FormattedText(install, value.substr(0, semicolon));
    if (!path.empty() && !PathListHoldsPath(list, path)) list += ";" + path;
    const UINT rc = MsiSetProperty(install, property.c_str(), list.c_str());
    if (rc != ERROR_SUCCESS) LogInfo(install, {{1, "QYAddUniquePath - property not set"}, {2, property}, {3, std::to_string(rc)}});
}

// Writes the property's text under the installer key, in a value of the same name.
void SavePropertyToRegistry(MSIHANDLE install, const char* property) {
    // A deferred action reads every such property as empty: writing that would wipe the saved value.
    if (MsiGetMode(install, MSIRUNMODE_SCHEDULED)) {
        LogInfo(install, {{1, "SaveDirsToReg - not in a deferred action"}, {2, property}});
        return;
    }
    UINT status = 0;
    const std::string text = PropertyText(install, property, &status);
    if (status != ERROR_SUCCESS) {
        LogInfo(install, {{1, "SaveDirsToReg - property not read"}, {2, property}, {3, std::to_string(status)}});
        return;
    }
    const int rc = RegWriteString(HKEY_LOCAL_MACHINE, kInstallerKey, property, text);
    if (rc != kRegOk) LogInfo(install, {{1, "SaveDirsToReg - value not written"}, {2, property}, {3, std::to_string(rc)}});
}

}  // namespace

extern "C" UINT QYAddUniquePath(MSIHANDLE install) {
    const Handle database = ActiveDatabase(install, "QYAddUniquePath");
    if (!database.get()) return 0;
    std::vector<std::string> properties;
    const UINT rc = ForEachRow(database.get(), "SELECT Property FROM Property", {}, [&](MSIHANDLE row) {
        std::string name = RecordText(row, 1);
        if (name.find(kUniquePathMarker) != std::string::npos) properties.push_back(std::move(name));
        return true;
    });
    if (rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS)) {
        LogInfo(install, {{1, "QYAddUniquePath - the Property table cannot be read"}, {2, std::to_string(rc)}});
        return 0;
    }
    for (const std::string& property : properties) AddUniquePathEntry(install, property);
    return 0;
}

// Hidden is added to what the folder has: a read-only or system folder stays so.
extern "C" UINT HideFolder(MSIHANDLE install) {
    UINT status = 0;
    const std::string folder = PropertyText(install, "QYFOLDERTOHIDE", &status);
    if (status != ERROR_SUCCESS) {
        LogInfo(install, {{1, "HideFolder - QYFOLDERTOHIDE not read"}, {2, std::to_string(status)}});
        return status;
    }
    const DWORD attributes = GetFileAttributes(folder.c_str());
    BOOL done = FALSE;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const DWORD kept = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes;
        done = SetFileAttributes(folder.c_str(), kept | FILE_ATTRIBUTE_HIDDEN);
    }
    if (done) return 0;
    const DWORD error = GetLastError();
    LogInfo(install, {{1, "HideFolder - the folder cannot be hidden"}, {2, folder}, {3, std::to_string(error)}});
    return error;
}

// "10.0" becomes "10", "5.50" becomes "5": the major part, up to the first period.
extern "C" UINT StripIEVers(MSIHANDLE install) {
    const std::string version = PropertyText(install, "IEVERS");
    const std::size_t period = version.find('.');
    if (period == std::string::npos || period == 0) {
        if (!version.empty()) LogInfo(install, {{1, "StripIEVers - left as it is"}, {2, version}});
        return 0;
    }
    MsiSetProperty(install, "IEVERS", version.substr(0, period).c_str());
    return 0;
}

extern "C" UINT SaveDirsToReg(MSIHANDLE install) {
    SavePropertyToRegistry(install, "QYDIR");
    return 0;
}
