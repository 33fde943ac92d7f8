// The host's own commands and answers against the simulation server: the registered servers and the name a
// registration prints, the usage on request, item strings of a given type, the access of configured items,
// advises that deliver only changes, and the refusals of malformed commands.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <chrono>

#include "tools/vexa-host/tests/host_program.h"

namespace qy::host::test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HostProgram, ListsTheRegisteredServersAndNamesWhatItRegisters) {
    const Outcome servers = Exec(QY_TEST_HOST, {"servers"});
    ASSERT_EQ(servers.exit, 0) << servers.err;
    EXPECT_EQ(servers.out, std::string("WZ Test  launch ") + fs::canonical(QY_TEST_YARROCK).string() + "\n");

    const Outcome again = Exec(QY_TEST_HOST, {"register", QY_TEST_YARROCK});
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(again.out, std::string("registered \"WZ Test\" ") + QY_TEST_YARROCK + "\n");

    const Outcome unknown = Server({"Nowhere"});
    EXPECT_EQ(unknown.exit, 1);  // "Nowhere" is no command
    const Outcome unregistered = Exec(QY_TEST_HOST, {"Yarrock", "list"});
    EXPECT_EQ(unregistered.exit, 2);
    EXPECT_TRUE(Has(unregistered.err, "no device server \"Yarrock\" is registered")) << unregistered.err;
    EXPECT_TRUE(Has(unregistered.err, "the registered servers: \"WZ Test\"")) << unregistered.err;
}

TEST_F(HostProgram, PrintsItsUsageOnRequest) {
    for (const char* word : {"--help", "-h", "help"}) {
        const Outcome run = Exec(QY_TEST_HOST, {word});
        EXPECT_EQ(run.exit, 0) << word;
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_TRUE(Has(run.out, "vexa-host servers")) << run.out;
        EXPECT_TRUE(Has(run.out, "COMMAND ARGS... ';' COMMAND ARGS...")) << run.out;
    }
}

TEST_F(HostProgram, ShowsWhichConfiguredItemsAreWritable) {
    const Outcome run = Server({"list"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "  Wave  SINE:2:4000  VT_R8  read\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  Setpoint  FLOAT32:1  VT_R4  read/write\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  Counter  INT32:7  VT_I4  read/write\n")) << run.out;
}

TEST_F(HostProgram, MakesItemStringsOfTheTypeAsked) {
    const Outcome typed = Server({"read", "Simulator", "LINE:0:5", "--type", "VT_I2"});
    ASSERT_EQ(typed.exit, 0) << typed.err;
    EXPECT_TRUE(Has(typed.out, "  Simulator  LINE:0:5  5  status 0")) << typed.out;
    // A configured tag's name is not an item string: with a shape it is validated as one, and refused.
    const Outcome tag = Server({"read", "Simulator", "Counter", "--type", "VT_I4"});
    EXPECT_EQ(tag.exit, 2);
    EXPECT_TRUE(Has(tag.err, "IOPoint Simulator Counter failed: status 32819")) << tag.err;
    // The simulation's items have one element: the server's refusal is passed on.
    const Outcome counted = Server({"read", "Simulator", "LINE:0:5", "--count", "2"});
    EXPECT_EQ(counted.exit, 2);
    EXPECT_TRUE(Has(counted.err, "failed: status 32819")) << counted.err;
}

TEST_F(HostProgram, RefusesMalformedCommands) {
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"servers", "x"}, "servers takes no arguments"},
        {{"register"}, "register takes the library's path"},
        {{"WZ Test", "list", "x"}, "list takes no arguments"},
        {{"WZ Test", "read", "Simulator", "X", "--count"}, "--count needs a value"},
        {{"WZ Test", "read", "Simulator", "X", "--count", "0"}, "--count takes an element count from 1"},
        {{"WZ Test", "read", "Simulator", "X", "--type", "VT_BSTR"}, "--type takes a type whose values"},
        {{"WZ Test", "read", "Simulator", "X", "--colour"}, "unknown option --colour for read"},
        {{"WZ Test", "write", "Simulator", "X", "--type", "VT_I2"}, "wrong number of arguments for write"},
        {{"WZ Test", "advise", "Simulator", "X", "--updates", "x"}, "--updates needs a number"},
        {{"WZ Test", "advise", "Simulator", "X", "--fast"}, "unknown option --fast for advise"},
    };
    for (const auto& c : cases) {
        const Outcome run = Exec(QY_TEST_HOST, c.args);
        EXPECT_EQ(run.exit, 1) << c.err << "\n" << run.err;
        EXPECT_TRUE(Has(run.err, c.err)) << c.err << "\n" << run.err;
        EXPECT_TRUE(Has(run.err, "usage: vexa-host")) << run.err;
    }
    const Outcome list = Server({"write", "Simulator", "Counter", "1,2"});
    EXPECT_EQ(list.exit, 1);
    EXPECT_TRUE(Has(list.err, "the item has 1 element(s) and \"1,2\" gives 2")) << list.err;
}

// The host runs until interrupted; its output is read line by line as it comes.
class RunningHost {
public:
    explicit RunningHost(const std::vector<std::string>& args) {
        int out[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            std::vector<char*> argv{const_cast<char*>(QY_TEST_HOST)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(QY_TEST_HOST, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~RunningHost() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // Reads until done(output) holds or a minute passes.
    template <class Done>
    bool ReadUntil(Done&& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done(output_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            output_.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }
    // SIGINT, as a person's Ctrl-C; the exit code.
    int Interrupt() {
        kill(pid_, SIGINT);
        ReadUntil([](const std::string&) { return false; });  // to the end of its output
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(HostProgram, AdvisesOnChangeOnlyWhenAskedTo) {
    // The ramp changes at every scan, the memory cell never: on change, the cell is delivered once.
    RunningHost host({"WZ Test", "advise", "Simulator", "Ramp", "Counter", "--rate", "10", "--on-change"});
    ASSERT_TRUE(host.ReadUntil([](const std::string& out) { return Count(out, "  Ramp  ") >= 5; })) << host.Output();
    EXPECT_EQ(host.Interrupt(), 0) << host.Output();
    EXPECT_EQ(Count(host.Output(), "  Counter  "), 1u) << host.Output();

    // Slow enough that a host starved of the processor still frees each buffer before the next cycle: a cycle
    // that finds the ring full rightly reports the overflow, which is not what this checks.
    const Outcome every = Server({"advise", "Simulator", "Counter", "--rate", "200", "--updates", "3"});
    EXPECT_EQ(every.exit, 0) << every.err;
    EXPECT_EQ(Count(every.out, "  Counter  0  status 0"), 3u) << every.out;
}

}  // namespace
}  // namespace qy::host::test
