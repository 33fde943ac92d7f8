#pragma once
// Running a program as a person at a shell would, for tests of the command-line tools: each argument
// quoted for the shell, no input, its output, errors and exit code captured in files of a working folder.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qy::test {

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The program with its arguments; out.txt and err.txt in work hold what it wrote last.
inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& work) {
    std::string command = Quote(program);
    for (const std::string& arg : args) {
        command += " " + Quote(arg);
    }
    const std::filesystem::path out = work / "out.txt";
    const std::filesystem::path err = work / "err.txt";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    Outcome run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}

}  // namespace qy::test
