// Farrendelcfg's dialog entry points on the library's application object: 1 and no dialog before
// RegisterServer has connected it; after OK the names and the item's five attributes handed out (the flag as
// the number 1 or 0); after Cancel 5 and nothing handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "config/framework/config_api.h"
#include "config/framework/record_operations.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/vendor/farrendelcfg/farrendel_library.h"
#include "config/vendor/farrendelcfg/modbus_plus_comm_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_device_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_item_dialog.h"

namespace qy::farrendelcfg {
namespace {

using cfg::testing::Strings;
using ui::ScriptedHost;

// Drives the entry points through the fixture's scripted host: a script set beforehand acts on the
// dialog that the next call opens. The fixture's app_ is connected already, so the test of the
// unconnected state builds an application object of its own.
class FarrendelEntriesTest : public cfg::testing::DialogTest {
protected:
    // The factory passes the fixture's resource lister on, so the device dialog lists the
    // resources the fixture supplies.
    FarrendelEntriesTest()
        : DialogTest(FarrendelIdentity(),
                     [](cfg::CommResourceLister resources) { return FarrendelDialogs(std::move(resources)); }) {}

    // The five attributes of an item entry point, as text: "address|type|count|flag kind:flag|rate".
    static std::string Attributes(const VARIANT& attributes) {
        // Problems come back as text instead of failing here, so the caller's comparison shows
        // them in place of the expected attributes.
        if (attributes.vt != (VT_ARRAY | VT_VARIANT)) return "not an array";
        // Stays -1 if the bound cannot be read, which makes the leading count 0 and the comparison
        // fail.
        LONG upper = -1;
        SafeArrayGetUBound(attributes.parray, 2, &upper);
        std::vector<ComVariant> values(5);
        for (LONG i = 0; i < 5; ++i) {
            // The array has two dimensions: the first index stays 0 and the second walks the five
            // attributes.
            const LONG at[] = {0, i};
            if (FAILED(SafeArrayGetElement(attributes.parray, at, values[static_cast<std::size_t>(i)].Receive()))) {
                return "element " + std::to_string(i) + " missing";
            }
        }
        // The flag's kind is left out here because the text below reports it as "BOOL:" or "not
        // BOOL".
        if (values[0].vt() != VT_BSTR || values[1].vt() != VT_BSTR || values[2].vt() != VT_I4 ||
            values[4].vt() != VT_R8) {
            return "kinds differ";
        }
        // The text starts with the number of elements, upper bound plus one, so a complete array
        // begins with "5:". The flag is printed as its raw number, which tells 1 from the usual
        // VARIANT_TRUE of -1. The rate loses any fraction in the cast to long.
        return std::to_string(upper + 1) + ":" + BstrToUtf8(values[0].get().bstrVal) + "|" +
               BstrToUtf8(values[1].get().bstrVal) + "|" + std::to_string(values[2].get().lVal) + "|" +
               (values[3].vt() == VT_BOOL ? "BOOL:" + std::to_string(values[3].get().boolVal) : "not BOOL") + "|" +
               std::to_string(static_cast<long>(values[4].get().dblVal));
    }
};

TEST_F(FarrendelEntriesTest, BeforeRegisterServerEveryDialogEntryAnswers1AndShowsNothing) {
    // Built without RegisterServer, which is the state under test; the empty resource list is a
    // placeholder.
    cfg::CConfigLibApp app(FarrendelIdentity(), OpenLibraryDialogs(FarrendelDialogs([] { return Strings{}; })));
    char name[kConfigNameBufferSize] = "PLC";
    char item[kConfigNameBufferSize] = "I";
    ComVariant attributes;
    const std::vector<std::pair<const char*, std::function<DWORD()>>> calls{
        {"RegisterCommResource", [&] { return cfg::RegisterCommResource(app, name); }},
        {"EditCommResource", [&] { return cfg::EditCommResource(app, name); }},
        {"RegisterDevice", [&] { return cfg::RegisterDevice(app, name); }},
        {"EditDevice", [&] { return cfg::EditDevice(app, name); }},
        {"RegisterItem", [&] { return cfg::RegisterItem(app, name, item, &attributes.get()); }},
        {"EditItem", [&] { return cfg::EditItem(app, name, item, &attributes.get()); }},
    };
    // Should a dialog open after all, this script would press OK, and the checks after the loop
    // look for its traces.
    host_.SetScript([](ScriptedHost& h) { h.ClickOk(); });
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), kConfigNotConnected);
    }
    // The buffers and the VARIANT are shared by the six calls, so one check after the loop covers
    // them together.
    EXPECT_STREQ(name, "PLC");
    EXPECT_STREQ(item, "I");
    EXPECT_EQ(attributes.vt(), VT_EMPTY);
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(ResourceRows(), Strings{});
}

// Each step needs the rows of the one before: the device needs a resource, the new item needs the
// device, and the edit needs the new item.
TEST_F(FarrendelEntriesTest, AfterOkTheNamesAndTheItemsAttributesAreHandedOut) {
    AddResource("MB1", "Adapter Number=0");
    char resource[kConfigNameBufferSize] = {};
    host_.SetScript([](ScriptedHost& h) {
        h.Type(comm_control::kName, "MB2");
        h.ClickOk();
    });
    ASSERT_EQ(cfg::RegisterCommResource(*app_, resource), kConfigOk);
    EXPECT_STREQ(resource, "MB2");
    char device[kConfigNameBufferSize] = {};
    // The script chooses no resource. OK still passes the dialog's resource check because
    // FillLists starts with the entry that FillResources returns.
    host_.SetScript([](ScriptedHost& h) {
        h.Type(device_control::kName, "PLC");
        h.ClickOk();
    });
    ASSERT_EQ(cfg::RegisterDevice(*app_, device), kConfigOk);
    EXPECT_STREQ(device, "PLC");

    struct Case {
        const char* what;
        bool isNew;
        ScriptedHost::Script script;
        const char* attributes;
    };
    // The order of the cases matters: the second edits the item the first has created, and keeps
    // its rate of 250 by not typing one.
    const Case cases[] = {
        {"a 4X register with the flag set", true,
         [](ScriptedHost& h) {
             h.Type(item_control::kName, "Level");
             // Address 10 is handed out as offset 9, hence "4:9" below; the type is left at the
             // one the dialog preselects.
             h.Type(item_control::kAddress, "10");
             h.Type(item_control::kRate, "250");
             h.ClickOk();
         },
         "5:4:9|VT_UI2|1|BOOL:1|250"},
        {"the item edited into a BCD 0X byte with the flag cleared", false,
         [](ScriptedHost& h) {
             // Reference and format come before the data type, because changing either refills the
             // type list and could undo the choice.
             h.Select(item_control::kReference, "0X Coil");
             h.Select(item_control::kFormat, "BCD");
             h.Select(item_control::kDataType, "1-byte UInt");
             h.Type(item_control::kAddress, "17");
             // A click toggles the box, so this clears the flag that the first case stored as set.
             h.Click(item_control::kOnDataChange);
             h.ClickOk();
         },
         "5:B:0:16|VT_UI1|1|BOOL:0|250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffers go both ways: they name the device and item to open, and receive the names
        // after OK.
        char owner[kConfigNameBufferSize] = "PLC";
        char item[kConfigNameBufferSize] = "Level";
        ComVariant attributes;
        host_.SetScript(c.script);
        ASSERT_EQ(c.isNew ? cfg::RegisterItem(*app_, owner, item, &attributes.get())
                          : cfg::EditItem(*app_, owner, item, &attributes.get()),
                  kConfigOk);
        EXPECT_STREQ(owner, "PLC");
        EXPECT_STREQ(item, "Level");
        EXPECT_EQ(Attributes(attributes.get()), c.attributes);
    }
    // One row remains, so the edit changed the item in place. The final 0 and 2 are the cleared
    // flag and the access that WriteFields gives a 0X item.
    EXPECT_EQ(ItemRows(), (Strings{"PLC|Level|B:0:16|VT_UI1|1|250.0|0|2"}));
}

TEST_F(FarrendelEntriesTest, CancelAndUnreadableRecordsHandNothingOut) {
    AddResource("MB1", "Adapter Number=0");
    // Settings the server can read, so that the dialogs on this device open without a message
    // about its limits.
    AddDevice("PLC", "MB1", "DM.1", cfg::TextVariant("Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=256;").get());
    AddItem("PLC", "I", "4:0", "VT_UI2");
    // Has no ":" between reference and offset, so ReadAddress throws while the record is being
    // read and the dialog does not open.
    AddItem("PLC", "Bad", "40001", "VT_UI2");
    struct Case {
        const char* what;
        const char* name;
        const char* item;
        std::function<DWORD(char* name, char* item, VARIANT* attributes)> call;
        DWORD result;
    };
    // The first three cases open a dialog and are cancelled; the last three fail while reading the
    // record, so their result must differ from that of a cancel.
    const Case cases[] = {
        {"edit resource", "MB1", "", [&](char* n, char*, VARIANT*) { return cfg::EditCommResource(*app_, n); },
         kConfigCancelled},
        {"edit device", "PLC", "", [&](char* n, char*, VARIANT*) { return cfg::EditDevice(*app_, n); },
         kConfigCancelled},
        {"new item", "PLC", "I",
         [&](char* n, char* i, VARIANT* a) { return cfg::RegisterItem(*app_, n, i, a); }, kConfigCancelled},
        {"missing resource", "MB9", "", [&](char* n, char*, VARIANT*) { return cfg::EditCommResource(*app_, n); },
         kConfigRecordUnreadable},
        {"missing device", "PLC9", "", [&](char* n, char*, VARIANT*) { return cfg::EditDevice(*app_, n); },
         kConfigRecordUnreadable},
        {"an address the server cannot read", "PLC", "Bad",
         [&](char* n, char* i, VARIANT* a) { return cfg::EditItem(*app_, n, i, a); }, kConfigRecordUnreadable},
    };
    // Taken before the first call, so that the comparison at the end covers the six cases
    // together.
    const Strings resources = ResourceRows();
    const Strings devices = DeviceRows();
    const Strings items = ItemRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char name[kConfigNameBufferSize] = {};
        char item[kConfigNameBufferSize] = {};
        std::strcpy(name, c.name);
        std::strcpy(item, c.item);
        ComVariant attributes;
        // A marker kind: an entry point that cleared or filled the VARIANT would change it, which
        // an empty one could not show for clearing.
        attributes.Receive()->vt = VT_I4;
        host_.SetScript([](ScriptedHost& h) { h.Cancel(); });
        EXPECT_EQ(c.call(name, item, &attributes.get()), c.result);
        // The buffers must still hold the names passed in, neither emptied nor replaced by a
        // dialog's default.
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(item, c.item);
        EXPECT_EQ(attributes.vt(), VT_I4);
    }
    // Neither a cancel nor an unreadable record may add, change or remove a row.
    EXPECT_EQ(ResourceRows(), resources);
    EXPECT_EQ(DeviceRows(), devices);
    EXPECT_EQ(ItemRows(), items);
}

}  // namespace
}  // namespace qy::farrendelcfg
