/*
 * Opens a package, works out what the installation does to each feature and component, and carries
 * that out on the registry and the machine's product records. LoadPackage fills the property,
 * feature and component maps once; the setters change them later. Component actions are not stored
 * but computed on each query from the features, any explicit request and the machine's client
 * lists. Complete therefore fixes all actions first, applies the registry rows and only then
 * changes the client lists. EnterScript has to come before BeginScriptAction, which reads the
 * snapshot it takes.
 */
#include "platform/msi/session.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/msi/installed_products.h"
#include "platform/win32/registry.h"

namespace qy::msi {

namespace {

// Compares whole items between commas, with case and spaces counting. For "Main,Shared" the items
// are 0 to 4 and 5 to 11; min turns the missing last comma into the end of the list. ALL matches
// any name, but only as the entire list.
bool ListNames(const std::string& list, const std::string& name) {
    if (list == "ALL") return true;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (list.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Product codes are GUID texts: equal without regard to case.
bool SameCode(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Absent, unknown and every other state count as off.
bool IsOn(INSTALLSTATE s) { return s == INSTALLSTATE_LOCAL || s == INSTALLSTATE_SOURCE; }

// Maps the Root column of the registry tables. 2 has no case of its own and shares the default
// with any unlisted code.
HKEY RootOf(int root) {
    switch (root) {
        case 0: return HKEY_CLASSES_ROOT;
        case 1: return HKEY_CURRENT_USER;
        case 3: return HKEY_USERS;
        default: return HKEY_LOCAL_MACHINE;
    }
}

// A Registry row's value text: "#n" a number, "#xhh.." bytes, "#%" an expandable text, else a text.
void WriteRegistryValue(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    HKEY hkey = nullptr;
    if (RegCreateKeyEx(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hkey, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The key has been created by now, so a row named "+", "-" or "*" makes the key and writes no
    // value.
    if (name != "+" && name != "-" && name != "*") {
        // The registry API takes a null name as the key's default value.
        const char* valueName = name.empty() ? nullptr : name.c_str();
        if (value.size() > 1 && value[0] == '#' && value[1] == 'x') {
            std::vector<BYTE> bytes;
            // Two hex digits make one byte: "#x0AFF" is read at i = 2 and i = 4 and gives 0A FF.
            for (std::size_t i = 2; i + 1 < value.size(); i += 2) {
                unsigned b = 0;
                std::from_chars(value.data() + i, value.data() + i + 2, b, 16);
                bytes.push_back(static_cast<BYTE>(b));
            }
            RegSetValueEx(hkey, valueName, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
        } else if (value.size() > 1 && value[0] == '#' && value[1] != '#' && value[1] != '%') {
            // Parsed wider than a DWORD so that both "#4294967295" and negative numbers survive
            // until the cast; "#-1" is stored as FFFFFFFF.
            long long n = 0;
            std::from_chars(value.data() + 1, value.data() + value.size(), n);
            const DWORD d = static_cast<DWORD>(n);
            RegSetValueEx(hkey, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d);
        } else {
            const bool expand = value.rfind("#%", 0) == 0;
            // "##" escapes a leading "#": "##5" is stored as the text "#5", where "#5" would be a
            // number. "#%" loses both characters and only selects the type.
            const std::string text = expand || value.rfind("##", 0) == 0 ? value.substr(expand ? 2 : 1) : value;
            // The size includes the terminating null, as the registry expects for text values.
            RegSetValueEx(hkey, valueName, 0, expand ? REG_EXPAND_SZ : REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
        }
    }
    RegCloseKey(hkey);
}

// Name "-" (or "*") removes the key with everything below it; any other name one value.
void RemoveRegistryValue(HKEY root, const std::string& key, const std::string& name) {
    if (name == "-" || name == "*") {
        RegDeleteTree(root, key.c_str());
        return;
    }
    // Such a row only created the key, and removal leaves that key in place.
    if (name == "+") return;
    HKEY hkey = nullptr;
    // Opens rather than creates, so removing from a missing key does not bring the key into being.
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &hkey) != ERROR_SUCCESS) return;
    RegDeleteValue(hkey, name.empty() ? nullptr : name.c_str());
    RegCloseKey(hkey);
}

}  // namespace

std::unique_ptr<Session> Session::Open(const SessionOptions& options) {
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<Session> session(new Session());
    session->db_ = PackageDatabase::Open(options.package);
    if (!session->db_) return nullptr;
    // Set before loading, so the Property calls inside LoadPackage already answer as in a deferred
    // action.
    session->deferred_ = options.deferred;
    session->LoadPackage(options);
    return session;
}

// The order matters: the package's properties come first, the caller's replace them, and only then
// are the product code and the feature requests read. Components are loaded before the rows that
// link features to them.
void Session::LoadPackage(const SessionOptions& options) {
    for (const Record& row : db_->Rows("Property"))
        if (!row.IsNull(1)) properties_[row.Text(1)] = row.Text(2);
    for (const auto& [name, value] : options.properties) SetProperty(name, value);

    const std::string product = Property("ProductCode");
    // Maintenance means that the product code is already registered on the machine. It is read
    // after the caller's properties, which may replace the code.
    maintenance_ = machine::ProductName(product).has_value();
    const auto installed = machine::FeatureStates(product);
    int installLevel = 1;
    std::from_chars(Property("INSTALLLEVEL").data(), Property("INSTALLLEVEL").data() + Property("INSTALLLEVEL").size(),
                    installLevel);
    const std::string addLocal = Property("ADDLOCAL");
    const std::string remove = Property("REMOVE");
    // Columns: Feature, Feature_Parent, Title, Description, Display, Level, Directory_, Attributes.
    for (const Record& row : db_->Rows("Feature")) {
        FeatureInfo info;
        const std::string name = row.Text(1);
        info.parent = row.Text(2);
        if (const auto it = installed.find(name); it != installed.end()) info.installed = it->second;
        const int level = row.Number(6).value_or(0);
        // REMOVE is tried before ADDLOCAL, so a feature named in both is removed. The action stays
        // unknown when the feature is already in the wanted state.
        if (!remove.empty() && ListNames(remove, name)) {
            if (IsOn(info.installed)) info.action = INSTALLSTATE_ABSENT;
        } else if (!addLocal.empty() && ListNames(addLocal, name)) {
            if (info.installed != INSTALLSTATE_LOCAL) info.action = INSTALLSTATE_LOCAL;
        } else if (!maintenance_ && addLocal.empty() && remove.empty() && level > 0 && level <= installLevel) {
            // The choice by level applies only to a first installation that names no features; a
            // feature of level 0 is not picked this way.
            info.action = INSTALLSTATE_LOCAL;
        }
        // Comes last, so an action given by the caller beats REMOVE, ADDLOCAL and the level.
        if (const auto it = options.featureActions.find(name); it != options.featureActions.end()) info.action = it->second;
        features_[name] = info;
    }
    for (const Record& row : db_->Rows("Component")) components_[row.Text(1)].id = row.Text(2);
    // A link to a component that has no Component row is dropped.
    for (const Record& row : db_->Rows("FeatureComponents"))
        if (const auto it = components_.find(row.Text(2)); it != components_.end()) it->second.features.push_back(row.Text(1));
}

std::string Session::Property(const std::string& name) const {
    // A deferred action can read these three names only. A hidden property looks the same as an
    // unset one: both give an empty text.
    if (deferred_ && name != "CustomActionData" && name != "ProductCode" && name != "UserSID") return {};
    const auto it = properties_.find(name);
    return it == properties_.end() ? std::string() : it->second;
}

void Session::SetProperty(const std::string& name, const std::string& value) {
    if (value.empty()) {
        // An empty value removes the entry, so TargetPath, which looks folders up by property
        // name, no longer finds it.
        properties_.erase(name);
    } else {
        properties_[name] = value;
    }
}

// The state a feature ends in. Unknown means that no change was asked for: installed local with
// action unknown stays local, with action absent ends absent.
INSTALLSTATE Session::Final(INSTALLSTATE installed, INSTALLSTATE action) {
    return action == INSTALLSTATE_UNKNOWN ? installed : action;
}

UINT Session::FeatureState(const std::string& feature, INSTALLSTATE& installed, INSTALLSTATE& action) const {
    const auto it = features_.find(feature);
    // Both outputs are left untouched on this path.
    if (it == features_.end()) return ERROR_UNKNOWN_FEATURE;
    installed = it->second.installed;
    action = it->second.action;
    return ERROR_SUCCESS;
}

UINT Session::SetFeatureAction(const std::string& feature, INSTALLSTATE action) {
    const auto it = features_.find(feature);
    if (it == features_.end()) return ERROR_UNKNOWN_FEATURE;
    // Nothing else needs updating, since ComponentState works from the feature actions each time
    // it is asked.
    it->second.action = action;
    return ERROR_SUCCESS;
}

// A component is on the machine while any product uses it. This installation installs it when one of its
// features ends up on and it is not there yet, and removes it (for this product) when none does and this
// product uses it, also while other products use it too: the machine then keeps it for them (Complete).
UINT Session::ComponentState(const std::string& component, INSTALLSTATE& installed, INSTALLSTATE& action) const {
    const auto it = components_.find(component);
    if (it == components_.end()) return ERROR_UNKNOWN_COMPONENT;
    const auto clients = machine::Clients(it->second.id);
    installed = clients.empty() ? INSTALLSTATE_ABSENT : INSTALLSTATE_LOCAL;
    // An explicit request wins over what the features imply; installed has been filled in by then.
    if (it->second.requested) {
        action = *it->second.requested;
        return ERROR_SUCCESS;
    }
    const bool on = std::any_of(it->second.features.begin(), it->second.features.end(), [&](const std::string& f) {
        const auto feature = features_.find(f);
        // A linked feature that the Feature table does not have counts as off.
        return feature != features_.end() && IsOn(Final(feature->second.installed, feature->second.action));
    });
    const std::string product = properties_.count("ProductCode") ? properties_.at("ProductCode") : std::string();
    const bool ours = std::any_of(clients.begin(), clients.end(), [&](const std::string& c) { return SameCode(c, product); });
    if (on && installed != INSTALLSTATE_LOCAL) {
        action = INSTALLSTATE_LOCAL;
    } else if (!on && ours) {
        action = INSTALLSTATE_ABSENT;
    } else {
        // Either the component is wanted and already present, perhaps through another product, or
        // it is not wanted and this product does not use it. In the first case Complete still
        // records this product as a client.
        action = INSTALLSTATE_UNKNOWN;
    }
    return ERROR_SUCCESS;
}

// Tells Complete whether removing the component would take it from another product.
bool Session::UsedByOthers(const std::string& component) const {
    const auto it = components_.find(component);
    if (it == components_.end()) return false;
    const std::string product = Property("ProductCode");
    const auto clients = machine::Clients(it->second.id);
    return std::any_of(clients.begin(), clients.end(), [&](const std::string& c) { return !SameCode(c, product); });
}

UINT Session::SetComponentAction(const std::string& component, INSTALLSTATE action) {
    const auto it = components_.find(component);
    if (it == components_.end()) return ERROR_UNKNOWN_COMPONENT;
    // Kept until replaced, even if the component's features change afterwards.
    it->second.requested = action;
    return ERROR_SUCCESS;
}

// Walks from the folder up to the root, putting each folder name in front of the path. With no
// folder properties and no ROOTDRIVE, a folder "bin" under "App" under the root row grows from
// "bin\" to "App\bin\" and ends as "C:\App\bin\". A folder that is missing from the table gives
// nullopt.
std::optional<std::string> Session::TargetPath(const std::string& folder) const {
    // A property named after the folder settles its path without a look at the table.
    if (const auto it = properties_.find(folder); it != properties_.end()) {
        std::string path = it->second;
        if (!path.empty() && path.back() != '\\') path += '\\';
        return path;
    }
    // Columns: Directory, Directory_Parent, DefaultDir ("target:source", each "short|long"; "." the parent).
    std::map<std::string, std::pair<std::string, std::string>> rows;
    for (const Record& row : db_->Rows("Directory")) rows[row.Text(1)] = {row.Text(2), row.Text(3)};
    std::string path;
    std::string current = folder;
    // A chain without a loop visits each row at most once, so running out of steps means that the
    // table loops.
    for (std::size_t depth = 0; depth < rows.size() + 1; ++depth) {
        const auto it = rows.find(current);
        if (it == rows.end()) return std::nullopt;
        // A row with no parent, or one that is its own parent, is the root. Its own DefaultDir is
        // not used: TARGETDIR decides, then ROOTDRIVE, then the fixed drive.
        if (it->second.first.empty() || it->second.first == current) {
            const std::string root = Property("TARGETDIR").empty() ? Property("ROOTDRIVE") : Property("TARGETDIR");
            std::string base = root.empty() ? "C:\\" : root;
            if (base.back() != '\\') base += '\\';
            return base + path;
        }
        // Takes the target part, then its long name: "PROGRA~1|Program Files:src" becomes "Program
        // Files". With no colon the whole text is the target.
        std::string name = it->second.second.substr(0, it->second.second.find(':'));
        if (const std::size_t bar = name.find('|'); bar != std::string::npos) name = name.substr(bar + 1);
        // A parent with its own property ends the walk early, so folders below a relocated parent
        // move with it.
        if (const auto parentPath = properties_.find(it->second.first); parentPath != properties_.end()) {
            std::string base = parentPath->second;
            if (!base.empty() && base.back() != '\\') base += '\\';
            return base + (name == "." ? std::string() : name + '\\') + path;
        }
        if (name != ".") path = name + '\\' + path;
        current = it->second.first;
    }
    return std::nullopt;  // a loop in the Directory table
}

std::string Session::Format(const Record& record) const {
    if (record.IsNull(0)) {
        // Nulls at the end are left out, while one in the middle keeps its number: a, null, c
        // gives "1: a 2:  3: c".
        unsigned last = record.count();
        while (last > 0 && record.IsNull(last)) --last;
        std::string out;
        for (unsigned i = 1; i <= last; ++i) out += (i > 1 ? " " : "") + std::to_string(i) + ": " + record.Text(i);
        return out;
    }
    const std::string format = record.Text(0);
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::size_t close = format[i] == '[' ? format.find(']', i + 1) : std::string::npos;
        // A "[" with no "]" after it is copied as it stands, like any ordinary character.
        if (close == std::string::npos) {
            out += format[i];
            continue;
        }
        const std::string inner = format.substr(i + 1, close - i - 1);
        if (!inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            unsigned field = 0;
            std::from_chars(inner.data(), inner.data() + inner.size(), field);
            out += record.Text(field);
        } else if (inner.size() == 2 && inner[0] == '\\') {
            out += inner[1];
        } else {
            // Goes through Property, so in deferred mode a hidden name formats as nothing.
            out += Property(inner);
        }
        // Only the template is scanned; brackets inside an inserted value are not expanded again.
        i = close;
    }
    return out;
}

void Session::ApplyRegistryRows(const std::map<std::string, INSTALLSTATE>& componentActions) {
    auto actionOf = [&](const std::string& component) {
        const auto it = componentActions.find(component);
        // A row whose component has no entry is skipped, as for a component with nothing to do.
        return it == componentActions.end() ? INSTALLSTATE_UNKNOWN : it->second;
    };
    // Registry: Registry, Root, Key, Name, Value, Component_. RemoveRegistry: RemoveRegistry, Root, Key, Name,
    // Component_.
    for (const Record& row : db_->Rows("Registry")) {
        const INSTALLSTATE action = actionOf(row.Text(6));
        // A null root is read as 2, the local machine.
        const HKEY root = RootOf(row.Number(2).value_or(2));
        if (action == INSTALLSTATE_LOCAL || action == INSTALLSTATE_SOURCE) {
            WriteRegistryValue(root, row.Text(3), row.Text(4), row.Text(5));
        } else if (action == INSTALLSTATE_ABSENT) {
            RemoveRegistryValue(root, row.Text(3), row.Text(4));
        }
    }
    for (const Record& row : db_->Rows("RemoveRegistry")) {
        // These rows take effect when their component is installed, not when it is removed.
        const INSTALLSTATE action = actionOf(row.Text(5));
        if (action == INSTALLSTATE_LOCAL || action == INSTALLSTATE_SOURCE)
            RemoveRegistryValue(RootOf(row.Number(2).value_or(2)), row.Text(3), row.Text(4));
    }
}

void Session::EnterScript(int runMode) {
    // Copied on the first call only, so a later call changes the run mode and keeps the properties
    // as the immediate actions left them.
    if (!deferred_) immediateProperties_ = properties_;
    deferred_ = true;
    scriptMode_ = runMode;
}

void Session::BeginScriptAction(const std::string& action) {
    const auto it = immediateProperties_.find(action);
    // Reads the snapshot because Property hides most names by now. An action without a property of
    // its name gets the empty text, which also clears the data of the action before it.
    SetProperty("CustomActionData", it == immediateProperties_.end() ? std::string() : it->second);
}

void Session::Complete() {
    // Every action is settled before the machine changes, because ComponentState reads the client
    // lists that are updated further down.
    std::map<std::string, INSTALLSTATE> componentActions;
    for (const auto& [name, info] : components_) {
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
        ComponentState(name, installed, action);
        // A component that other products still use stays on the machine, with its registry rows.
        if (action == INSTALLSTATE_ABSENT && UsedByOthers(name)) action = INSTALLSTATE_UNKNOWN;
        componentActions[name] = action;
    }
    // Uses the adjusted actions, so rows of a component kept for another product are neither
    // written nor removed.
    ApplyRegistryRows(componentActions);

    const std::string product = Property("ProductCode");
    std::map<std::string, INSTALLSTATE> finalFeatures;
    // Holds only features that end up on. It decides both the component clients and whether the
    // product stays registered.
    for (const auto& [name, info] : features_)
        if (IsOn(Final(info.installed, info.action))) finalFeatures[name] = Final(info.installed, info.action);
    for (const auto& [name, info] : components_) {
        const bool on = std::any_of(info.features.begin(), info.features.end(),
                                    [&](const std::string& f) { return finalFeatures.count(f) > 0; });
        if (on) {
            // Also reached when the component was already on the machine, so each product using it
            // is listed and the last to leave can be told.
            machine::AddClient(info.id, product);
        } else {
            machine::RemoveClient(info.id, product);
        }
    }
    if (finalFeatures.empty()) {
        // With no feature left on, the product leaves the machine's records. Otherwise its
        // registration gets the new feature states, which the next LoadPackage reads back.
        machine::UnregisterProduct(product);
    } else {
        // ProductName is hidden once the session is deferred, so Complete belongs before
        // EnterScript.
        machine::RegisterProduct(product, Property("ProductName"), finalFeatures);
    }
}

}  // namespace qy::msi
