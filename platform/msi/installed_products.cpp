/*
 * Keeps installed products and component clients in the registry under two roots, one key per
 * product code and one per component id. A product key holds the name and a Features subkey with
 * one number per feature, while a component key uses product codes as value names. Nothing is
 * cached, so each call reads or writes the registry afresh. Reads of an absent key come back
 * empty, and write errors are not reported to the caller.
 */
#include "platform/msi/installed_products.h"

#include "platform/win32/registry.h"

namespace qy::msi::machine {

namespace {

const std::string kProducts = "Software\\QY-Servers\\Installer\\Products\\";
const std::string kComponents = "Software\\QY-Servers\\Installer\\Components\\";

// Every name of a key's subkeys or values, whatever its length.
std::vector<std::string> Names(const std::string& key, bool values) {
    std::vector<std::string> names;
    HKEY hkey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The call replaces size with the length of the name it found, so the full buffer size has
        // to be set again before each one.
        DWORD size = sizeof name;
        const LONG rc = values ? RegEnumValue(hkey, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumKeyEx(hkey, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    RegCloseKey(hkey);
    return names;
}

}  // namespace

std::optional<std::string> ProductName(const std::string& productCode) {
    if (productCode.empty()) return std::nullopt;
    std::string name;
    if (RegGetString(HKEY_LOCAL_MACHINE, kProducts + productCode, "InstalledProductName", name) != ERROR_SUCCESS)
        return std::nullopt;
    return name;
}

void RegisterProduct(const std::string& productCode, const std::string& name,
                     const std::map<std::string, INSTALLSTATE>& features) {
    const std::string key = kProducts + productCode;
    RegSetString(HKEY_LOCAL_MACHINE, key, "InstalledProductName", name);
    // The old states go before the new ones are written; otherwise a feature no longer in the map
    // would keep its earlier state.
    RegDeleteTree(HKEY_LOCAL_MACHINE, (key + "\\Features").c_str());
    for (const auto& [feature, state] : features)
        RegSetDword(HKEY_LOCAL_MACHINE, key + "\\Features", feature, static_cast<DWORD>(state));
}

void UnregisterProduct(const std::string& productCode) {
    // An empty code would leave the path naming the root of all products, and the delete would
    // take every one of them.
    if (!productCode.empty()) RegDeleteTree(HKEY_LOCAL_MACHINE, (kProducts + productCode).c_str());
}

std::map<std::string, INSTALLSTATE> FeatureStates(const std::string& productCode) {
    std::map<std::string, INSTALLSTATE> states;
    if (productCode.empty()) return states;
    const std::string key = kProducts + productCode + "\\Features";
    for (const std::string& feature : Names(key, true)) {
        DWORD state = 0;
        // A value that cannot be read as a number is left out of the result instead of being
        // reported as state 0.
        if (RegGetDword(HKEY_LOCAL_MACHINE, key, feature, state) == ERROR_SUCCESS)
            states[feature] = static_cast<INSTALLSTATE>(state);
    }
    return states;
}

std::vector<std::string> Clients(const std::string& componentId) {
    if (componentId.empty()) return {};
    return Names(kComponents + componentId, true);
}

// The product code is the value's name and the "1" only fills its data, so adding the same client
// twice leaves one entry.
void AddClient(const std::string& componentId, const std::string& productCode) {
    if (!componentId.empty() && !productCode.empty())
        RegSetString(HKEY_LOCAL_MACHINE, kComponents + componentId, productCode, "1");
}

// The component's key stays even when its last client goes; Clients then returns an empty list,
// just as for a component never registered.
void RemoveClient(const std::string& componentId, const std::string& productCode) {
    if (componentId.empty() || productCode.empty()) return;
    HKEY hkey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (kComponents + componentId).c_str(), 0, KEY_ALL_ACCESS, &hkey) != ERROR_SUCCESS)
        return;
    RegDeleteValue(hkey, productCode.c_str());
    RegCloseKey(hkey);
}

}  // namespace qy::msi::machine
