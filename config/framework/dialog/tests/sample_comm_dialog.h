/*
 * Shows one settings text as editable fields and writes it back as a row of the configuration
 * database. The constructor fills in defaults; for an existing record ReadRecord then selects the
 * row and replaces them with what Parse finds. DoDataExchange carries values between the fields
 * and the controls. On OK the record is created or renamed first and WriteFields follows, since it
 * writes to whichever row the shared resource wrapper has selected. That wrapper is only borrowed,
 * so it must outlive the dialog.
 */
#pragma once
// A communication-resource dialog on the record dialog base, as a configuration library would write one: a
// name, a port list, a read interval and a parity group, stored as one settings text. `failWrites` makes the
// database refuse the property write, as a full disk or a locked file would. The test configuration library
// uses it as its resource dialog, with its own server name and strings.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"
#include "config/framework/dialog/record_values.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/oleauto.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::testing {

// kEven does not follow kOdd in number, so a button's place in the parity group cannot be worked
// out from its id.
enum : int { kName = 1100, kPort = 1101, kNone = 1102, kOdd = 1103, kEven = 1111, kInterval = 1108 };

// The ids from 1004 on are the tooltip texts that Tools() refers to; a changed id must be changed
// in both places.
inline const ui::StringTable kStrings{
    {400, "Sample"}, {1004, "name of this resource"}, {1005, "comm port"}, {1006, "no parity"}, {1013, "read interval"}};

inline const DialogLibrary& SampleLibrary() {
    static const DialogLibrary library{"Sample", "sample.hlp", &kStrings};
    return library;
}

// WS_GROUP on the first radio button starts the group, and the order of the Radio calls fixes the
// stored values: None 0, Odd 1, Even 2. Reordering them would change the meaning of rows already
// written.
inline ui::DialogTemplate SampleCommTemplate() {
    return ui::TemplateBuilder(140, "Sample Comm Configuration")
        .Label("Comm Name:")
        .Edit(kName)
        .Label("Comm Port:")
        .DropList(kPort, ui::CBS_SORT | ui::CBS_UPPERCASE,
                  {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"})
        .Label("Read Interval (msec):")
        .Edit(kInterval)
        .GroupBox("Parity")
        .Radio(kNone, "None", ui::WS_GROUP)
        .Radio(kOdd, "Odd")
        .Radio(kEven, "Even")
        .OkCancel()
        .Build();
}

class SampleCommDialog : public RecordDialog {
public:
    // A new resource.
    SampleCommDialog(const IManager& manager, const IGenericResource& resources,
                     const DialogLibrary& library = SampleLibrary())
        : RecordDialog(SampleCommTemplate(), library, manager, true), resources_(resources) {
        SetDefaults();
    }
    // An existing resource.
    SampleCommDialog(const std::string& name, const IManager& manager, const IGenericResource& resources,
                     const DialogLibrary& library = SampleLibrary())
        : RecordDialog(SampleCommTemplate(), library, manager, false), resources_(resources) {
        SetDefaults();
        this->name = name;
        // The name field follows the edit, so the stored name is kept apart for finding the row.
        original_ = name;
    }

    // COM3, 1 and 250 give "Port=COM3;Parity=1;Timeout=250". Parse looks for the same keys, so the
    // two must change together.
    static std::string Settings(const std::string& port, int parity, int interval) {
        return "Port=" + port + ";Parity=" + std::to_string(parity) + ";Timeout=" + std::to_string(interval);
    }

    void CopyOut(RecordDialogRequest& request) const override { request.name = name; }

    std::string name;
    std::string port;
    int interval = 0;
    int parity = 0;
    bool failWrites = false;

protected:
    void SetDefaults() {
        name = "New Resource";
        port = "COM1";
        interval = 1000;
        parity = 0;
    }
    void DoDataExchange(ui::DataExchange& dx) override {
        ui::DDX_Text(dx, kName, name);
        // Checks the name that the line above has just exchanged, so it must stay directly after
        // it.
        ui::DDV_MaxChars(dx, name, 256);
        ui::DDX_CBString(dx, kPort, port);
        ui::DDX_Text(dx, kInterval, interval);
        ui::DDX_Radio(dx, kNone, parity);
    }
    void ReadRecord() override {
        // FALSE looks for an existing row. If there is none the selection fails before any setting
        // is read, and the dialog ends as unreadable.
        resources_.Select(FALSE, original_, library_.serverName);
        if (!Parse(SettingsText(resources_.GetSettings().get()))) {
            // SetDefaults also resets the name to "New Resource", which on OK would rename the
            // record, so the record's name is saved around it.
            const std::string kept = name;
            SetDefaults();
            name = kept;
        }
    }
    void CreateRecord() override { resources_.Select(TRUE, name, library_.serverName); }
    // Acts on the selected row, which is the one ReadRecord selected.
    void RenameRecord() override { resources_.SetName(name); }
    void WriteFields() override {
        ComVariant settings;
        DispatchArg<std::string>::Write(Settings(port, parity, interval), *settings.Receive());
        resources_.SetSettings(settings.get());
        // Thrown after the settings were passed on, so that a test sees the caller undo a write
        // that had begun.
        if (failWrites) {
            throw DispatchException(static_cast<SCODE>(0x80004005u), 0, "The database could not write the row.",
                                    "QYMOXL");
        }
    }
    void DeleteCreatedRecord() override { resources_.Delete(name, library_.serverName); }
    std::vector<DialogTool> Tools() const override {
        return {{kName, 1004}, {kPort, 1005}, {kNone, 1006}, {kInterval, 1013}};
    }
    int HelpTopic(int control) const override { return control == kOdd || control == kEven ? kNone : control; }

private:
    // "Port=COM2;Parity=1;Timeout=500"; false when it is not that.
    bool Parse(const std::string& text) {
        // Cuts out the text between "key=" and the next semicolon. For Parity in
        // "Port=COM2;Parity=1;Timeout=500" the key is at 10 and the value starts at 17 with length
        // 1. Timeout has no semicolon after it, so the length becomes huge and substr stops at the
        // end of the text, giving "500".
        const auto field = [&](const std::string& key, std::string& value) {
            const std::size_t at = text.find(key + "=");
            if (at == std::string::npos) return false;
            const std::size_t start = at + key.size() + 1;
            value = text.substr(start, text.find(';', start) - start);
            return !value.empty();
        };
        std::string p, parityText, timeout;
        // All three fields are read into locals first, so a text that lacks one leaves the
        // dialog's values untouched.
        if (!field("Port", p) || !field("Parity", parityText) || !field("Timeout", timeout)) {
            return false;
        }
        port = p;
        // atoi gives 0 for text that does not start with a number, so only a missing or empty
        // field makes Parse return false.
        parity = std::atoi(parityText.c_str());
        interval = std::atoi(timeout.c_str());
        return true;
    }

    const IGenericResource& resources_;
    std::string original_;
};

// The dialog's factory, as a library hands it to OpenLibraryDialogs.
inline std::unique_ptr<RecordDialog> MakeSampleCommDialog(const DialogLibrary& library, ConfigDatabase& database,
                                                          const RecordDialogRequest& request) {
    // Both constructors keep a reference to the database's resource wrapper, so the database must
    // live as long as the dialog returned.
    if (request.isNew) {
        return std::make_unique<SampleCommDialog>(database.Manager(), database.GenericResource(), library);
    }
    return std::make_unique<SampleCommDialog>(request.name, database.Manager(), database.GenericResource(), library);
}

}  // namespace qy::cfg::testing
