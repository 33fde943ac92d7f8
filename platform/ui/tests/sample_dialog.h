/*
 * Builds a small dialog from a template and registers a handler for the notifications of its
 * controls, each adding one line to a shared log. Tests open it through a host, clear the log, act
 * and compare what was added. Public fields serve as the data behind the controls and as switches:
 * set them before opening, and DoDataExchange carries the data both ways. A derived dialog can
 * register its own handler in its constructor, which then takes the place of the logging one.
 */
#pragma once
// A dialog with one control of every kind, whose handlers log each notification as "id:CODE", for the
// tables of the model's tests.
#include <string>
#include <vector>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"

namespace qy::ui::testing {

// The tests spell these numbers out in their expected log lines, such as "1101:EN_CHANGE", so a
// changed value has to be changed there too.
enum : int {
    kName = 1100,
    kNumber = 1101,
    kDigits = 1102,
    kReadOnly = 1103,
    kList = 1104,
    kSorted = 1105,
    kCheck = 1106,
    kRadioA = 1107,
    kRadioB = 1108,
    kRadioC = 1109,
    kRadioX = 1110,
    kRadioY = 1111,
    kSpin = 1112,
    kSpinText = 1113,
    kLabel = 1114,
};

// The order of the calls matters: it sets the Tab order, ties each label to the control after it,
// and bounds the radio groups. WS_GROUP on kSpinText ends the group that starts at kRadioX.
inline DialogTemplate SampleTemplate() {
    return TemplateBuilder(150, "Sample")
        .Label("Name:", kLabel)
        .Edit(kName)
        .Label("Number:")
        .Edit(kNumber)
        .Label("Digits:")
        .Edit(kDigits, ES_NUMBER)
        .Edit(kReadOnly, ES_READONLY, "fixed")
        .DropList(kList, 0, {"Beta", "alpha", "Gamma"})
        .DropList(kSorted, CBS_SORT | CBS_UPPERCASE, {"com2", "Com10", "com1"})
        .CheckBox(kCheck, "Enabled")
        .GroupBox("Parity")
        .Radio(kRadioA, "None", WS_GROUP)
        .Radio(kRadioB, "Odd")
        .Radio(kRadioC, "Even")
        .GroupBox("Bits", 1199)
        .Radio(kRadioX, "7", WS_GROUP)
        .Radio(kRadioY, "8")
        .Edit(kSpinText, WS_GROUP)
        .Spin(kSpin, kSpinText, UDS_SETBUDDYINT)
        .OkCancel()
        .Build();
}

class SampleDialog : public Dialog {
public:
    SampleDialog() : Dialog(SampleTemplate()) {
        for (int id : {kName, kNumber, kDigits, kReadOnly, kSpinText}) {
            for (auto [code, name] : {std::pair{EN_CHANGE, "EN_CHANGE"}, std::pair{EN_KILLFOCUS, "EN_KILLFOCUS"},
                                      std::pair{EN_SETFOCUS, "EN_SETFOCUS"}, std::pair{EN_MAXTEXT, "EN_MAXTEXT"}}) {
                Log(id, code, name);
            }
        }
        for (int id : {kList, kSorted}) {
            Log(id, CBN_SELCHANGE, "CBN_SELCHANGE");
            Log(id, CBN_KILLFOCUS, "CBN_KILLFOCUS");
            Log(id, CBN_SETFOCUS, "CBN_SETFOCUS");
        }
        for (int id : {kCheck, kRadioA, kRadioB, kRadioC, kRadioX, kRadioY}) {
            Log(id, BN_CLICKED, "BN_CLICKED");
        }
        OnDeltaPos(kSpin, [this](NMUPDOWN& change) {
            // For a down arrow at position 0 in the default range this logs "1112:UDN_DELTAPOS 0
            // 1".
            log.push_back(std::to_string(change.control) + ":UDN_DELTAPOS " + std::to_string(change.iPos) + " " +
                          std::to_string(change.iDelta));
            // A non-zero result refuses the step, so the position stays.
            return blockSpin ? 1 : 0;
        });
    }

    // The fields, exchanged by DoDataExchange.
    std::string name = "first";
    int number = 7;
    int parity = 0;
    int bits = 1;
    int check = 0;
    std::string listText = "alpha";
    int maxName = 8;
    int minNumber = 0;
    int maxNumber = 100;

    std::vector<std::string> log;
    bool blockSpin = false;
    int initResult = -1;  // an EndDialog code for OnInitDialog to end with, -1 for none
    int oks = 0;

protected:
    // Each DDV check directly follows the DDX call for its field, because it judges the control
    // exchanged last.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, kName, name);
        DDV_MaxChars(dx, name, maxName);
        DDX_Text(dx, kNumber, number);
        DDV_MinMaxInt(dx, number, minNumber, maxNumber);
        DDX_CBString(dx, kList, listText);
        DDX_Check(dx, kCheck, check);
        // DDX_Radio is given the first button of a group and exchanges an index, with -1 for none
        // checked.
        DDX_Radio(dx, kRadioA, parity);
        DDX_Radio(dx, kRadioX, bits);
    }
    BOOL OnInitDialog() override {
        Dialog::OnInitDialog();
        if (initResult >= 0) {
            EndDialog(initResult);
            return FALSE;
        }
        return TRUE;
    }
    void OnOK() override {
        log.push_back("OnOK");
        ++oks;
        Dialog::OnOK();
    }

private:
    // The handler keeps only the pointer to name, so callers must pass a string that outlives the
    // dialog, as the literals above do.
    void Log(int id, UINT code, const char* name) {
        OnCommand(id, code, [this, id, name] { log.push_back(std::to_string(id) + ":" + name); });
    }
};

}  // namespace qy::ui::testing
