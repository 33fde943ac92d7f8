// Wenlowcfg's entry points on a configuration database and the dtl32.dll stand-in: the RSLinx drivers
// mirrored into the server's resource rows and handed out (none, three, more than 16, names filling their
// entries), RSLinx not running, a row that cannot be made, the notice of the resource entry points, and
// RegisterServer's row and objects.
#include <gtest/gtest.h>

#include <string>

#include "config/framework/config_api.h"
#include "config/framework/list_queries.h"
#include "config/framework/query_rows.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"
#include "config/vendor/wenlowcfg/ab_resource_dialog.h"
#include "config/vendor/wenlowcfg/tests/wenlow_fixture.h"
#include "platform/moxl/tests/moxl_fixture.h"

namespace qy::wenlowcfg {
namespace {

using cfg::testing::BoxTexts;
using testing::Strings;
using ui::ScriptedHost;

class WenlowLibraryTest : public testing::WenlowTest {
protected:
    // GetCommResourceList's result, and the names it handed out: "1 x n:" then the names.
    struct Listed {
        DWORD result;
        std::string names;
    };
    Listed List() {
        ComVariant rows;
        const DWORD result = cfg::GetCommResourceList(*app_, &rows.get());
        std::string names;
        if (rows.vt() == (VT_ARRAY | VT_VARIANT) && SafeArrayGetDim(rows.get().parray) == 2) {
            LONG fields = -1;
            SafeArrayGetUBound(rows.get().parray, 1, &fields);
            names = std::to_string(fields + 1) + " x " + std::to_string(cfg::RowCount(rows.get())) + ":";
            for (LONG row = 0; row < cfg::RowCount(rows.get()); ++row) names += " " + cfg::FieldText(rows.get(), 0, row);
        } else {
            names = "vt " + std::to_string(rows.vt());
        }
        return {result, names};
    }
    // "name|type" of every resource row.
    Strings Resources() const {
        return Rows("SELECT \"resource name\" || '|' || type FROM \"generic resources\" ORDER BY type, \"resource name\"");
    }
};

TEST_F(WenlowLibraryTest, ThreeDriversLeaveThreeRowsAndAOneByThreeArrayOnEveryCall) {
    SetDrivers({"AB_ETH-1", "AB_DF1-1", "AB_KT-1"});
    // A row of another server's type under a driver's name is not this server's.
    WriteResourceRowOf("AB_ETH-1", "Applicom");
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const Listed listed = List();
        EXPECT_EQ(listed.result, 0u);
        EXPECT_EQ(listed.names, "1 x 3: AB_ETH-1 AB_DF1-1 AB_KT-1");
        EXPECT_EQ(Resources(), (Strings{"AB_DF1-1|Allen-Bradley (RSLinx)", "AB_ETH-1|Allen-Bradley (RSLinx)",
                                        "AB_KT-1|Allen-Bradley (RSLinx)", "AB_ETH-1|Applicom"}));
    }
    EXPECT_EQ(BoxTexts(host_), Strings{});
    // RSLinx started and stopped for each list.
    EXPECT_EQ(control_.Calls(dtl_ordinal::kInit), 2u);
    EXPECT_EQ(control_.Calls(dtl_ordinal::kUninit), 2u);
    EXPECT_EQ(control_.Calls(dtl_ordinal::kDriverOpen), 0u);
}

TEST_F(WenlowLibraryTest, TheDriverTableIsReadNoFurtherThanItHolds) {
    Strings twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back("AB_" + std::to_string(i));
    const std::string full(35, 'N');  // fills the entry, with a '#' after it and no zero
    struct Case {
        const char* what;
        Strings drivers;
        int reported;
        bool unterminated;
        std::string names;
        std::size_t rows;
    } cases[] = {
        {"none", {}, -1, false, "1 x 0:", 0},
        {"twenty", twenty, -1, false, "1 x 16: AB_0 AB_1 AB_2 AB_3 AB_4 AB_5 AB_6 AB_7 AB_8 AB_9 AB_10 AB_11 AB_12 AB_13 AB_14 AB_15", 16},
        // The entries past the library's own are zero: no driver.
        {"a count of 2000000000", {"AB_A", "AB_B"}, 2000000000, false, "1 x 2: AB_A AB_B", 2},
        {"unterminated", {full, "AB_B"}, -1, true, "1 x 2: " + full + "# AB_B" + std::string(32, '#'), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDrivers(c.drivers);
        control_.DriverListFault(c.reported, c.unterminated ? 1 : 0);
        const Listed listed = List();
        EXPECT_EQ(listed.result, 0u);
        EXPECT_EQ(listed.names, c.names);
        EXPECT_EQ(Rows("SELECT \"resource name\" FROM \"generic resources\"").size(), c.rows);
        control_.DriverListFault(-1, 0);
        for (const std::string& name : Rows("SELECT \"resource name\" FROM \"generic resources\"")) {
            Db().GenericResource().Delete(name, kServerName);
        }
    }
}

TEST_F(WenlowLibraryTest, WithRSLinxNotRunningEveryCallShowsTheInitBox) {
    control_.SetStatusText(24, "DTL_E_FAIL, RSLinx is not running");
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        ScriptedHost host;
        ASSERT_EQ(control_.InjectStatus(dtl_ordinal::kInit, 1, 24), 0);
        const Listed listed = List();
        EXPECT_EQ(listed.result, 32800u);
        EXPECT_EQ(listed.names, "vt 0");
        const Strings boxes = BoxTexts(host);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], "DTL_INIT() Failed! \"DTL_E_FAIL, RSLinx is not running\"");
    }
    EXPECT_EQ(Resources(), Strings{});
    // An initialisation that failed is not undone.
    EXPECT_EQ(control_.Calls(dtl_ordinal::kUninit), 0u);
}

TEST_F(WenlowLibraryTest, TheErrorBoxReadsTheLibrarysTextNoFurtherThanItsBuffer) {
    control_.TextsUnterminated(1);
    // The list's second reading (GetCommResourceList's own) fails.
    ASSERT_EQ(control_.InjectStatus(dtl_ordinal::kDriverList, 2, 24), 0);
    const Listed listed = List();
    EXPECT_EQ(listed.result, 32800u);
    const Strings boxes = BoxTexts(host_);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string head = "DTL_DRIVER_LIST() Failed! \"";
    ASSERT_EQ(boxes[0].size(), head.size() + 256 + 1) << boxes[0];
    EXPECT_EQ(boxes[0].substr(0, head.size()), head);
    EXPECT_EQ(boxes[0].back(), '"');
}

TEST_F(WenlowLibraryTest, ARowThatCannotBeMadeLosesNoneAndAnswers32800) {
    SetDrivers({"AB_ETH-1"});
    ASSERT_EQ(List().result, 0u);
    // The database refuses the row of the second new driver: the first new one is not kept either, and the
    // row there was stays.
    moxl::testing::FileProbe(path_).Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON \"generic resources\" WHEN NEW.\"resource name\" = 'AB_BAD' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    SetDrivers({"AB_NEW-1", "AB_BAD"});
    const Listed listed = List();
    EXPECT_EQ(listed.result, 32800u);
    EXPECT_EQ(Resources(), (Strings{"AB_ETH-1|Allen-Bradley (RSLinx)"}));
}

TEST_F(WenlowLibraryTest, TheResourceEntryPointsShowTheNoticeAndAnswer5) {
    char name[kConfigNameBufferSize] = "AB_ETH-1";
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        host_.SetScript([ok](ScriptedHost& host) {
            EXPECT_EQ(host.Current().Caption(), "RSLinx Resource");
            EXPECT_EQ(host.Text(resource_control::kNotice), kResourceNotice);
            EXPECT_TRUE(host.ToolTipsActive());
            ok ? host.ClickOk() : host.PressEscape();
        });
        EXPECT_EQ(cfg::RegisterCommResource(*app_, name), 5u) << host_.Failure();
        EXPECT_EQ(cfg::EditCommResource(*app_, name), 5u) << host_.Failure();
    }
    EXPECT_STREQ(name, "AB_ETH-1");
    EXPECT_EQ(Resources(), Strings{});
    Db().DisconnectConfigDatabase();
    EXPECT_EQ(cfg::RegisterCommResource(*app_, name), 1u);
    EXPECT_EQ(cfg::GetCommResourceList(*app_, nullptr), 1u);
}

TEST_F(WenlowLibraryTest, RegisterServerAfterUninitializeBindsTheObjectsAgainAndWritesNoFlag) {
    Db().DisconnectConfigDatabase();
    // Another tool's flag on the row stays.
    ASSERT_EQ(cfg::RegisterServer(*app_, path_.c_str()), 0u);
    Db().Servers().Select(FALSE, kServerName);
    Db().Servers().SetServerFlag(TRUE);
    ASSERT_EQ(cfg::Uninitialize(*app_), 0u);
    EXPECT_FALSE(Db().Manager().IsBound());
    ASSERT_EQ(cfg::RegisterServer(*app_, path_.c_str()), 0u);
    EXPECT_TRUE(Db().Manager().IsBound());
    EXPECT_TRUE(Db().Servers().IsBound());
    EXPECT_TRUE(Db().Devices().IsBound());
    EXPECT_TRUE(Db().Items().IsBound());
    EXPECT_TRUE(Db().GenericResource().IsBound());
    EXPECT_EQ(Rows("SELECT \"server name\" || '|' || category || '|' || \"server flag\" FROM servers"),
              (Strings{"Allen-Bradley (RSLinx)|VEXA|-1"}));
    SetDrivers({"AB_ETH-1"});
    EXPECT_EQ(List().names, "1 x 1: AB_ETH-1");
}

}  // namespace
}  // namespace qy::wenlowcfg
