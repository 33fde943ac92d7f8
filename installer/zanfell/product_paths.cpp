// ReadDirsFromReg: where the maker's base folder, its other products and a few outside components are.
#include "installer/zanfell/product_paths.h"

#include <string>

#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"
#include "installer/zanfell/path_routines.h"
#include "installer/zanfell/registry_routines.h"
#include "platform/win32/library.h"
#include "platform/win32/process.h"

namespace zanfell {

namespace {

// Relative to HKLM. UninstallCommand appends a backslash and the row's first key to reach one
// product's entry.
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Read under HKEY_CLASSES_ROOT, unlike the other keys here, and through its default value.
constexpr const char* kDcomVersionKey = "CLSID\\{bdc67890-4fc0-11d0-a805-00aa006d2ea4}\\InstalledVersion";
constexpr const char* kBrowserKey = "Software\\Microsoft\\Internet Explorer";

// A failed write is logged and does not stop the detection by itself. ReadDirProperty alone uses
// the result. Windows Installer treats an empty value as removing the property.
bool Set(MSIHANDLE install, const std::string& property, const std::string& value) {
    const UINT rc = MsiSetProperty(install, property.c_str(), value.c_str());
    if (rc != ERROR_SUCCESS) LogInfo(install, {{1, "QYPaths: property not set"}, {2, property}, {3, std::to_string(rc)}});
    return rc == ERROR_SUCCESS;
}

// Drops the read's status. Code that must tell a failed read from an empty property calls
// PropertyText with a status instead.
std::string Read(MSIHANDLE install, const std::string& property) { return PropertyText(install, property); }

// A directory row's status: what stops the detection (anything but 0 and "already there").
bool StopsDetection(UINT status) { return status != ERROR_SUCCESS && status != ERROR_FUNCTION_FAILED; }

// Keeps only the session handle. Rows pass results to each other through installer properties, so
// the order of ProductRows matters: a takeover row, for example, reads what another product's row
// has already set.
class Detection {
public:
    explicit Detection(MSIHANDLE install) : install_(install) {}

    // False when a directory row failed and the detection must stop.
    bool Run(const ProductRow& row);

private:
    // The folder row: ReadDirProperty on XDIR and XDETECTED.
    UINT FolderRow(const ProductRow& row, const std::string& key) {
        // With the word "ABC" this works on ABCDIR and ABCDETECTED. The other methods build their
        // property names from the word in the same way.
        return ReadDirProperty(install_, row.word + "DIR", row.word + "DETECTED", key, row.valueName);
    }
    bool DirectoryRow(const ProductRow& row) {
        const UINT status = row.kind == RowKind::FolderUnder
                                ? AddTempDirectoryRowUnder(install_, row.word + "DIR", row.other, row.folder)
                                : AddTempDirectoryRow(install_, row.word + "DIR");
        // A row that already exists counts as success. With ignoreDirectoryStatus set, other
        // failures pass too, and without a log line.
        if (!StopsDetection(status) || row.ignoreDirectoryStatus) return true;
        LogInfo(install_, {{1, "QYPaths: directory row not added"}, {2, row.word + "DIR"}, {3, std::to_string(status)}});
        return false;
    }
    // The text goes in unchanged. The number derived from it is written only on request, so not
    // every product with XVERSION has XVERSIONNUMERIC.
    void SetVersion(const ProductRow& row, const std::string& version, bool numeric) {
        Set(install_, row.word + "VERSION", version);
        if (numeric) Set(install_, row.word + "VERSIONNUMERIC", std::to_string(VersionTextToNumber(version)));
    }

    bool FolderWithFallbacks(const ProductRow& row);
    bool CurrentVersion(const ProductRow& row);
    bool NewestVersion(const ProductRow& row);
    void Language(const ProductRow& row);
    bool SeveralVersions(const ProductRow& row);
    bool PresetAndTakeover(const ProductRow& row);
    bool FolderNoBackslash(const ProductRow& row);
    bool SeveralFolders(const ProductRow& row);
    void UninstallCommand(const ProductRow& row);

    MSIHANDLE install_;
};

bool Detection::Run(const ProductRow& row) {
    // SystemFamily reads no key, so an empty list is allowed here. The methods that call
    // row.keys.front() themselves need at least one key in the row.
    const std::string key = row.keys.empty() ? std::string() : row.keys.front();
    switch (row.kind) {
        case RowKind::Folder:
        // The folder row's result is dropped on purpose of flow: a product that is not installed
        // is normal, and only a failed directory row can stop the run.
        case RowKind::FolderUnder: FolderRow(row, key); return DirectoryRow(row);
        case RowKind::FolderWithFallbacks: return FolderWithFallbacks(row);
        case RowKind::Version:
            ReadVersionProperty(install_, row.word + "VERSION", row.word + "VERSIONNUMERIC", key, row.valueName);
            return true;
        case RowKind::CurrentVersion: return CurrentVersion(row);
        case RowKind::NewestVersion: return NewestVersion(row);
        case RowKind::Language: Language(row); return true;
        case RowKind::SeveralVersions: return SeveralVersions(row);
        case RowKind::PresetAndTakeover: return PresetAndTakeover(row);
        case RowKind::SystemFamily:
            // Windows Installer sets Version9X only on the Windows 95 family, so an empty property
            // means an NT system.
            Set(install_, row.word + "OSDIR", Read(install_, "Version9X").empty() ? "WinNT" : "Win95");
            return true;
        case RowKind::FolderNoBackslash: return FolderNoBackslash(row);
        case RowKind::SeveralFolders: return SeveralFolders(row);
        case RowKind::UninstallCommand: UninstallCommand(row); return true;
    }
    // Reached only for a value outside the enumerators, which counts as nothing to do.
    return true;
}

// Tries the keys in order until one fills XDIR or XDIR proves to be preset. Each try first resets
// XDETECTED to "NO", so the final value comes from the last key tried. When no key matches, the
// directory row is still added.
bool Detection::FolderWithFallbacks(const ProductRow& row) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
        const UINT status = FolderRow(row, row.keys[i]);
        // A preset XDIR already shows at the first key. It counts as detected even if the folder
        // registered there does not exist, and the older keys are not tried.
        if (status == kPresetByPackage && i == 0) Set(install_, row.word + "DETECTED", "YES");
        if (status == ERROR_SUCCESS || status == kPresetByPackage) break;
    }
    return DirectoryRow(row);
}

bool Detection::CurrentVersion(const ProductRow& row) {
    std::string version;
    const bool read = RegReadString(HKEY_LOCAL_MACHINE, row.keys.front(), row.versionValue, version) == kRegOk;
    // Set before the version is examined, so XDETECTED has a value even when no version is
    // registered. FolderRow below may turn it into "YES".
    Set(install_, row.word + "DETECTED", "NO");
    if (read && !version.empty()) {
        SetVersion(row, version, row.numeric);
        // The version text is the name of the subkey: key K with the version "2.1" leads to K\2.1.
        // XVERSION is set even if the folder registered there is gone.
        FolderRow(row, row.keys.front() + "\\" + version);
    }
    return DirectoryRow(row);
}

bool Detection::NewestVersion(const ProductRow& row) {
    // A version preset by the package skips the registry search, and its subkey is used as given.
    std::string version = Read(install_, row.preset);
    if (version.empty()) {
        const int rc = FindNewestVersionKey(HKEY_LOCAL_MACHINE, row.keys.front(), version);
        LogInfo(install_, {{1, "QYPaths: newest version of"}, {2, row.keys.front()}, {3, version}, {4, std::to_string(rc)}});
    }
    // With neither a preset nor a version subkey the row ends quietly: no directory row is added
    // and XDETECTED is not written.
    if (version.empty()) return true;
    FolderRow(row, row.keys.front() + "\\" + version);
    if (!DirectoryRow(row)) return false;
    // Comes after the directory row, so a failure there leaves XVERSION and XVERSIONNUMERIC as
    // they were.
    SetVersion(row, version, true);
    return true;
}

void Detection::Language(const ProductRow& row) {
    std::string language = Read(install_, row.preset);
    // Two reads are needed: CurrentVersion names the subkey, and Language is a value inside it. If
    // either fails, language stays empty and the default below applies.
    if (language.empty()) {
        std::string version;
        if (RegReadString(HKEY_LOCAL_MACHINE, row.keys.front(), "CurrentVersion", version) == kRegOk && !version.empty())
            RegReadString(HKEY_LOCAL_MACHINE, row.keys.front() + "\\" + version, "Language", language);
    }
    if (language.empty()) language = "English";
    LogInfo(install_, {{1, "QYPaths: language"}, {2, row.word + "LANG"}, {3, language}});
    Set(install_, row.word + "LANG", language);
}

bool Detection::SeveralVersions(const ProductRow& row) {
    std::string found;
    for (const auto& [subkey, text] : row.versions) {
        // The first key to fill XDIR wins. From then on XDIR is no longer empty, so FolderRow
        // answers kPresetByPackage for the later keys and they are skipped. The order of
        // row.versions is therefore the order of preference.
        if (FolderRow(row, row.keys.front() + "\\" + subkey) != ERROR_SUCCESS) continue;
        Set(install_, row.word + "VERSION", text);
        found = subkey;
    }
    DirectoryRow(row);  // this kind's directory status is not examined
    // The folder rows leave XDETECTED as the last key tried; the product counts as found by any of them.
    Set(install_, row.word + "DETECTED", found.empty() ? "NO" : "YES");
    // Read only below the version that was found. If the value is missing, XCOMPATMODE is left
    // alone.
    std::string compatibility;
    if (!found.empty() &&
        RegReadString(HKEY_LOCAL_MACHINE, row.keys.front() + "\\" + found, "CompatibilityMode", compatibility) == kRegOk)
        Set(install_, row.word + "COMPATMODE", compatibility);
    std::string engine;
    // For this kind row.other is a whole HKLM key. The empty name reads its default value, and
    // only the success of the read counts, not the text.
    Set(install_, row.word + "RTEDETECTED", RegReadString(HKEY_LOCAL_MACHINE, row.other, "", engine) == kRegOk ? "YES" : "NO");
    return true;
}

bool Detection::PresetAndTakeover(const ProductRow& row) {
    // Must run before FolderRow, which may fill XDIR; afterwards a preset folder could not be told
    // from a detected one.
    Set(install_, row.word + "DIRPRESET", Read(install_, row.word + "DIR").empty() ? "NO" : "YES");
    FolderRow(row, row.keys.front());
    // The other product's row must have run earlier for its properties to be there. Its folder
    // replaces XDIR even when XDIR was preset.
    if (Read(install_, row.other + "DETECTED") == "YES") Set(install_, row.word + "DIR", Read(install_, row.other + "DIR"));
    return DirectoryRow(row);
}

bool Detection::FolderNoBackslash(const ProductRow& row) {
    // XDIRNOBS keeps this text if a later step returns before the folder is written.
    Set(install_, row.word + "DIRNOBS", "Test");
    FolderRow(row, row.keys.front());
    if (!DirectoryRow(row)) return false;
    UINT status = 0;
    std::string folder = PropertyText(install_, row.word + "DIR", &status);
    // The row cannot finish without the folder, but ERROR_FUNCTION_FAILED still lets the following
    // rows run; other failures stop the detection.
    if (status != ERROR_SUCCESS) return status == ERROR_FUNCTION_FAILED;
    // Removes one backslash at most: "C:\App\" becomes "C:\App", and "C:\" becomes "C:".
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    Set(install_, row.word + "DIRNOBS", folder);
    return true;
}

bool Detection::SeveralFolders(const ProductRow& row) {
    std::string version;
    RegReadString(HKEY_LOCAL_MACHINE, row.keys.front(), row.versionValue, version);
    const UINT status = FolderRow(row, row.keys.front());
    // The version belongs to the product key, so it is recorded only when this folder was found or
    // preset. A missing folder leaves XVERSION alone.
    if ((status == ERROR_SUCCESS || status == kPresetByPackage) && !version.empty()) SetVersion(row, version, false);
    return DirectoryRow(row);
}

// Only the property is set: the command is not run here. The entry is read under HKLM only.
void Detection::UninstallCommand(const ProductRow& row) {
    std::string command;
    // The word is followed by a "1" in the property name: "ABC" gives ABC1UNINSTALL. The property
    // is left alone when there is no entry.
    if (RegReadString(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + row.keys.front(), "UninstallString", command) ==
        kRegOk)
        Set(install_, row.word + "1UNINSTALL", command);
}

// Settles QYDIR in order of preference: a preset value, the registered folder if it still exists,
// then a fixed subfolder of Program Files.
bool BaseFolder(MSIHANDLE install) {
    UINT status = 0;
    const std::string preset = PropertyText(install, "QYDIR", &status);
    if (status == ERROR_SUCCESS && preset.empty()) {
        std::string folder;
        if (RegReadString(HKEY_LOCAL_MACHINE, kInstallerKey, "QYDIR", folder) != kRegOk || !IsExistingPath(folder)) {
            const std::string programFiles = Read(install, "ProgramFilesFolder");
            // An empty ProgramFilesFolder is not given a backslash, so the result is then a
            // relative folder rather than one at the drive's root.
            folder = (programFiles.empty() ? programFiles : AppendBackslash(programFiles)) + "Tarvex\\";
        }
        Set(install, "QYDIR", AppendBackslash(folder));
    }
    // Also needed for a preset QYDIR, since the directory row is separate from the property.
    const UINT rc = AddTempDirectoryRow(install, "QYDIR");
    if (!StopsDetection(rc)) return true;
    LogInfo(install, {{1, "QYPaths: directory row not added"}, {2, "QYDIR"}, {3, std::to_string(rc)}});
    return false;
}

void OutsideComponents(MSIHANDLE install) {
    std::string version;
    if (RegReadString(HKEY_CLASSES_ROOT, kDcomVersionKey, "", version) == kRegOk) {
        Set(install, "DCOM9XVERSION", version);
        Set(install, "DCOM9XDETECTED", "YES");
    } else {
        Set(install, "DCOM9XDETECTED", "NO");
    }
    version.clear();
    if (RegReadString(HKEY_LOCAL_MACHINE, kBrowserKey, "Version", version) == kRegOk) {
        Set(install, "IEVERSION", version);
        Set(install, "IEDETECTED", "YES");
    } else {
        Set(install, "IEDETECTED", "NO");
    }
    // The full path makes the test look at the system folder's copy rather than at whatever the
    // DLL search order finds. Without a SystemFolder nothing is loaded and the answer is "NO".
    const std::string systemFolder = Read(install, "SystemFolder");
    HMODULE odbc = systemFolder.empty() ? nullptr : LoadLibrary(qy::MapWindowsPath(systemFolder + "odbc32.dll").c_str());
    // The module serves only as proof that it loads, and is released straight away.
    Set(install, "ODBC32DETECTED", odbc ? "YES" : "NO");
    if (odbc) FreeLibrary(odbc);
}

}  // namespace

UINT ReadDirProperty(MSIHANDLE install, const std::string& folderProperty, const std::string& detectedProperty,
                     const std::string& key, const std::string& valueName) {
    // Written first, so every outcome leaves the property with an answer for this key.
    Set(install, detectedProperty, "NO");
    std::string folder;
    const int readStatus = RegReadString(HKEY_LOCAL_MACHINE, key, valueName, folder);
    const bool exists = readStatus == kRegOk && IsExistingFolder(folder);
    // Tells whether the registered folder exists, whatever folderProperty holds. With C:\App
    // registered and present but D:\Mine preset, detected is "YES", the folder stays D:\Mine and
    // the result is 85.
    if (exists) Set(install, detectedProperty, "YES");
    UINT status = 0;
    const std::string current = PropertyText(install, folderProperty, &status);
    // A failed property read keeps this status as the result, and the empty branch below leaves it
    // so.
    UINT result = status;
    std::string named;
    if (status != ERROR_SUCCESS) {
    } else if (!current.empty()) {
        result = kPresetByPackage;
    } else if (exists) {
        // A failed write gives the same result as a missing entry, so callers see success only
        // when the property was really filled.
        result = Set(install, folderProperty, AppendBackslash(folder)) ? ERROR_SUCCESS : kMissingRegistryEntry;
        named = folderProperty;
    } else {
        result = kMissingRegistryEntry;
    }
    // Field 0 is the template into which Windows Installer puts the numbered fields. Field 5 stays
    // empty unless the property was filled here.
    LogInfo(install, {{0, "QYPaths: [1]\\[2] is [3] - Return value = [4]. Property name is [5]"},
                      {1, key},
                      {2, valueName},
                      {3, folder},
                      {4, std::to_string(readStatus)},
                      {5, named}});
    return result;
}

UINT ReadVersionProperty(MSIHANDLE install, const std::string& versionProperty, const std::string& numericProperty,
                         const std::string& key, const std::string& valueName) {
    UINT status = 0;
    const std::string current = PropertyText(install, versionProperty, &status);
    if (status != ERROR_SUCCESS) return 0;
    // Returns before the numeric property is touched, so a package that presets the version has to
    // supply the number too.
    if (!current.empty()) return kPresetByPackage;
    std::string version;
    if (RegReadString(HKEY_LOCAL_MACHINE, key, valueName, version) != kRegOk) return kMissingRegistryEntry;
    Set(install, versionProperty, version);
    Set(install, numericProperty, std::to_string(VersionTextToNumber(version)));
    return 0;
}

UINT AddTempDirectoryRow(MSIHANDLE install, const std::string& folderProperty) {
    // In a Directory row "." means the parent's own folder, with no subfolder added.
    return AddTempDirectoryRowUnder(install, folderProperty, "TARGETDIR", ".");
}

UINT AddTempDirectoryRowUnder(MSIHANDLE install, const std::string& folderProperty, const std::string& parent,
                              const std::string& defaultFolder) {
    Handle database(MsiGetActiveDatabase(install));
    // This status is neither success nor "already there", so the detection stops on it unless the
    // row ignores directory failures.
    if (!database.get()) return ERROR_INVALID_HANDLE_STATE;
    // Columns: Directory, Directory_Parent, DefaultDir.
    return InsertTemporaryRow(database.get(), "SELECT * FROM Directory",
                              {Text(folderProperty), Text(parent), Text(defaultFolder)});
}

}  // namespace zanfell

using namespace zanfell;

extern "C" UINT ReadDirsFromReg(MSIHANDLE install) {
    // The detection sets properties and adds Directory rows, neither of which a deferred action can do.
    if (MsiGetMode(install, MSIRUNMODE_SCHEDULED)) {
        LogInfo(install, {{1, "ReadDirsFromReg"}, {2, "nothing to detect in a deferred action"}});
        return 0;
    }
    // Runs before the product rows, so they can rely on QYDIR and its directory row.
    if (!BaseFolder(install)) return ERROR_INSTALL_FAILURE;
    Detection detection(install);
    // Stops at the first failing row. Properties and directory rows set until then stay in the
    // session.
    for (const ProductRow& row : ProductRows())
        if (!detection.Run(row)) return ERROR_INSTALL_FAILURE;
    OutsideComponents(install);
    return 0;
}
