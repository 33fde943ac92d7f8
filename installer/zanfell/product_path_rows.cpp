// The detection rows of the maker's other products, in the order they run: each product's property word,
// the HKLM keys and the value names its installation leaves. Rows of one product that read the same key
// stay together; a row that takes over another product's folder comes after that product's row.
#include "installer/zanfell/product_paths.h"

namespace zanfell {

namespace {

// The helpers below, except Make and Uninstall, put this before their keys. The table therefore
// lists keys relative to it, and one that already began with "Software\Tarvex\" would come out
// doubled.
const std::string kTarvex = "Software\\Tarvex\\";

// Sets the four fields that the helpers have in common; whatever else a kind needs is filled in by
// its helper, and the remaining fields keep the defaults of ProductRow.
ProductRow Make(RowKind kind, std::string word, std::vector<std::string> keys, std::string value) {
    ProductRow row;
    row.kind = kind;
    row.word = std::move(word);
    row.keys = std::move(keys);
    row.valueName = std::move(value);
    return row;
}

ProductRow Folder(std::string word, std::string key, std::string value) {
    return Make(RowKind::Folder, std::move(word), {kTarvex + key}, std::move(value));
}

// The keys come by value, so the prefix goes on this row's own copy and their order is kept; the
// table lists the highest version first.
ProductRow Fallbacks(std::string word, std::vector<std::string> keys, std::string value) {
    for (std::string& key : keys) key = kTarvex + key;
    return Make(RowKind::FolderWithFallbacks, std::move(word), std::move(keys), std::move(value));
}

// The version's value name goes into valueName here, while Current and OneOfSeveral use valueName
// for the folder and versionValue for the version.
ProductRow Version(std::string word, std::string key, std::string value) {
    return Make(RowKind::Version, std::move(word), {kTarvex + key}, std::move(value));
}

// Carries the folder's and the version's value names in one row, both for the same key. The table
// passes numeric as true for GRAPHLON and TYRRAND and false for PONTRELHIST.
ProductRow Current(std::string word, std::string key, std::string folderValue, std::string versionValue, bool numeric) {
    ProductRow row = Make(RowKind::CurrentVersion, std::move(word), {kTarvex + key}, std::move(folderValue));
    row.versionValue = std::move(versionValue);
    row.numeric = numeric;
    return row;
}

ProductRow Newest(std::string word, std::string key, std::string folderValue, std::string preset) {
    ProductRow row = Make(RowKind::NewestVersion, std::move(word), {kTarvex + key}, std::move(folderValue));
    row.preset = std::move(preset);
    return row;
}

ProductRow Language(std::string word, std::string key, std::string preset) {
    ProductRow row = Make(RowKind::Language, std::move(word), {kTarvex + key}, "");
    row.preset = std::move(preset);
    return row;
}

ProductRow Versions(std::string word, std::string key, std::string value,
                    std::vector<std::pair<std::string, std::string>> versions, std::string engineKey) {
    ProductRow row = Make(RowKind::SeveralVersions, std::move(word), {kTarvex + key}, std::move(value));
    row.versions = std::move(versions);
    // For this kind other holds a registry key and so gets the prefix; Takeover and Under store a
    // plain word in the same field and must not add it.
    row.other = kTarvex + engineKey;
    row.ignoreDirectoryStatus = true;
    return row;
}

// GRAPHLONADDONS names GRAPHLON in other and TYRRANDTOOLS names TYRRAND. The rows of both named
// words stand earlier in the table and have to stay there when rows are moved.
ProductRow Takeover(std::string word, std::string key, std::string value, std::string other) {
    ProductRow row = Make(RowKind::PresetAndTakeover, std::move(word), {kTarvex + key}, std::move(value));
    row.other = std::move(other);
    return row;
}

ProductRow NoBackslash(std::string word, std::string key, std::string value) {
    return Make(RowKind::FolderNoBackslash, std::move(word), {kTarvex + key}, std::move(value));
}

// One folder per row: the three VORLIXMOTION rows share key and version value and differ in word
// and folder value, "InstallDir", "DriverDir" and "UtilitiesDir".
ProductRow OneOfSeveral(std::string word, std::string key, std::string value, std::string versionValue) {
    ProductRow row = Make(RowKind::SeveralFolders, std::move(word), {kTarvex + key}, std::move(value));
    row.versionValue = std::move(versionValue);
    return row;
}

// The entry is kept as given, without kTarvex: "Vorlix GPIB" stays as it is, where Folder would
// make "Software\Tarvex\Vorlix GPIB" of it.
ProductRow Uninstall(std::string word, std::string entry) { return Make(RowKind::UninstallCommand, std::move(word), {std::move(entry)}, ""); }

ProductRow Under(std::string word, std::string key, std::string value, std::string parent, std::string folder) {
    ProductRow row = Make(RowKind::FolderUnder, std::move(word), {kTarvex + key}, std::move(value));
    row.other = std::move(parent);
    row.folder = std::move(folder);
    row.ignoreDirectoryStatus = true;
    return row;
}

// A word does not identify a single row: QYSERVERS has a folder row and a version row at the top
// and an uninstall row at the very end.
std::vector<ProductRow> BuildRows() {
    return {
        Folder("QYSERVERS", "QY-Servers\\1.0", "Path"),
        Version("QYSERVERS", "QY-Servers\\1.0", "Version"),
        NoBackslash("QYSERVERSBIN", "QY-Servers\\1.0", "BinDir"),
        Under("QYSHARED", "Common\\Shared", "Path", "QYDIR", "Shared"),
        Current("GRAPHLON", "Graphlon", "Path", "CurrentVersion", true),
        Language("GRAPHLON", "Graphlon", "GRAPHLONLANGPRESET"),
        Versions("GRAPHLONRTE", "Graphlon Run-Time Engine", "Path",
                 {{"7.1", "7.1"}, {"7.0", "7.0"}, {"6.1", "6.1"}, {"6.0", "6.0"}, {"5.1", "5.1"}},
                 "Graphlon Run-Time Engine\\Engine"),
        Takeover("GRAPHLONADDONS", "Graphlon Add-ons", "InstallDir", "GRAPHLON"),
        Newest("PONTREL", "Pontrel", "InstallDir", "PONTRELVERSIONPRESET"),
        Language("PONTREL", "Pontrel", "PONTRELLANGPRESET"),
        Current("PONTRELHIST", "Pontrel Historian", "InstallDirectory", "Version", false),
        Uninstall("PONTREL", "Pontrel"),
        Fallbacks("VORLIXDAQ", {"Vorlix DAQ\\7.0", "Vorlix DAQ\\6.9", "Vorlix DAQ\\6.5", "Vorlix DAQ\\6.0"}, "Path"),
        Version("VORLIXDAQ", "Vorlix DAQ\\CurrentVersion", "Version"),
        Fallbacks("VORLIXVISA", {"Vorlix VISA\\3.0", "Vorlix VISA\\2.6", "Vorlix VISA\\2.5"}, "InstDir"),
        Version("VORLIXVISA", "Vorlix VISA\\CurrentVersion", "Version"),
        Folder("VORLIXVXI", "Vorlix VXI\\CurrentVersion", "Path"),
        Version("VORLIXVXI", "Vorlix VXI\\CurrentVersion", "Version"),
        Folder("VORLIXGPIB", "Vorlix GPIB\\CurrentVersion", "InstallDir"),
        Version("VORLIXGPIB", "Vorlix GPIB\\CurrentVersion", "Version"),
        Uninstall("VORLIXGPIB", "Vorlix GPIB"),
        OneOfSeveral("VORLIXMOTION", "Vorlix Motion\\CurrentVersion", "InstallDir", "Version"),
        OneOfSeveral("VORLIXMOTIONDRV", "Vorlix Motion\\CurrentVersion", "DriverDir", "Version"),
        OneOfSeveral("VORLIXMOTIONUTIL", "Vorlix Motion\\CurrentVersion", "UtilitiesDir", "Version"),
        Folder("VORLIXIVI", "Vorlix IVI\\CurrentVersion", "InstallDirectory"),
        Version("VORLIXIVI", "Vorlix IVI\\CurrentVersion", "Version"),
        Current("TYRRAND", "Tyrrand", "Path", "CurrentVersion", true),
        Language("TYRRAND", "Tyrrand", "TYRRANDLANGPRESET"),
        Takeover("TYRRANDTOOLS", "Tyrrand Toolkit", "Path", "TYRRAND"),
        Newest("TYRRANDDRV", "Tyrrand Drivers", "InstDir", "TYRRANDDRVVERSIONPRESET"),
        Fallbacks("QYDOCS", {"Documentation\\2.0", "Documentation\\1.5", "Documentation\\1.0"}, "Path"),
        Folder("QYEXAMPLES", "Examples\\CurrentVersion", "Path"),
        Folder("QYCONFIG", "Configuration\\CurrentVersion", "InstallDir"),
        Version("QYCONFIG", "Configuration\\CurrentVersion", "Version"),
        NoBackslash("QYMOXL", "MOXL\\CurrentVersion", "Path"),
        Version("QYMOXL", "MOXL\\CurrentVersion", "Version"),
        Make(RowKind::SystemFamily, "QY", {}, ""),
        Uninstall("QYSERVERS", "QY-Servers 1.0"),
    };
}

}  // namespace

// The rows are built on the first call and shared by later ones, so callers get a reference to one
// constant list. That first call must come after kTarvex has been constructed, so not from another
// file's static initialiser.
const std::vector<ProductRow>& ProductRows() {
    static const std::vector<ProductRow> rows = BuildRows();
    return rows;
}

}  // namespace zanfell
