#pragma once
// Product-path detection: the routines each detection row is made of, the kinds of rows and the ordered
// list of rows that ReadDirsFromReg runs. Called on the custom action's thread.
#include <string>
#include <utility>
#include <vector>

#include "platform/msi/msi_api.h"

namespace zanfell {

// Results of the row routines besides 0 (property set) and a failed property read's status.
constexpr UINT kPresetByPackage = 85;             // the package or the command line set it: it stays
constexpr UINT kMissingRegistryEntry = 0x80040152u;  // no registry value, or the folder it names is missing

// Under HKLM. Sets detected to "YES"/"NO" by whether the registered folder exists; fills an empty folder
// property with it (with a trailing backslash).
UINT ReadDirProperty(MSIHANDLE install, const std::string& folderProperty, const std::string& detectedProperty,
                     const std::string& key, const std::string& valueName);
// Under HKLM. A failed property read answers 0, a preset property 85.
UINT ReadVersionProperty(MSIHANDLE install, const std::string& versionProperty, const std::string& numericProperty,
                         const std::string& key, const std::string& valueName);
// A temporary Directory row named like the property, resolved to the folder the property holds; the
// insert's status (1627 when the row is already there).
UINT AddTempDirectoryRow(MSIHANDLE install, const std::string& folderProperty);
UINT AddTempDirectoryRowUnder(MSIHANDLE install, const std::string& folderProperty, const std::string& parent,
                              const std::string& defaultFolder);

enum class RowKind {
    Folder,              // ReadDirProperty + directory row
    FolderWithFallbacks,  // the folder row over keys, newest first
    Version,             // ReadVersionProperty
    CurrentVersion,      // the version named by the key's version value, then the folder row below it
    NewestVersion,       // a preset version or the newest version subkey, then the folder row below it
    Language,            // XLANG: preset, or "Language" below the current version, or "English"
    SeveralVersions,     // the folder row for each fixed version key, one XDIR
    PresetAndTakeover,   // XDIRPRESET, the folder row, then another product's folder when that one was found
    SystemFamily,        // XOSDIR
    FolderNoBackslash,   // the folder row, then XDIRNOBS without the trailing backslash
    SeveralFolders,      // one product key, several folders, each with the product's version
    UninstallCommand,    // X1UNINSTALL from the product's uninstall entry (HKLM only)
    FolderUnder,         // the folder row with its directory placed under another directory
};

struct ProductRow {
    RowKind kind = RowKind::Folder;
    std::string word;                 // the property word X
    std::vector<std::string> keys;    // HKLM keys, in the order the kind reads them
    std::string valueName;            // the folder's value name (the version's for Version)
    std::string versionValue;         // CurrentVersion/SeveralFolders: the version's value name
    std::string preset;               // NewestVersion/Language: the property a package may preset
    std::vector<std::pair<std::string, std::string>> versions;  // SeveralVersions: {subkey, version text}
    std::string other;                // PresetAndTakeover: the other row's word; SeveralVersions: the engine key;
                                      // FolderUnder: the parent directory
    std::string folder;               // FolderUnder: the fixed folder name
    bool numeric = false;             // CurrentVersion: XVERSIONNUMERIC too
    bool ignoreDirectoryStatus = false;
};

// The rows after the base folder, in the order they run.
const std::vector<ProductRow>& ProductRows();

}  // namespace zanfell
