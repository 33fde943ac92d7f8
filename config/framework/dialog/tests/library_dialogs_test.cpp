// A library's dialogs opened through the configuration API's entry points (OpenLibraryDialogs), with the
// scripted host in place of a person: the result the caller gets, the name handed back, and the rows.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/config_api.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/record_operations.h"
#include "config/framework/tests/config_fixture.h"
#include "platform/ui/scripted_host.h"
#include "sample_comm_dialog.h"

namespace qy::cfg::testing {
namespace {

using Strings = std::vector<std::string>;

// A modal run that cannot show the dialog at all.
class NoWindow final : public ui::UiServices {
public:
    int MessageBox(const ui::Dialog*, const std::string&, const std::string&, UINT) override { return ui::IDOK; }
    BOOL WinHelp(const ui::Dialog*, const std::string&, UINT, DWORD) override { return FALSE; }
    // A negative end code stands for a modal run that never got a window. The entry point reports
    // it as 32800, a different result from the 5 of a cancelled dialog.
    int RunModal(ui::Dialog&) override { return -1; }
};

class LibraryDialogsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Connect();
        // The three factories are for resources, devices and items in that order. Leaving the last
        // two null is what lets a later test get result 2 for a device and an item.
        dialog_ = OpenLibraryDialogs({MakeSampleCommDialog, nullptr, nullptr});
    }

    // "name=settings" of the server's resource rows, in name order.
    Strings Rows() {
        // In SQL, joining text with NULL gives NULL, so without coalesce a row whose settings were
        // never written would lose its name here as well. With it such a row reads "name=".
        return FileProbe(path_).Column("SELECT \"resource name\" || '=' || coalesce(\"settings\", '') "
                                       "FROM \"generic resources\" WHERE \"type\" = 'Rudlow' ORDER BY 1");
    }
    void AddRow(const std::string& name, const std::string& settings) {
        IGenericResource& resources = app_->Database().GenericResource();
        // TRUE creates the row and leaves it selected, so SetSettings below writes to this row.
        // The dialogs share this wrapper, so the selection lasts into the test that follows.
        resources.Select(TRUE, name, "Rudlow");
        ComVariant text;
        DispatchArg<std::string>::Write(settings, *text.Receive());
        resources.SetSettings(text.get());
    }

    ui::ScriptedHost host_;
};

TEST_F(LibraryDialogsTest, ANewRecordIsWrittenAndItsNameHandedBack) {
    // The script has to be in place before the entry point is called, because that call runs the
    // dialog to its end before it returns.
    host_.SetScript([](ui::ScriptedHost& host) {
        host.Type(kName, "Line 1");
        host.Select(kPort, "COM3");
        host.ClickOk();
    });
    char name[kConfigNameBufferSize] = "";
    EXPECT_EQ(RegisterCommResource(*app_, name), 0u);
    EXPECT_STREQ(name, "Line 1");
    // Parity and interval were not touched, so the row carries the defaults 0 and 1000 next to the
    // chosen port.
    EXPECT_EQ(Rows(), (Strings{"Line 1=Port=COM3;Parity=0;Timeout=1000"}));
}

TEST_F(LibraryDialogsTest, AnEditedRecordIsReadRenamedAndItsNewNameHandedBack) {
    AddRow("Old", "Port=COM2;Parity=2;Timeout=500");
    std::string shown;
    host_.SetScript([&](ui::ScriptedHost& host) {
        // The texts are copied out while the dialog is up; once EditCommResource returns there are
        // no controls left to ask.
        shown = host.Text(kName) + " " + host.Text(kPort) + " " + host.Text(kInterval);
        host.Type(kName, "Renamed");
        host.ClickOk();
    });
    // The buffer works both ways: it names the record to edit on the way in and receives the new
    // name on the way out.
    char name[kConfigNameBufferSize] = "Old";
    EXPECT_EQ(EditCommResource(*app_, name), 0u);
    EXPECT_EQ(shown, "Old COM2 500");
    EXPECT_STREQ(name, "Renamed");
    EXPECT_EQ(Rows(), (Strings{"Renamed=Port=COM2;Parity=2;Timeout=500"}));
}

// Every way the dialog can end without OK: the caller's result, its buffer untouched, no row written.
TEST_F(LibraryDialogsTest, EndingsWithoutOkWriteNothingAndLeaveTheNameAlone) {
    AddRow("Other", "Port=COM4;Parity=1;Timeout=100");  // left selected in the shared wrapper
    // Taken once for all cases. If the failed selection of "Gone" were followed by a write, it
    // would land on the still selected "Other", and the rows would differ from this snapshot.
    const Strings before = Rows();
    struct Case {
        const char* what;
        const char* editing;  // null: a new record
        ui::ScriptedHost::Script script;
        DWORD result;
        bool leftOpen;
    };
    // In the last two cases the script stops with the dialog still up: "soon" is no number, so OK
    // is refused, and "LPT1" is not in the port list. The caller gets 5 for both, as for a cancel,
    // and only LeftOpen tells them apart.
    const Case cases[] = {
        {"cancel", nullptr, [](ui::ScriptedHost& h) { h.Type(kName, "Line 1"); h.Cancel(); }, 5, false},
        {"escape", "Other", [](ui::ScriptedHost& h) { h.Type(kName, "Line 1"); h.PressEscape(); }, 5, false},
        {"unreadable", "Gone", [](ui::ScriptedHost& h) { h.ClickOk(); }, 3, false},
        {"refused value", nullptr, [](ui::ScriptedHost& h) { h.Type(kInterval, "soon"); h.ClickOk(); }, 5, true},
        {"script fails", nullptr, [](ui::ScriptedHost& h) { h.Select(kPort, "LPT1"); }, 5, true},
    };
    for (const Case& c : cases) {
        host_.SetScript(c.script);
        char name[kConfigNameBufferSize] = "kept";
        if (c.editing != nullptr) std::strcpy(name, c.editing);
        // The call may write to the buffer, so the name passed in is copied first. For a new
        // record it is "kept", which would show even a buffer that was merely emptied.
        const std::string given = name;
        const DWORD result = c.editing != nullptr ? EditCommResource(*app_, name) : RegisterCommResource(*app_, name);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(host_.LeftOpen(), c.leftOpen) << c.what;
        EXPECT_EQ(name, given) << c.what;
        EXPECT_EQ(Rows(), before) << c.what;
    }
}

TEST_F(LibraryDialogsTest, AKindWithoutADialogIsNotSupportedAndADialogThatCannotRunFails) {
    char name[kConfigNameBufferSize] = "";
    EXPECT_EQ(RegisterDevice(*app_, name), 2u);
    char device[kConfigNameBufferSize] = "PLC1";
    EXPECT_EQ(EditItem(*app_, device, name, nullptr), 2u);

    NoWindow noWindow;
    // The previous services are kept and put back straight after the one call, so that the rest of
    // the test runs with the scripted host again.
    ui::UiServices* previous = ui::InstallServices(&noWindow);
    EXPECT_EQ(RegisterCommResource(*app_, name), 32800u);
    ui::InstallServices(previous);

    // Here a factory exists but returns no dialog. That counts as a failed run (32800), not as a
    // kind without a dialog (2).
    dialog_ = OpenLibraryDialogs({[](const DialogLibrary&, ConfigDatabase&, const RecordDialogRequest&) {
                                      return std::unique_ptr<RecordDialog>();
                                  },
                                  nullptr, nullptr});
    EXPECT_EQ(RegisterCommResource(*app_, name), 32800u);
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(Rows().empty());
}

// The name edit takes at most 256 characters, so the name handed back always fits the caller's buffer.
TEST_F(LibraryDialogsTest, ANameIsBoundedByItsEditAndFitsTheCallersBuffer) {
    host_.SetScript([](ui::ScriptedHost& host) {
        // Of the 300 characters pasted 256 stay in the edit, so OK finds a name within the limit
        // and goes through. The buffer and the row must hold the same shortened name.
        host.Paste(kName, std::string(300, 'n'));
        host.ClickOk();
    });
    char name[kConfigNameBufferSize] = "";
    EXPECT_EQ(RegisterCommResource(*app_, name), 0u);
    EXPECT_EQ(std::string(name), std::string(256, 'n'));
    EXPECT_EQ(Rows(), (Strings{std::string(256, 'n') + "=Port=COM1;Parity=0;Timeout=1000"}));
}

}  // namespace
}  // namespace qy::cfg::testing
