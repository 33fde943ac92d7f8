#pragma once
// graphlon-host with the Graphlon bridge as a person runs it, against the simulation server "WZ Test": the
// server registered from its library, a configuration database made by moxl-create with a device and items
// over the simulator's memory cells, and each run's output lines.
#include "platform/win32/registry.h"
#include "tools/graphlon-host/tests/orlemont_fixture.h"

namespace qy::graphlonhost::test {

using Steps = std::vector<std::vector<std::string>>;

class BridgeHost : public OrlemontHost {
protected:
    static void SetUpTestSuite() {
        OrlemontHost::SetUpTestSuite();
        const std::vector<std::vector<std::string>> setup = {
            {"server", "add", "WZ Test", "--launch", QY_TEST_YARROCK},
            {"resource", "add", "WZ Test", "Thread 1"},
            {"device", "add", "WZ Test", "Sim", "--resource", "Thread 1"},
            {"item", "add", "WZ Test", "Sim", "Cell", "--address", "INT32:3", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Unsigned", "--address", "INT32:4", "--type", "VT_UI4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Real", "--address", "FLOAT32:1", "--type", "VT_R4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Text", "--address", "INT32:5", "--type", "VT_BSTR", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Zero", "--address", "INT32:6", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Bogus", "--address", "INT32:6", "--type", "VT_I4", "--access", "2"},
            {"item", "add", "WZ Test", "Sim", "Slope", "--address", "LINE:1:0", "--type", "VT_R8"},
        };
        ASSERT_EQ(Exec(QY_TEST_VEXA_HOST, {"register", QY_TEST_YARROCK}).exit, 0);
        for (const auto& args : setup) ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, args).exit, 0) << args[2];
        // Rows no tool writes: a count of 0 and a type name nobody knows.
        const std::string sql = "UPDATE items SET count = 0 WHERE \"item name\" = 'Zero';"
                                "UPDATE items SET \"native data type\" = 'VT_BOGUS' WHERE \"item name\" = 'Bogus';";
        ASSERT_EQ(Exec("sqlite3", {(work_ / "test.moxl").string(), sql}).exit, 0);
    }

    // graphlon-host with the bridge and the steps; the output lines of a run that must have gone through.
    static std::vector<std::string> Bridge(const Steps& steps) {
        std::vector<std::string> args{QY_TEST_BRANNOCK};
        for (const auto& step : steps) {
            if (args.size() > 1) args.push_back(";");
            args.insert(args.end(), step.begin(), step.end());
        }
        const Outcome run = Exec(QY_TEST_GRAPHLON_HOST, args);
        EXPECT_EQ(run.exit, 0) << run.err;
        return Lines(run.out);
    }

    // A copy of the registry for one test's own changes, in use until the test ends.
    static fs::path OwnRegistry(const std::string& name) {
        const fs::path copy = work_ / (name + ".reg");
        fs::copy_file(work_ / "registry.reg", copy, fs::copy_options::overwrite_existing);
        UseRegistryFile(copy.string());
        UseRegistry(copy);
        return copy;
    }
};

// The bridge's line for a failure: the answer and the error string's text.
inline std::string Failed(const std::string& step, int answer, const std::string& text) {
    return step + " -> " + std::to_string(answer) + "  error \"" + text + "\"";
}

}  // namespace qy::graphlonhost::test
