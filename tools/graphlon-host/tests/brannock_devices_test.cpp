// The Graphlon bridge through graphlon-host against real device servers and their peers: the Modbus
// server (Rudlow) on a libmodbus RTU slave behind the serial kit's relay, and the GE Ethernet server on its
// controller simulator. Writes are checked in the slave's registers and the simulator's memory; the relay
// takes the Modbus device offline while graphlon-host waits at a pause.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "servers/ge-ethernet/tests/ge_simulator.h"
#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"
#include "tools/graphlon-host/tests/brannock_fixture.h"

namespace qy::graphlonhost::test {
namespace {

using serialkit::Direction;

// Runs graphlon-host against simulated devices and compares its printed lines with what the
// devices hold. CommandLine joins the steps into arguments; Child starts the process and cuts its
// output at the pauses. Between UntilPause and Resume the process stands still, which is when a
// test reads registers or changes the relay's rules. The GE test has nothing to change midway and
// runs through the fixture's Bridge. The server configuration is set up once and shared by the
// suite, so the tests use resource and device names of their own.
constexpr int kUnit = 1;
// Seconds from 1904-01-01 to 1970-01-01: host time of the Unix epoch.
constexpr double kHostEpoch = 2082844800.0;

// graphlon-host as a child whose "pause" steps the test ends by a line on its input.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        // Both pipes must exist before the fork so that the two processes share them. Only
        // standard input and output are redirected; error output still goes where the test's own
        // does.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv;
            // The pointers refer to the strings in args, which stay valid in the child's copy of
            // memory until execv replaces it. execv does not search PATH, so the first argument
            // must be a path.
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has closed its copies of the child's ends by now; with its own copy of the
        // output's write end still open, UntilPause would never see the end of the output.
        input_ = in[1];
        output_ = ::fdopen(out[0], "r");
    }
    ~Child() {
        // Covers a test that stops early at a failed assertion: closing the input first gives a
        // child still waiting at a pause an end of input, so the waitpid below need not wait for a
        // line nobody sends. After Finish both members are -1 and these steps are skipped.
        if (input_ >= 0) ::close(input_);
        if (output_ != nullptr) std::fclose(output_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // The lines up to the next "paused" (not included), or to the end of the output.
    std::vector<std::string> UntilPause() {
        // A pause and the end of the output look the same to the caller, so the tests check the
        // number of lines before they index them.
        std::vector<std::string> lines;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, output_) != nullptr) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (line == "paused") break;
            lines.push_back(line);
        }
        return lines;
    }
    // One newline ends one pause; the next UntilPause then returns the lines printed after it.
    void Resume() { static_cast<void>(::write(input_, "\n", 1)); }
    // Returns the exit code, or -1 if a signal ended the child; 127 means execv failed. Read the
    // output to its end first, as a child blocked on a full pipe would never exit.
    int Finish() {
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
};

std::vector<std::string> CommandLine(const Steps& steps, const std::string& library = QY_TEST_BRANNOCK) {
    std::vector<std::string> args{QY_TEST_GRAPHLON_HOST, library};
    for (const auto& step : steps) {
        // The program and the library are already in args, so a size above 2 means a step came
        // before and needs the separator. Two steps {"a", "1"} and {"pause"} become: a 1 ; pause.
        if (args.size() > 2) args.push_back(";");
        args.insert(args.end(), step.begin(), step.end());
    }
    return args;
}

// With a start position of 0, rfind can match only at the beginning and does not search the rest
// of the line.
bool Begins(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

class BridgeDevices : public BridgeHost {
protected:
    static void SetUpTestSuite() {
        // This function hides the fixture's own of the same name, so the base set-up has to be
        // called by hand, before the commands that build on it.
        BridgeHost::SetUpTestSuite();
        ASSERT_EQ(Exec(QY_TEST_VEXA_HOST, {"register", QY_TEST_RUDLOW}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_VEXA_HOST, {"register", QY_TEST_DURNHOLT}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {"server", "add", "Rudlow"}).exit, 0);
    }

    static void Moxl(const std::vector<std::string>& args) {
        // A failed assertion in here marks the test as failed but returns only from this helper.
        const Outcome run = Exec(QY_TEST_MOXL_CREATE, args);
        ASSERT_EQ(run.exit, 0) << run.err;
    }
};

std::uint16_t Register(serialkit::ModbusRtuSlave& slave, int index) {
    std::uint16_t value = 0;
    // Reads inside Edit, where the slave hands out its register map, and copies the value out, so
    // no reference to the map is kept.
    slave.Edit([&](modbus_mapping_t& map) { value = map.tab_registers[index]; });
    return value;
}

TEST_F(BridgeDevices, ModbusWritesReachTheSlaveAndAnOfflineDeviceRecovers) {
    serialkit::PtyRelay relay;
    // The slave takes one end of the relay and the server's port the other, so the relay can drop
    // traffic between them. The unit number must equal the device's address below.
    serialkit::ModbusRtuSlave slave(relay.PeerPath(), kUnit, {.coils = 16, .holdingRegisters = 16});
    Moxl({"resource", "add", "Rudlow", "COM1", "--settings",
          "Port=" + relay.OursPath() + ";BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=300"});
    Moxl({"device", "add", "Rudlow", "PLC", "--resource", "COM1", "--address", std::to_string(kUnit), "--settings",
          "Reg Width=2;Retry Count=1;Timeout=300;Max Coils=1000;Max Discretes=1000;Max HRegs=100;Max IRegs=100"});
    Moxl({"item", "add", "Rudlow", "PLC", "Level", "--address", "4:1", "--type", "VT_I2", "--access", "2"});
    // The number after "4:" is also the index in the slave's map: Level is register 1, and Block
    // with its four elements covers 4 to 7.
    Moxl({"item", "add", "Rudlow", "PLC", "Block", "--address", "4:4", "--type", "VT_I2", "--count", "4", "--access", "2"});
    Child host(CommandLine({{"wzgn_initialize", "Rudlow", "s"},
                            {"wzgn_create_tag", "s", "PLC", "Level", "t"},
                            {"wzgn_create_tag", "s", "PLC", "Block", "b"},
                            {"wzgn_write", "s", "t", "w", "1", "-1.9"},
                            {"wait", "1", "1"},
                            {"wzgn_service_write_callback", "s", "w"},
                            {"pause"},
                            {"wzgn_write", "s", "b", "w", "2", "7.5,-8.5,300"},
                            {"fired", "2"},
                            {"wzgn_write", "s", "b", "w", "3", "7.5,-8.5,300,70000.9"},
                            {"wait", "3", "1"},
                            {"wzgn_service_write_callback", "s", "w"},
                            {"pause"},
                            {"wzgn_read", "s", "t", "r", "4"},
                            {"wait", "4", "1"},
                            {"wzgn_service_read_callback", "s", "r"},
                            {"wzgn_read", "s", "t", "r", "5"},
                            {"wait", "5", "1"},
                            {"wzgn_service_read_callback", "s", "r"},
                            {"pause"},
                            {"wzgn_read", "s", "t", "r", "6"},
                            {"wait", "6", "1"},
                            {"wzgn_service_read_callback", "s", "r"},
                            {"wzgn_terminate", "s"}}));
    auto lines = host.UntilPause();
    // One line per step before the pause, so lines[5] belongs to the sixth step, the write
    // callback.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "wzgn_initialize -> 0  id 1");
    EXPECT_TRUE(Begins(lines[5], "wzgn_service_write_callback -> 0  time ")) << lines[5];
    EXPECT_EQ(Register(slave, 1), 0xFFFF) << "-1.9 truncated toward zero is -1";
    // Taken while the host is paused, so requests sent up to here are counted and the next step's
    // are not.
    const std::size_t served = slave.Served();

    host.Resume();
    lines = host.UntilPause();
    ASSERT_EQ(lines.size(), 5u);
    // Three values for an item of four elements are refused at the call itself. Event 2 therefore
    // never fires, and "fired 2 0" confirms it.
    EXPECT_TRUE(Begins(lines[0], "wzgn_write -> 32800  error ")) << lines[0];
    EXPECT_EQ(lines[1], "fired 2 0");
    EXPECT_TRUE(Begins(lines[4], "wzgn_service_write_callback -> 0  time ")) << lines[4];
    EXPECT_EQ(slave.Served(), served + 1) << "the write of 3 values to 4 registers was never sent";
    // 300 and 70000.9 keep their low 16 bits: 300 and 70000 - 65536 = 4464.
    EXPECT_EQ(Register(slave, 4), 7);
    // -8.5 loses its fraction and becomes -8, which is 0xFFF8 in 16 bits.
    EXPECT_EQ(Register(slave, 5), 0xFFF8);
    EXPECT_EQ(Register(slave, 6), 300);
    EXPECT_EQ(Register(slave, 7), 4464);

    // Only replies towards the server are dropped; requests still reach the slave, so the device
    // appears offline while the slave keeps running.
    relay.SetRules({{.direction = Direction::ToOurs, .fault = serialkit::Fault::Drop}});
    host.Resume();
    lines = host.UntilPause();
    ASSERT_EQ(lines.size(), 6u);
    // Two reads were made and only the second is checked: a first failure may still carry its own
    // status, while the next one reports the device offline.
    EXPECT_TRUE(Begins(lines[5], "wzgn_service_read_callback -> 32827  error \"")) << lines[5];
    EXPECT_EQ(lines[5].find("error \"\""), std::string::npos) << "the server's text: " << lines[5];

    relay.SetRules({});
    // Register 1 still held 0xFFFF from the first write, so reading 1234 proves that the value was
    // fetched anew after the recovery. It has to be set before Resume lets the read go out.
    slave.Edit([](modbus_mapping_t& map) { map.tab_registers[1] = 1234; });
    host.Resume();
    lines = host.UntilPause();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Begins(lines[2], "wzgn_service_read_callback -> 0  values [1234]  time ")) << lines[2];
    EXPECT_EQ(lines[3], "wzgn_terminate -> 0");
    EXPECT_EQ(host.Finish(), 0);
}

TEST_F(BridgeDevices, AGeRegisterIsReadWithItsTimeInHostSecondsAndWrittenIntoTheControllersMemory) {
    ge_test::SimulatorOptions options;
    options.address = "127.34.9.1";
    ge_test::GeSimulator simulator(options);
    // The simulator counts words from 0 and the item addresses from 1: word 99 is %R:100, and
    // %R:101 is checked below as word 100.
    simulator.SetWord(ge_test::Segment::R, 99, 564);
    Moxl({"server", "add", "GE Fanuc Ethernet"});
    Moxl({"resource", "add", "GE Fanuc Ethernet", "ETH1"});
    // The names ETH1 and GE return as section names in the GEF_CFG.INI written below, so a change
    // of one needs the other.
    Moxl({"device", "add", "GE Fanuc Ethernet", "GE", "--resource", "ETH1", "--protocol", "Series 90-30"});
    Moxl({"item", "add", "GE Fanuc Ethernet", "GE", "Level", "--address", "%R:100", "--type", "VT_I2", "--access", "2"});
    Moxl({"item", "add", "GE Fanuc Ethernet", "GE", "Next", "--address", "%R:101", "--type", "VT_I2", "--access", "2"});
    { std::ofstream(work_ / "GEF_CFG.INI") << "[ETH1]\nTYPE=TCPIP_ETH\n\n[GE]\nIP_ADDR=127.34.9.1\n"; }
    // Taken before the bridge starts, with its counterpart after it ends, so the read's time must
    // lie between them. kHostEpoch moves the Unix time to the host's: 24107 days of 86400 seconds.
    const double before = static_cast<double>(std::time(nullptr)) + kHostEpoch;
    const auto lines = Bridge({{"wzgn_initialize", "GE Fanuc Ethernet", "s"},
                               {"wzgn_create_tag", "s", "GE", "Level", "t"},
                               {"wzgn_create_tag", "s", "GE", "Next", "n"},
                               {"wzgn_read", "s", "t", "r", "1"},
                               {"wait", "1", "1"},
                               {"wzgn_service_read_callback", "s", "r"},
                               {"wzgn_write", "s", "n", "w", "2", "-1.9"},
                               {"wait", "2", "1"},
                               {"wzgn_service_write_callback", "s", "w"},
                               {"wzgn_terminate", "s"}});
    const double after = static_cast<double>(std::time(nullptr)) + kHostEpoch;
    ASSERT_EQ(lines.size(), 10u);
    const std::string prefix = "wzgn_service_read_callback -> 0  values [564]  time ";
    ASSERT_TRUE(Begins(lines[5], prefix)) << lines[5];
    const double time = std::stod(lines[5].substr(prefix.size()));
    // time() gives whole seconds, so one second of slack on either side keeps rounding from
    // failing the test.
    EXPECT_GE(time, before - 1);
    EXPECT_LE(time, after + 1);
    EXPECT_TRUE(Begins(lines[8], "wzgn_service_write_callback -> 0  time ")) << lines[8];
    EXPECT_EQ(simulator.Word(ge_test::Segment::R, 100), 0xFFFF);
    EXPECT_EQ(lines[9], "wzgn_terminate -> 0");
}

// The Pontrel proxy in graphlon-host, on either host path, serving Rudlow from its row on the slave behind
// the relay: writes converted by the tag's type in the slave's registers, the device losing its replies
// noticed offline once and back online once (Pontrel only).
TEST_F(BridgeDevices, TheProxyWritesToTheModbusSlaveAndFollowsItsDeviceOfflineAndBackOnEitherHostPath) {
    // Added without settings because the port path is not known yet: each pass of the loop creates
    // its own relay and sets the path with "resource change".
    Moxl({"resource", "add", "Rudlow", "COM2"});
    Moxl({"device", "add", "Rudlow", "Proxied", "--resource", "COM2", "--address", std::to_string(kUnit), "--settings",
          "Reg Width=2;Retry Count=1;Timeout=300;Max Coils=1000;Max Discretes=1000;Max HRegs=100;Max IRegs=100"});
    Moxl({"item", "add", "Rudlow", "Proxied", "P1", "--address", "4:1", "--type", "VT_I2", "--access", "2"});
    // A VT_I4 takes two registers, so P2 covers 2 and 3.
    Moxl({"item", "add", "Rudlow", "Proxied", "P2", "--address", "4:2", "--type", "VT_I4", "--access", "2"});
    for (const bool pontrel : {false, true}) {
        SCOPED_TRACE(pontrel ? "Pontrel" : "Graphlon");
        serialkit::PtyRelay relay;
        serialkit::ModbusRtuSlave slave(relay.PeerPath(), kUnit, {.coils = 16, .holdingRegisters = 16});
        Moxl({"resource", "change", "Rudlow", "COM2", "--settings",
              "Port=" + relay.OursPath() + ";BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=300"});
        // Each write's result is awaited before the next: values and failures, counted together.
        const auto wait = [&](int count) {
            // The counts are running totals, so later waits ask for 3, 4, 5 and 6. On the Graphlon
            // path, 21 is the value occurrence given to ProxyInitServer; on the other, the records
            // are counted.
            return pontrel ? std::vector<std::string>{"pnrt-wait", std::to_string(count)}
                           : std::vector<std::string>{"wait", "21", std::to_string(count)};
        };
        const auto write = [](const std::string& value) {
            return std::vector<std::string>{"WriteToDevice", "1", "10", value, "0", ""};
        };
        // The host is chosen before ProxyInitServer, so the proxy meets the right one from its
        // start. Tag id 99 was never declared and yields no result, which is why three values are
        // written but only two awaited.
        Steps steps = {{"pnrt-host", pontrel ? "pontrel" : "graphlon"},
                       {"ProxyInitServer", "Rudlow", "1", "Proxied/P1/0/1/10,Proxied/P2/0/1/11", "21", "22"},
                       {"WriteToDevice", "1", "10,99,11", "70000,5,-1.9", "0,0,0", ""},
                       wait(2),
                       {"pause"},
                       write("1"), wait(3), write("2"), wait(4), write("3"), wait(5),
                       {"pause"},
                       write("4"), wait(6),
                       {"ShutdownServer", "1", "0"}};
        if (pontrel) {
            steps.insert(steps.end(), {{"pnrt-records"}, {"pnrt-messages"}});
        } else {
            // The results are fetched after ShutdownServer, so the proxy has to keep what it
            // collected beyond the shutdown. "fired" shows how often the error occurrence 22 was
            // raised.
            steps.insert(steps.end(), {{"TransferToGN"}, {"SrvErrToGN"}, {"fired", "22"}});
        }
        Child host(CommandLine(steps, QY_TEST_GELWICK));
        const auto noTimeOut = [](const std::vector<std::string>& lines) {
            for (const auto& line : lines) EXPECT_EQ(line.find("timed out"), std::string::npos) << line;
        };

        auto lines = host.UntilPause();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], "ProxyInitServer -> 1");
        EXPECT_EQ(lines[2], "WriteToDevice -> 1");
        noTimeOut(lines);
        EXPECT_EQ(Register(slave, 1), 4464) << "70000 keeps its low 16 bits";
        EXPECT_EQ(Register(slave, 2), 0xFFFF) << "-1.9 truncated toward zero is -1";
        // The 32-bit -1 fills registers 2 and 3 with 0xFFFF; register 4 staying 0 shows that
        // nothing was written past them.
        EXPECT_EQ(Register(slave, 3), 0xFFFF);
        EXPECT_EQ(Register(slave, 4), 0);

        relay.SetRules({{.direction = Direction::ToOurs, .fault = serialkit::Fault::Drop}});
        host.Resume();
        lines = host.UntilPause();
        ASSERT_EQ(lines.size(), 6u);
        noTimeOut(lines);

        relay.SetRules({});
        host.Resume();
        // No pause is left, so this reads to the end of the output, which Finish relies on.
        lines = host.UntilPause();
        EXPECT_EQ(host.Finish(), 0);
        noTimeOut(lines);
        // Checked only after the recovery: the writes of 1 to 3 lost their replies, not
        // necessarily their effect, so the register says nothing certain in between.
        EXPECT_EQ(Register(slave, 1), 4);
        // Values in write order; the first failure keeps its own status (32828), the next report the device
        // offline (32827).
        const std::vector<std::string> results = {
            "tag 10  kind 0  value 4464  status 0x00000000", "tag 11  kind 0  value -1  status 0x00000000",
            "tag 10  kind 0  value 1  status 0xFF97803C",    "tag 10  kind 0  value 2  status 0xFF9A803B",
            "tag 10  kind 0  value 3  status 0xFF9A803B",    "tag 10  kind 0  value 4  status 0x00000000"};
        if (pontrel) {
            // Three lines for the write, its wait and the shutdown, then six records and two
            // messages: 11 in all, with the records from index 3 and the messages at 9 and 10.
            ASSERT_EQ(lines.size(), 3u + results.size() + 2u);
            for (std::size_t i = 0; i < results.size(); ++i) {
                EXPECT_NE(lines[3 + i].find(results[i] + "  flag 0x00008000"), std::string::npos) << lines[3 + i];
            }
            EXPECT_TRUE(Begins(lines[9], "message 0: \"Device 'Proxied' offline! : Rudlow\"  flag 0x00000000  time "))
                << lines[9];
            EXPECT_TRUE(Begins(lines[10], "message 1: \"Device 'Proxied' back online! : Rudlow\"  flag 0x00000000  time "))
                << lines[10];
        } else {
            ASSERT_EQ(lines.size(), 6u);
            // The same six results as arrays: position i in ids, values and statuses belongs to
            // one write. The low halves of the failed statuses, 0x803C and 0x803B, are 32828 and
            // 32827.
            EXPECT_NE(lines[3].find("ids [10, 11, 10, 10, 10, 10]  values [4464, -1, 1, 2, 3, 4]  statuses [0x00000000, "
                                    "0x00000000, 0xFF97803C, 0xFF9A803B, 0xFF9A803B, 0x00000000]"),
                      std::string::npos)
                << lines[3];
            // The offline device as the server words it; its return is not told.
            EXPECT_TRUE(Begins(lines[4], "SrvErrToGN -> 0  source \"Rudlow\"  message \"The device is offline.\"  "
                                         "status 0xFF9A803B  flag 0  time "))
                << lines[4];
            // Three writes failed, yet the occurrence fired once: it reports the change to
            // offline, not each failure.
            EXPECT_EQ(lines[5], "fired 22 1");
        }
    }
}

}  // namespace
}  // namespace qy::graphlonhost::test
