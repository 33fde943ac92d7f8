// What the Register*/Edit* entry points hand back from the dialog, the deletes, and DuplicateItem.
#include <stdexcept>

#include <gtest/gtest.h>

#include "config/framework/config_api.h"
#include "config/framework/duplicate_item.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"
#include "config/framework/tests/config_fixture.h"

namespace qy::cfg::testing {
namespace {

using moxl::testing::I4;
using moxl::testing::R8;
using moxl::testing::Show;
using moxl::testing::Text;

class RecordOperationsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Connect();
    }
    // Each entry is the item name, a bar and the column as an SQL literal, so text 1 reads '1'
    // while a number reads 1. Sorting by name lets tests address rows by position.
    std::vector<std::string> Items(const std::string& column) {
        return FileProbe(path_).Column("SELECT \"item name\" || '|' || quote(\"" + column +
                                       "\") FROM items ORDER BY \"item name\"");
    }
};

TEST_F(RecordOperationsTest, TheDialogsResultComesBackAndNamesOnlyAfterOk) {
    struct Case {
        DWORD result;
        const char* expectedName;
    };
    // Result 0 copies Renamed into the caller's buffer; 5 and 3 are passed through and leave PLC1
    // there, although the dialog changed the request each time.
    for (const Case c : {Case{0, "Renamed"}, Case{5, "PLC1"}, Case{3, "PLC1"}}) {
        RecordDialogRequest seen;
        dialog_ = [&](CConfigLibApp&, RecordDialogRequest& request) {
            // Taken before the name is overwritten, so the checks below see what EditDevice passed
            // in.
            seen = request;
            request.name = "Renamed";
            return c.result;
        };
        char name[kConfigNameBufferSize] = "PLC1";
        EXPECT_EQ(EditDevice(*app_, name), c.result);
        EXPECT_STREQ(name, c.expectedName) << "result " << c.result;
        EXPECT_EQ(seen.kind, RecordKind::Device);
        EXPECT_FALSE(seen.isNew);
        EXPECT_EQ(seen.name, "PLC1");
    }
    // An exception from the dialog must end at the entry point and come back as 32800.
    dialog_ = [](CConfigLibApp&, RecordDialogRequest&) -> DWORD { throw std::runtime_error("no window"); };
    char name[kConfigNameBufferSize] = "";
    EXPECT_EQ(RegisterCommResource(*app_, name), 32800u);
    dialog_ = nullptr;
    CConfigLibApp withoutDialog(TestIdentity("Rudlow"), nullptr);
    ASSERT_EQ(RegisterServer(withoutDialog, path_.c_str()), 0u);
    EXPECT_EQ(RegisterDevice(withoutDialog, name), 2u);
}

TEST_F(RecordOperationsTest, ANameThatWouldNotFitTheCallersBufferIsRefusedNotCut) {
    dialog_ = [](CConfigLibApp&, RecordDialogRequest& request) {
        // As many characters as the buffer has bytes, so the terminating null would be one too
        // many.
        request.name = std::string(kConfigNameBufferSize, 'N');
        return DWORD{0};
    };
    char name[kConfigNameBufferSize] = "kept";
    EXPECT_EQ(RegisterCommResource(*app_, name), 32800u);
    EXPECT_STREQ(name, "kept");
    char device[kConfigNameBufferSize] = "PLC1";
    // Both buffers must keep their text after the refusal, though only the item name is too long.
    EXPECT_EQ(RegisterItem(*app_, device, name, nullptr), 32800u);
    EXPECT_STREQ(device, "PLC1");
    EXPECT_STREQ(name, "kept");
}

TEST_F(RecordOperationsTest, RegisterItemHandsBackNamesAndTheFiveAttributes) {
    dialog_ = [](CConfigLibApp&, RecordDialogRequest& request) {
        EXPECT_EQ(request.kind, RecordKind::Item);
        EXPECT_EQ(request.device, "PLC1");
        request.name = "Tank";
        // The dialog may move the item to another device, so the device buffer is output as well
        // as input.
        request.device = "PLC2";
        request.item = ItemAttributes{"40001", "VT_UI2", 4, TRUE, 250.0};
        return DWORD{0};
    };
    char device[kConfigNameBufferSize] = "PLC1";
    char item[kConfigNameBufferSize] = "";
    ComVariant attributes = Text("old value");
    ASSERT_EQ(RegisterItem(*app_, device, item, &attributes.get()), 0u);
    EXPECT_STREQ(device, "PLC2");
    EXPECT_STREQ(item, "Tank");
    // 0x200C is VT_ARRAY (0x2000) combined with VT_VARIANT (0x000C).
    ASSERT_EQ(attributes.vt(), 0x200C);
    ASSERT_EQ(SafeArrayGetDim(attributes.get().parray), 2u);
    LONG upper1 = -1, upper2 = -1;
    SafeArrayGetUBound(attributes.get().parray, 1, &upper1);
    SafeArrayGetUBound(attributes.get().parray, 2, &upper2);
    // Zero-based upper bounds of 0 and 4 make one by five. The attributes run along the second
    // dimension, whereas the list queries put fields in the first, which is why the index below is
    // {0, i}.
    EXPECT_EQ(upper1, 0);
    EXPECT_EQ(upper2, 4);
    std::vector<std::string> elements;
    for (LONG i = 0; i < 5; ++i) {
        const LONG indices[] = {0, i};
        ComVariant value;
        ASSERT_EQ(SafeArrayGetElement(attributes.get().parray, indices, value.Receive()), S_OK);
        elements.push_back(Show(value));
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"BSTR:40001", "BSTR:VT_UI2", "I4:4", "BOOL:-1", "R8:250"}));

    std::strcpy(device, "PLC1");
    std::strcpy(item, "");
    EXPECT_EQ(RegisterItem(*app_, device, item, nullptr), 0u) << "no attributes asked for";
    EXPECT_STREQ(item, "Tank");
}

TEST_F(RecordOperationsTest, DeletesOfRowsThatDoNotExistFail) {
    AddDevice("Rudlow", "PLC1");
    AddItem("Rudlow", "PLC1", "Tank");
    app_->Database().GenericResource().Select(TRUE, "COM1", "Rudlow");
    // Each delete is made twice: the first finds its row and answers 0, the second finds none and
    // answers 32800. The item goes before its device, because deleting the device would take the
    // item with it.
    EXPECT_EQ(UnRegisterItem(*app_, "PLC1", "Tank"), 0u);
    EXPECT_EQ(UnRegisterItem(*app_, "PLC1", "Tank"), 32800u);
    EXPECT_EQ(UnRegisterDevice(*app_, "PLC1"), 0u);
    EXPECT_EQ(UnRegisterDevice(*app_, "PLC1"), 32800u);
    EXPECT_EQ(UnRegisterCommResource(*app_, "COM1"), 0u);
    EXPECT_EQ(UnRegisterCommResource(*app_, "COM1"), 32800u);
    EXPECT_TRUE(FileProbe(path_).Column("SELECT \"item name\" FROM items").empty());
}

// A device goes with its items, and with no other device's.
TEST_F(RecordOperationsTest, UnregisteringADeviceRemovesItsItemsOnly) {
    AddDevice("Rudlow", "PLC1");
    AddDevice("Rudlow", "PLC2");
    // PLC1 also exists under Other and Tank also under PLC2, so a delete that matched on only the
    // device name or the item name would remove too much.
    AddDevice("Other", "PLC1");
    for (const char* item : {"Tank", "Valve", "Pump"}) AddItem("Rudlow", "PLC1", item);
    AddItem("Rudlow", "PLC2", "Tank");
    AddItem("Other", "PLC1", "Tank");
    EXPECT_EQ(UnRegisterDevice(*app_, "PLC1"), 0u);
    const std::string rows = "SELECT server || '/' || device || '/' || \"item name\" FROM items ORDER BY 1";
    EXPECT_EQ(FileProbe(path_).Column(rows), (std::vector<std::string>{"Other/PLC1/Tank", "Rudlow/PLC2/Tank"}));
    EXPECT_EQ(FileProbe(path_).Column("SELECT server || '/' || \"device name\" FROM devices ORDER BY 1"),
              (std::vector<std::string>{"Other/PLC1", "Rudlow/PLC2"}));
    // A device that is not there removes nothing.
    EXPECT_EQ(UnRegisterDevice(*app_, "PLC1"), 32800u);
    EXPECT_EQ(FileProbe(path_).Column(rows), (std::vector<std::string>{"Other/PLC1/Tank", "Rudlow/PLC2/Tank"}));
}

// Copies are named by adding a number to the source name. Tank1 is taken, so two copies become
// Tank2 and Tank3, and Tank1 keeps its own address.
TEST_F(RecordOperationsTest, DuplicateItemSkipsTakenNamesAndCopiesEveryProperty) {
    AddDevice("Rudlow", "PLC1");
    IVEXAItems& items = app_->Database().Items();
    items.Select(TRUE, "Rudlow", "PLC1", "Tank");
    items.SetNativeDataType("VT_R4");
    items.SetDataType(4);
    items.SetAddress("40010");
    items.SetItemFlag(TRUE);
    items.SetOnDataChange(TRUE);
    items.SetRate(R8(250).get());
    items.SetCount(I4(2).get());
    items.SetAccess(2);
    items.SetExtraValue1(R8(1.5).get());
    items.SetExtraValue2(R8(2.5).get());
    items.SetBitCount(I4(16).get());
    items.SetExtraText(Text("note").get());
    items.SetOptions(Text("swap").get());
    AddItem("Rudlow", "PLC1", "Tank1", "1");

    ASSERT_EQ(DuplicateItem(*app_, "PLC1", "Tank", 2), 0u);
    EXPECT_EQ(Items("address"), (std::vector<std::string>{"Tank|'40010'", "Tank1|'1'", "Tank2|'40010'", "Tank3|'40010'"}));
    for (const char* column : {"native data type", "data type", "item flag", "on data change", "rate", "count",
                               "access", "extra value 1", "extra value 2", "bit count", "extra text", "options"}) {
        // Sorted by name, index 0 is the source, 1 the older Tank1, and 2 and 3 the copies.
        // Comparing from the bar onwards leaves the names out.
        const auto values = Items(column);
        ASSERT_EQ(values.size(), 4u);
        const std::string source = values[0].substr(values[0].find('|'));
        EXPECT_EQ(values[2].substr(values[2].find('|')), source) << column;
        EXPECT_EQ(values[3].substr(values[3].find('|')), source) << column;
    }
    // A count of zero answers 5 and a missing source 32800; the four rows checked next show that
    // neither call added one.
    EXPECT_EQ(DuplicateItem(*app_, "PLC1", "Tank", 0), 5u);
    EXPECT_EQ(DuplicateItem(*app_, "PLC1", "Missing", 1), 32800u);
    EXPECT_EQ(Items("address").size(), 4u);
}

TEST_F(RecordOperationsTest, ANameTakenSinceTheListingIsSkippedByItsCreateFailure) {
    // This library's listing of the device's items shows none, so only the database's refusal of a taken
    // name (0x8004025D) can send each copy on to the next suffix.
    ConfigLibraryIdentity identity = TestIdentity("Rudlow");
    // The condition AND 0 is false for each row, so the listing succeeds but is empty.
    identity.strings.Set(string_id::kItemListQuery,
                         "SELECT [item name] FROM [items] WHERE [server] = '%s' AND [device] = '%s' AND 0");
    CConfigLibApp app(identity, nullptr);
    ASSERT_EQ(RegisterServer(app, path_.c_str()), 0u);
    // The helpers write through app_ while the copy runs through app; both are connected to the
    // same database file.
    AddDevice("Rudlow", "PLC1");
    AddItem("Rudlow", "PLC1", "Tank", "40010");
    AddItem("Rudlow", "PLC1", "TANK1", "1");
    AddItem("Rudlow", "PLC1", "Tank3", "3");
    // Tank1 is refused because TANK1 differs only in case, Tank2 is created, Tank3 is refused and
    // Tank4 is created. Refusals do not count towards the two copies asked for.
    ASSERT_EQ(DuplicateItem(app, "PLC1", "Tank", 2), 0u);
    EXPECT_EQ(Items("address"),
              (std::vector<std::string>{"Tank|'40010'", "TANK1|'1'", "Tank2|'40010'", "Tank3|'3'", "Tank4|'40010'"}));
}

TEST_F(RecordOperationsTest, ARateStoredAsTextIsNotCopied) {
    AddDevice("Rudlow", "PLC1");
    IVEXAItems& items = app_->Database().Items();
    items.Select(TRUE, "Rudlow", "PLC1", "Tank");
    // A rate of 'fast' is not a number, so the copy gets 0.0 and the call still succeeds.
    items.SetRate(Text("fast").get());
    ASSERT_EQ(DuplicateItem(*app_, "PLC1", "Tank", 1), 0u);
    EXPECT_EQ(Items("rate"), (std::vector<std::string>{"Tank|'fast'", "Tank1|0.0"}));
}

TEST_F(RecordOperationsTest, ACopyThatCannotBeWrittenLeavesNoRowBehind) {
    AddDevice("Rudlow", "PLC1");
    AddItem("Rudlow", "PLC1", "Tank");
    // The trigger fires on the address update, not on the insert, so Tank2's row exists by the
    // time it fails and must be removed again. Tank1 is complete and stays; no Tank3 is expected
    // after the failure.
    FileProbe(path_).Execute("CREATE TRIGGER refuse BEFORE UPDATE OF address ON items WHEN new.\"item name\" = 'Tank2' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(DuplicateItem(*app_, "PLC1", "Tank", 3), 32800u);
    EXPECT_EQ(Items("address"), (std::vector<std::string>{"Tank|'40001'", "Tank1|'40001'"}))
        << "the copy made stays, the failed one is not left half-written";
}

}  // namespace
}  // namespace qy::cfg::testing
