#pragma once
// Test support for a configuration library's dialogs: a private registry with the configuration database
// registered, an initialised apartment, an empty active database in a private directory to which the
// library's own application object (TheConfigLibApp, linked into the test) is connected, the scripted host,
// and ways to write rows as other tools would and to look at the file behind the objects' back.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/record_dialog.h"
#include "config/framework/dialog/record_values.h"
#include "config/framework/dialog/tests/dialog_checks.h"
#include "config/framework/dialog/tests/config_rows.h"
#include "config/framework/server_registration.h"
#include "platform/com/com_api.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/moxl/tests/temp_dir.h"
#include "platform/ui/scripted_host.h"
#include "platform/win32/registry.h"

namespace qy::cfg::testing {

class LibraryDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseInMemoryRegistry();
        ASSERT_EQ(moxl::RegisterClasses(), S_OK);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        path_ = moxl::CreateActiveDatabase(dir_.File("config.db"));
        ASSERT_EQ(RegisterServer(App(), path_.c_str()), 0u);
        const ConfigLibraryIdentity& identity = App().Identity();
        library_ = DialogLibrary{identity.serverName, identity.helpFile, &identity.strings};
    }
    void TearDown() override {
        Uninitialize(App());
        CoUninitialize();
    }

    static CConfigLibApp& App() { return TheConfigLibApp(); }
    ConfigDatabase& Database() { return App().Database(); }
    const std::string& Server() const { return library_.serverName; }

    void AddResource(const std::string& name, const std::string& settings) {
        WriteResourceRow(Database(), Server(), name, settings);
    }
    void AddDevice(const std::string& name, const std::string& protocol, const std::string& address,
                   const std::string& resource, const VARIANT& settings) {
        WriteDeviceRow(Database(), Server(), {name, resource, address, protocol}, settings);
    }
    void AddItem(const std::string& device, const std::string& name, const std::string& address,
                 const std::string& nativeType, LONG count = 1, double rate = 1000.0, BOOL onChange = TRUE) {
        WriteItemRow(Database(), Server(), {device, name, address, nativeType, count, rate, onChange});
    }

    // A device dialog on the library's resource list: a new device, or the existing one named.
    template <class Dialog>
    std::unique_ptr<Dialog> DeviceDialog(const std::string& name = {}) {
        RecordDialogRequest request{RecordKind::Device, name.empty(), {}, name, {}};
        return std::make_unique<Dialog>(library_, Database(), [] { return CommResourceNames(App()); }, request);
    }
    // A device dialog whose resource list cannot be had.
    template <class Dialog>
    std::unique_ptr<Dialog> DeviceDialogWithoutList() {
        RecordDialogRequest request{RecordKind::Device, true, {}, {}, {}};
        return std::make_unique<Dialog>(library_, Database(), []() -> Strings {
            throw std::runtime_error("the resources cannot be listed");
        }, request);
    }
    // A resource or item dialog: a new record, or the existing one named (an item's device is given).
    template <class Dialog>
    std::unique_ptr<Dialog> RecordDialogOf(RecordKind kind, const std::string& device, const std::string& name) {
        RecordDialogRequest request{kind, name.empty(), device, name, {}};
        return std::make_unique<Dialog>(library_, Database(), request);
    }

    // The first column of a query on the file, as text (NULL as "NULL").
    Strings Rows(const std::string& sql) { return QueryRows(path_, sql); }

    // "name=settings" of the library's resource rows, in name order.
    Strings ResourceRows() {
        return Rows("SELECT \"resource name\"||'='||\"settings\" FROM \"generic resources\" WHERE type = '" +
                    Server() + "' ORDER BY \"resource name\"");
    }

    // The endings every device dialog shares: a new device's dialog whose resource list cannot be had and the
    // dialog of a device that is not there end at once with 3; a new one cancelled ends with 5.
    template <class Dialog>
    void ExpectDeviceDialogEndings() {
        auto failing = DeviceDialogWithoutList<Dialog>();
        ExpectUnreadable(host_, *failing);
        auto gone = DeviceDialog<Dialog>("Gone");
        ExpectUnreadable(host_, *gone);
        auto cancelled = DeviceDialog<Dialog>();
        ExpectCancelled(host_, *cancelled);
    }
    // The same of an item dialog: a new item of `device` cancelled ends with 5; an item of it that is not
    // there, and a new item of a device that is not there, end with 3.
    template <class Dialog>
    void ExpectItemDialogEndings(const std::string& device) {
        auto cancelled = RecordDialogOf<Dialog>(RecordKind::Item, device, {});
        ExpectCancelled(host_, *cancelled);
        auto gone = RecordDialogOf<Dialog>(RecordKind::Item, device, "Gone");
        ExpectUnreadable(host_, *gone);
        auto nowhere = RecordDialogOf<Dialog>(RecordKind::Item, "Nowhere", {});
        ExpectUnreadable(host_, *nowhere);
    }
    // The same of a resource dialog: a new one cancelled ends with 5, one that is not there with 3.
    template <class Dialog>
    void ExpectResourceDialogEndings() {
        auto cancelled = RecordDialogOf<Dialog>(RecordKind::CommResource, {}, {});
        ExpectCancelled(host_, *cancelled);
        auto gone = RecordDialogOf<Dialog>(RecordKind::CommResource, {}, "Gone");
        ExpectUnreadable(host_, *gone);
    }

    // Each stored settings text (on a device path, say) opens without a message and OK writes it back as it
    // was: "Kept=<settings>" is then the only resource row. The rows are removed afterwards.
    template <class Dialog>
    void ExpectStoredLinesKept(const Strings& settings) {
        for (const std::string& stored : settings) {
            SCOPED_TRACE(stored);
            AddResource("Kept", stored);
            auto dialog = RecordDialogOf<Dialog>(RecordKind::CommResource, {}, "Kept");
            ui::ScriptedHost host;
            ASSERT_TRUE(host.Open(*dialog));
            host.ClickOk();
            EXPECT_FALSE(host.IsOpen());
            EXPECT_EQ(testing::BoxTexts(host), Strings{});
            EXPECT_EQ(ResourceRows(), (Strings{"Kept=" + stored}));
            Database().GenericResource().Delete("Kept", Server());
        }
    }

    // The texts of the message boxes shown so far.
    Strings BoxTexts() const { return testing::BoxTexts(host_); }
    std::string Message(UINT id) const { return library_.strings->Load(id); }

    moxl::testing::TempDir dir_;
    std::string path_;
    DialogLibrary library_;
    ui::ScriptedHost host_;
};

// The fixture of a library's device and item dialogs, which Device and Item open.
template <class DeviceDlg, class ItemDlg>
class DeviceItemDialogTest : public LibraryDialogTest {
protected:
    // A new device, or the existing one named.
    std::unique_ptr<DeviceDlg> Device(const std::string& name = {}) { return DeviceDialog<DeviceDlg>(name); }
    // A new item of the device, or its existing item named.
    std::unique_ptr<ItemDlg> Item(const std::string& device, const std::string& name = {}) {
        return RecordDialogOf<ItemDlg>(RecordKind::Item, device, name);
    }
};

// The fixture of a library's communication-resource dialog, which Comm opens.
template <class CommDlg>
class CommDialogTest : public LibraryDialogTest {
protected:
    // A new resource, or the existing one named.
    std::unique_ptr<CommDlg> Comm(const std::string& name = {}) {
        return RecordDialogOf<CommDlg>(RecordKind::CommResource, {}, name);
    }
};

}  // namespace qy::cfg::testing
