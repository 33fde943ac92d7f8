#pragma once
// What a person does with qy-config to give a server a line, a device and an item: the server's
// configuration library registered, then its three dialogs run by the real qy-config program, each filled in
// from the command line (--set CONTROL=value, then --ok), on the registry file and configuration database of
// a server's test host. For the end-to-end tests: the device server then loads that database.
//
// HostTest is a server's SerialHostTest fixture (with its simulator); the test calls Configure first, which
// makes the active database the child processes open. QY_QY_CONFIG names qy-config and QY_CONFIG_LIBRARY
// the library under test (see qy_serialcfg_qy_config_runs in config/serial/CMakeLists.txt).
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/serverhost/host_program_test.h"

namespace qy::cfg::testing {

// A dialog's values: the control's number and the text it is given (a list's entry for a list).
using ControlValues = std::vector<std::pair<int, std::string>>;

struct QyConfigValues {
    ControlValues resource;
    ControlValues device;
    std::string deviceName;  // the device the item dialog opens for
    ControlValues item;
};

template <class HostTest>
class ConfiguredByQyConfig : public qy::test::HostProgramTest<HostTest> {
protected:
    // qy-config with args; the run's output, errors and exit code.
    qy::test::ProgramResult QyConfig(const std::vector<std::string>& args) { return this->Run(QY_QY_CONFIG, args); }

    // Registers the library, then adds the resource, the device and the item through its dialogs; each
    // run must succeed and print the record it wrote.
    void AddWithQyConfig(const QyConfigValues& values) {
        const qy::test::ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
        ASSERT_EQ(registered.exitCode, 0) << registered.output;
        ASSERT_NO_FATAL_FAILURE(RunDialog({"register-resource"}, values.resource));
        ASSERT_NO_FATAL_FAILURE(RunDialog({"register-device"}, values.device));
        ASSERT_NO_FATAL_FAILURE(RunDialog({"register-item", values.deviceName}, values.item));
    }

    // The library registered, then its "procedures": the mask GetSupportedProcedures answers, as printed.
    qy::test::ProgramResult Procedures() {
        const qy::test::ProgramResult registered = QyConfig({"register", QY_CONFIG_LIBRARY});
        EXPECT_EQ(registered.exitCode, 0) << registered.output;
        return QyConfig({this->server_.name, "procedures"});
    }

private:
    void RunDialog(std::vector<std::string> args, const ControlValues& values) {
        const std::string command = args.front();
        args.insert(args.begin(), this->server_.name);
        for (const auto& [control, text] : values) {
            args.push_back("--set");
            args.push_back(std::to_string(control) + "=" + text);
        }
        args.push_back("--ok");
        const qy::test::ProgramResult run = QyConfig(args);
        ASSERT_EQ(run.exitCode, 0) << command << ": " << run.output;
        EXPECT_FALSE(run.output.empty()) << command << " printed no record";
    }
};

}  // namespace qy::cfg::testing
