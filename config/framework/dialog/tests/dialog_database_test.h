#pragma once
// The fixture of the configuration dialogs' tests: a real configuration database (MoxlTest), the
// library-wide wrappers a library's dialogs share (manager, resources, devices, items), the scripted host
// that runs the dialogs, and a look at the rows behind the objects' back.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "platform/ui/scripted_host.h"

namespace qy::cfg::testing {

using Strings = std::vector<std::string>;

class DialogDatabaseTest : public moxl::testing::MoxlTest {
protected:
    void SetUp() override {
        MoxlTest::SetUp();
        manager_->AttachDispatch(MoxlTest::manager_.Dispatch());
        MoxlTest::manager_.Dispatch()->AddRef();
        ASSERT_TRUE(AttachDispatchByProgID(moxl::kGenericResourceProgId, resources_));
        ASSERT_TRUE(AttachDispatchByProgID(moxl::kDevicesProgId, devices_));
        ASSERT_TRUE(AttachDispatchByProgID(moxl::kItemsProgId, items_));
    }
    void TearDown() override {
        items_.ReleaseDispatch();
        devices_.ReleaseDispatch();
        resources_.ReleaseDispatch();
        manager_->ReleaseDispatch();
        MoxlTest::TearDown();
    }

    // The rows of a query on the file, one text each.
    Strings Query(const std::string& sql) {
        moxl::testing::FileProbe probe(path_);
        return probe.Column(sql);
    }
    // "name=settings" of every resource row of the type, in name order.
    Strings ResourceRows(const std::string& type) {
        return Query("SELECT \"resource name\" || '=' || coalesce(\"settings\", '') FROM \"generic resources\" "
                     "WHERE \"type\" = '" + type + "' ORDER BY \"resource name\"");
    }
    void AddResource(const std::string& name, const std::string& type, const ComVariant& settings) {
        resources_.Select(TRUE, name, type);
        resources_.SetSettings(settings.get());
    }

    std::unique_ptr<IManager> manager_ = std::make_unique<IManager>();
    IGenericResource resources_;
    IVEXADevices devices_;
    IVEXAItems items_;
    ui::ScriptedHost host_;
};

}  // namespace qy::cfg::testing
