#pragma once
// Test support for the serial servers' configuration dialogs: a private registry with the configuration
// database registered, an empty active database, a configuration library's application object with the
// library's identity and dialogs connected to it, the scripted host, and row writers and readers that go
// behind the dialogs' back.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"
#include "config/framework/dialog/tests/dialog_checks.h"
#include "platform/moxl/tests/temp_dir.h"
#include "platform/ui/scripted_host.h"

namespace qy::cfg::testing {

using DialogsOf = std::function<LibraryDialogs(CommResourceLister)>;

inline RecordDialogRequest Request(RecordKind kind, bool isNew, std::string device = {}, std::string name = {}) {
    RecordDialogRequest request;
    request.kind = kind;
    request.isNew = isNew;
    request.device = std::move(device);
    request.name = std::move(name);
    return request;
}

class DialogTest : public ::testing::Test {
protected:
    DialogTest(ConfigLibraryIdentity identity, DialogsOf dialogs)
        : identity_(std::move(identity)), dialogs_(std::move(dialogs)) {}
    void SetUp() override;
    void TearDown() override;

    ConfigDatabase& Db() { return app_->Database(); }
    const DialogLibrary& Library() const { return library_; }
    // The library's GetCommResourceList.
    CommResourceLister Lister();
    // The dialog entry of the library, as RegisterDevice and the others call it, with a script for the host.
    DWORD RunEntry(RecordDialogRequest& request, ui::ScriptedHost::Script script);

    // Rows written as another tool would.
    void AddResource(const std::string& name, const std::string& settings);
    void AddDevice(const std::string& name, const std::string& resource, const std::string& address,
                   const VARIANT& settings, const std::string& protocol = {});
    void AddItem(const std::string& device, const std::string& name, const std::string& address,
                 const std::string& type, LONG count = 1, double rate = 1000.0);
    // The resource "R" stored with the settings text `stored`, opened in its dialog (Dialog("R", library,
    // database)) on a host of its own and written back with OK: the texts of the notices its opening showed,
    // and the resource rows then ("name=settings"). The row is deleted afterwards, for the next case.
    struct Reopened {
        Strings notices;
        Strings rows;
    };
    template <class Dialog>
    Reopened ReopenResource(const std::string& stored) {
        AddResource("R", stored);
        Reopened reopened;
        {
            Dialog dialog("R", Library(), Db());
            ui::ScriptedHost host;
            if (host.Open(dialog)) {
                reopened.notices = BoxTexts(host);
                host.ClickOk();
            } else {
                ADD_FAILURE() << "the stored resource did not open";
            }
        }
        reopened.rows = ResourceRows();
        Db().GenericResource().Delete("R", app_->ServerName());
        return reopened;
    }

    // ReopenResource of each case: the notices its opening showed and the row written, "R=<settings>".
    struct StoredResourceCase {
        const char* stored;
        Strings notices;
        const char* written;
    };
    template <class Dialog>
    void ExpectReopenedResources(const std::vector<StoredResourceCase>& cases) {
        for (const StoredResourceCase& c : cases) {
            SCOPED_TRACE(c.stored);
            const Reopened reopened = ReopenResource<Dialog>(c.stored);
            EXPECT_EQ(reopened.notices, c.notices);
            EXPECT_EQ(reopened.rows, (Strings{c.written}));
        }
    }

    // One text per row of the query ("a|b|c" of the columns joined by the query itself).
    Strings Rows(const std::string& sql) const;
    Strings ResourceRows() const;  // "name=settings" of the server's resources
    Strings DeviceRows() const;    // "name|resource|address|protocol|rate|settings"
    Strings ItemRows() const;      // "device|name|address|type|count|rate|change|access"

    moxl::testing::TempDir dir_;
    std::string path_;
    ConfigLibraryIdentity identity_;
    DialogsOf dialogs_;
    std::unique_ptr<CConfigLibApp> app_;
    DialogLibrary library_;
    ui::ScriptedHost host_;
};

}  // namespace qy::cfg::testing
