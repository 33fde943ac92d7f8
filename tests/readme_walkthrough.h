#pragma once
// The README's walk-throughs as tests run them: the command lines of the shell block that follows a marker
// comment, and each line's text with a value of the README (a port, an address) replaced by the test's own.
#include <fstream>
#include <string>
#include <vector>

namespace qy::test {

// The command lines of the README's block that follows the line starting with marker (comments and empty
// lines left out); empty when there is no such block.
inline std::vector<std::string> ReadmeCommands(const std::string& readme, const std::string& marker) {
    std::ifstream in(readme);
    std::vector<std::string> commands;
    bool marked = false;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (!marked) {
            marked = line.rfind(marker, 0) == 0;
        } else if (!inBlock) {
            inBlock = line.rfind("```", 0) == 0;
        } else if (line.rfind("```", 0) == 0) {
            break;
        } else if (!line.empty() && line[0] != '#') {
            commands.push_back(line);
        }
    }
    return commands;
}

// text with every from replaced by to.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace qy::test
