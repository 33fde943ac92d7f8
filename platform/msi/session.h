#pragma once
// One running installation of a package: its properties, its database, the state and requested action of
// each feature and component, and its log. A runner opens it, hands its handle to custom actions and, when
// the installation is carried out, completes it: the machine then has what the installation's script would
// have done (registry rows written or removed, products and component clients recorded).
//
// Threads: the handle table's lock serialises every call on a session; custom actions may use any thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/msi/msi_api.h"
#include "platform/msi/package_database.h"

namespace qy::msi {

struct SessionOptions {
    std::string package;                          // the package file
    std::map<std::string, std::string> properties;  // set after the package's Property table
    std::map<std::string, INSTALLSTATE> featureActions;  // requested over what ADDLOCAL/REMOVE ask
    bool deferred = false;                        // a deferred custom action: see msi_api.h
};

class Session {
public:
    // nullptr when the package cannot be opened.
    static std::unique_ptr<Session> Open(const SessionOptions& options);

    bool deferred() const { return deferred_; }
    // MSIRUNMODE_COMMIT or MSIRUNMODE_ROLLBACK while a commit or rollback action runs, else 0.
    int scriptMode() const { return scriptMode_; }
    bool maintenance() const { return maintenance_; }
    PackageDatabase* database() { return deferred_ ? nullptr : db_.get(); }

    std::string Property(const std::string& name) const;
    void SetProperty(const std::string& name, const std::string& value);

    UINT FeatureState(const std::string& feature, INSTALLSTATE& installed, INSTALLSTATE& action) const;
    UINT SetFeatureAction(const std::string& feature, INSTALLSTATE action);
    UINT ComponentState(const std::string& component, INSTALLSTATE& installed, INSTALLSTATE& action) const;
    UINT SetComponentAction(const std::string& component, INSTALLSTATE action);
    std::optional<std::string> TargetPath(const std::string& folder) const;

    // [n] field n, [Name] a property, [\c] the character c; without a template "1: a 2: b".
    std::string Format(const Record& record) const;
    void Log(const std::string& line) { log_.push_back(line); }
    const std::vector<std::string>& log() const { return log_; }

    // Carries the installation out on the machine (see above).
    void Complete();
    // From here on actions run as the installation's commit actions (after Complete) or rollback actions
    // (the installation abandoned, nothing carried out): deferred, with the run mode of their kind. Each
    // gets as CustomActionData the property named after it, as the immediate actions left it.
    void EnterScript(int runMode);
    void BeginScriptAction(const std::string& action);

private:
    struct FeatureInfo {
        std::string parent;
        INSTALLSTATE installed = INSTALLSTATE_ABSENT;
        INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
    };
    struct ComponentInfo {
        std::string id;
        std::vector<std::string> features;
        std::optional<INSTALLSTATE> requested;
    };
    Session() = default;
    void LoadPackage(const SessionOptions& options);
    static INSTALLSTATE Final(INSTALLSTATE installed, INSTALLSTATE action);
    bool UsedByOthers(const std::string& component) const;
    void ApplyRegistryRows(const std::map<std::string, INSTALLSTATE>& componentActions);

    std::unique_ptr<PackageDatabase> db_;
    std::map<std::string, std::string> properties_;
    std::map<std::string, FeatureInfo> features_;
    std::map<std::string, ComponentInfo> components_;
    std::vector<std::string> log_;
    bool deferred_ = false;
    bool maintenance_ = false;
    int scriptMode_ = 0;
    std::map<std::string, std::string> immediateProperties_;  // the properties when the script began
};

}  // namespace qy::msi
