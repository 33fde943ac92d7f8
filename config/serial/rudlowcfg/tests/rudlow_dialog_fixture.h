/*
 * Ties the shared database fixture to one server name and one dialog library, so tests name only
 * their resource and its settings.
 */
#pragma once
// The Modbus configuration dialogs' tests: the dialogs' database fixture with the library's identity.
#include <string>

#include "config/framework/dialog/tests/dialog_checks.h"
#include "config/framework/dialog/tests/dialog_database_test.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"

namespace qy::cfg::rudlow::testing {

using cfg::testing::Strings;

class RudlowDialogTest : public cfg::testing::DialogDatabaseTest {
protected:
    // The base must be named in full, because this function hides the base's version that takes a
    // server name.
    Strings ResourceRows() { return DialogDatabaseTest::ResourceRows(kServerName); }
    void AddResource(const std::string& name, const ComVariant& settings) {
        DialogDatabaseTest::AddResource(name, kServerName, settings);
    }
    void AddResource(const std::string& name, const std::string& settings) {
        AddResource(name, moxl::testing::Text(settings));
    }

    const DialogLibrary& library_ = RudlowDialogLibrary();
};

}  // namespace qy::cfg::rudlow::testing
