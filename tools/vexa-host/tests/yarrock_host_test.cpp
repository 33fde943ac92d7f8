// The command-line host against the simulation server, as a person runs them: a registry file and a
// configuration database in a folder of their own, the server registered and configured as the demo does,
// then list, read, write and advise through the host program, with its output and exit codes.
#include "tools/vexa-host/tests/host_program.h"

namespace qy::host::test {
namespace {

TEST_F(HostProgram, ListsTheConfiguredDeviceAndItems) {
    const Outcome run = Server({"list"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("device Simulator"), std::string::npos) << run.out;
    for (const char* line : {"  Wave  SINE:2:4000  VT_R8", "  Ramp  LINE:0.01:0  VT_R8", "  Noise  RANDOM:0:100  VT_R8",
                             "  Setpoint  FLOAT32:1  VT_R4", "  Counter  INT32:7  VT_I4"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

TEST_F(HostProgram, ReadsConfiguredTagsAndItemStrings) {
    const Outcome tag = Server({"read", "Simulator", "Wave"});
    ASSERT_EQ(tag.exit, 0) << tag.err;
    EXPECT_NE(tag.out.find("  Simulator  Wave  "), std::string::npos) << tag.out;
    EXPECT_NE(tag.out.find("status 0 (VEXA operation was successful.)"), std::string::npos) << tag.out;
    // Not configured: validated and made with CreateIOPoint; a single read sees LINE at t = 0.
    const Outcome made = Server({"read", "Simulator", "line:0:5"});
    ASSERT_EQ(made.exit, 0) << made.err;
    EXPECT_NE(made.out.find("  Simulator  line:0:5  5  status 0"), std::string::npos) << made.out;
}

TEST_F(HostProgram, WritesACellAndReadsItBackInOneSession) {
    const Outcome run = Server({"write", "Simulator", "Setpoint", "21.5", ";",          //
                                "write", "Simulator", "Counter", "-42", ";",            //
                                "read", "Simulator", "Setpoint", ";",                   //
                                "read", "Simulator", "INT32:263"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_NE(lines[0].find("wrote 21.5 to Simulator  Setpoint  status 0"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("  Simulator  Setpoint  21.5  status 0"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("  Simulator  INT32:263  -42  status 0"), std::string::npos) << lines[3];  // cell 7
    // The memories live as long as the server: a new session starts from 0.
    const Outcome fresh = Server({"read", "Simulator", "Counter"});
    EXPECT_NE(fresh.out.find("  Simulator  Counter  0  status 0"), std::string::npos) << fresh.out;
}

TEST_F(HostProgram, AdvisesAFixedNumberOfChangingUpdates) {
    const Outcome run = Server({"advise", "Simulator", "Ramp", "Counter", "--rate", "20", "--updates", "3"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::vector<double> ramp;
    int counter = 0;
    for (const std::string& line : Lines(run.out)) {
        EXPECT_NE(line.find("status 0 (VEXA operation was successful.)"), std::string::npos) << line;
        std::istringstream fields(line);
        std::string date, time, device, item;
        double value = 0;
        fields >> date >> time >> device >> item >> value;
        if (item == "Ramp") {
            ramp.push_back(value);
        } else if (item == "Counter") {
            ++counter;
        }
    }
    ASSERT_EQ(ramp.size(), 3u) << run.out;
    EXPECT_EQ(counter, 3) << run.out;
    EXPECT_LT(ramp[0], ramp[1]);  // a line of slope 0.01 per ms, read every 20 ms
    EXPECT_LT(ramp[1], ramp[2]);
}

TEST_F(HostProgram, ExitCodesSayWhatWentWrong) {
    const struct {
        const char* name;
        std::vector<std::string> args;  // after the program name
        int exit;
        const char* err;  // part of what it prints on stderr
    } cases[] = {
        {"no arguments", {}, 1, "usage"},
        {"unknown command", {"WZ Test", "poke"}, 1, "unknown command"},
        {"read without item", {"WZ Test", "read", "Simulator"}, 1, "wrong number"},
        {"rate without number", {"WZ Test", "advise", "Simulator", "Ramp", "--rate"}, 1, "--rate needs a number"},
        {"not a value of the type", {"WZ Test", "write", "Simulator", "Counter", "4.5"}, 1,
         "not a value of type VT_I4"},
        {"unregistered server", {"No Such Server", "list"}, 2, "is registered"},
        {"unknown device", {"WZ Test", "read", "Nowhere", "LINE:1:0"}, 2,
         "\"WZ Test\" has no device \"Nowhere\" (its devices: Simulator)"},
        {"item refused at creation", {"WZ Test", "read", "Simulator", "SINE:2"}, 2,
         "CreateIOPoint Simulator SINE:2 failed: status 32819 (The I/O point definition string is not valid.)"},
        {"unknown function", {"WZ Test", "read", "Simulator", "COSINE:1:2"}, 2, "ValidateIOPoint"},
        {"write to a generator", {"WZ Test", "write", "Simulator", "Wave", "1"}, 2,
         "Write failed: status 32820 (The I/O point is read only.)"},
    };
    for (const auto& c : cases) {
        const Outcome run = Exec(QY_TEST_HOST, c.args);
        EXPECT_EQ(run.exit, c.exit) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << "\n" << run.err;
    }
}

}  // namespace
}  // namespace qy::host::test
