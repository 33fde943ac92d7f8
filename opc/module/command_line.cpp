/*
 * Interprets the program's arguments in two independent passes. One joins them into a line and
 * looks for a registration switch that ends it; the other goes through them one by one for a help
 * request or an unknown option. Both compare switch names without regard to case.
 */
#include "opc/module/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qy::opc {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 may have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

CommandWord ParseCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line.push_back(' ');
        line += arg;
    }
    // A switch starts a word (the line's start or after a space): a slash inside a path is no switch, and
    // the text after the switch must be the whole rest of the line.
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '-' && line[at] != '/') continue;
        if (at > 0 && !std::isspace(static_cast<unsigned char>(line[at - 1]))) continue;
        // The word is the whole remainder: "-RegServer x" compares "RegServer x" and gives None,
        // while "x -RegServer" matches.
        const std::string_view word = std::string_view(line).substr(at + 1);
        if (EqualsNoCase(word, "RegServer")) return CommandWord::RegServer;
        if (EqualsNoCase(word, "UnregServer")) return CommandWord::UnregServer;
    }
    return CommandWord::None;
}

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
    ProgramOptions options;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "/?") {
            // A fresh result, so an unknown option found earlier is dropped: "-x --help" reports
            // only help.
            return ProgramOptions{true, ""};  // the usage answers every other option
        }
        // After the first unknown option the loop goes on only to look for a help request. A lone
        // "-" is ignored.
        if (arg.size() < 2 || arg[0] != '-' || !options.unknown.empty()) continue;
        // Only one dash is removed, so "--RegServer" is reported as unknown.
        const std::string_view word = std::string_view(arg).substr(1);
        if (!EqualsNoCase(word, "RegServer") && !EqualsNoCase(word, "UnregServer") &&
            !EqualsNoCase(word, "Embedding") && !EqualsNoCase(word, "Automation")) {
            options.unknown = arg;
        }
    }
    return options;
}

std::string UsageText(const std::string& program) {
    return "usage: " + program + "                serve OPC clients (COM starts it so, with -Embedding)\n"
           "       " + program + " -RegServer     register the server's class and application id\n"
           "       " + program + " -UnregServer   remove them\n"
           "       " + program + " --help         this text\n"
           "The switches may also start with \"/\" and are taken in any case.\n";
}

}  // namespace qy::opc
