// The list queries as two-dimensional row arrays, and caller text that must stay a value.
#include <gtest/gtest.h>

#include "config/framework/list_queries.h"
#include "config/framework/query_rows.h"
#include "config/framework/server_registration.h"
#include "config/framework/tests/config_fixture.h"

namespace qy::cfg::testing {
namespace {

using moxl::testing::Show;

class ListQueriesTest : public ConfigTest {
protected:
    // The base sets up app_ and path_ first, since Connect uses both.
    void SetUp() override {
        ConfigTest::SetUp();
        Connect();
    }
    // Dimension 1 counts fields and its bound is inclusive, so an upper bound of 5 means six
    // fields. If the bound cannot be read, upper stays -1 and the result is 0.
    static LONG Fields(const VARIANT& rows) {
        LONG upper = -1;
        SafeArrayGetUBound(rows.parray, 1, &upper);
        return upper + 1;
    }
    static std::string Element(const VARIANT& rows, LONG field, LONG row) {
        // The index array names the field first and then the row, matching dimensions 1 and 2 of
        // the array.
        const LONG indices[] = {field, row};
        ComVariant value;
        SafeArrayGetElement(rows.parray, indices, value.Receive());
        return Show(value);
    }
    ComVariant rows_;
};

TEST_F(ListQueriesTest, DevicesAndResourcesOfThisServerOnlyAsOneFieldByNRows) {
    for (const char* device : {"PLC1", "PLC2", "PLC3"}) AddDevice("Rudlow", device);
    AddDevice("Other", "Theirs");
    ASSERT_EQ(GetDeviceList(*app_, &rows_.get()), 0u);
    EXPECT_EQ(rows_.vt(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(Fields(rows_.get()), 1);
    EXPECT_EQ(Names(rows_.get()), (std::vector<std::string>{"PLC1", "PLC2", "PLC3"}));

    // A generic resource belongs to a server through its type: COM1 carries Rudlow and is listed,
    // COM2 carries Other and is not.
    for (const auto& [name, type] : {std::pair{"COM1", "Rudlow"}, std::pair{"COM2", "Other"}}) {
        app_->Database().GenericResource().Select(TRUE, name, type);
    }
    ASSERT_EQ(GetCommResourceList(*app_, &rows_.get()), 0u);
    EXPECT_EQ(Names(rows_.get()), std::vector<std::string>{"COM1"});
}

TEST_F(ListQueriesTest, ItemsComeWithSixFieldsInQueryOrder) {
    AddDevice("Rudlow", "PLC1");
    IVEXAItems& items = app_->Database().Items();
    items.Select(TRUE, "Rudlow", "PLC1", "Tank");
    items.SetAddress("40001");
    items.SetNativeDataType("VT_R4");
    ComVariant count;
    count.Receive()->vt = VT_I4;
    count.get().lVal = 4;
    items.SetCount(count.get());
    items.SetOnDataChange(TRUE);
    ComVariant rate;
    rate.Receive()->vt = VT_R8;
    rate.get().dblVal = 250.0;
    items.SetRate(rate.get());

    ASSERT_EQ(GetItemList(*app_, "PLC1", &rows_.get()), 0u);
    ASSERT_EQ(Fields(rows_.get()), 6);
    ASSERT_EQ(RowCount(rows_.get()), 1);
    std::vector<std::string> fields;
    for (LONG field = 0; field < 6; ++field) fields.push_back(Element(rows_.get(), field, 0));
    // Show prefixes each value with its type; TRUE comes back as -1, which is VARIANT_TRUE.
    EXPECT_EQ(fields, (std::vector<std::string>{"BSTR:Tank", "BSTR:40001", "BSTR:VT_R4", "I4:4", "BOOL:-1", "R8:250"}));
}

TEST_F(ListQueriesTest, ADeviceNameIsAlwaysAValueNeverPartOfTheStatement) {
    AddDevice("Rudlow", "O'Brien");
    AddDevice("Rudlow", "PLC1");
    AddItem("Rudlow", "O'Brien", "Valve");
    AddItem("Rudlow", "PLC1", "Tank");
    // Same device name under another server: the first case below expects Valve alone, so the
    // query must filter by server as well as device.
    AddItem("Other", "O'Brien", "NotOurs");

    struct Case {
        const char* device;
        std::vector<std::string> items;
    };
    // Pasted raw into a quoted literal, the second text would match rows of other devices and the
    // third would end the literal early. As values they name no device and give no rows, and the
    // last case shows that Tank is still there afterwards.
    const Case cases[] = {
        {"O'Brien", {"Valve"}},
        {"x' OR '1'='1", {}},
        {"PLC1'; DELETE FROM items; --", {}},
        {"PLC1", {"Tank"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(GetItemList(*app_, c.device, &rows_.get()), 0u) << c.device;
        EXPECT_EQ(Names(rows_.get()), c.items) << c.device;
    }
}

TEST_F(ListQueriesTest, ANullOutputIsAnsweredWithoutQueryingAndAFailureLeavesTheOutput) {
    EXPECT_EQ(GetItemList(*app_, "PLC1", nullptr), 0u);
    EXPECT_EQ(GetDeviceList(*app_, nullptr), 0u);

    ConfigLibraryIdentity broken = TestIdentity("Rudlow");
    // Replaces only this application object's device query; registration does not depend on it, so
    // the failure shows first in GetDeviceList.
    broken.strings.Set(string_id::kDeviceListQuery, "SELECT [device name] FROM [no such table] WHERE [server] = '%s'");
    CConfigLibApp app(broken, nullptr);
    ASSERT_EQ(RegisterServer(app, path_.c_str()), 0u);
    ComVariant kept;
    kept.Receive()->vt = VT_I4;
    // A recognisable value: 7 must survive the failed call.
    kept.get().lVal = 7;
    EXPECT_EQ(GetDeviceList(app, &kept.get()), 32800u);
    EXPECT_EQ(Show(kept), "I4:7");
}

}  // namespace
}  // namespace qy::cfg::testing
