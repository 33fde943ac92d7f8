#pragma once
// Command lines that this library hands on to be run (an older installation's uninstall command, the
// registration command for the next logon). Text from the registry or the package is never passed on as it
// is: it is split into a program and its arguments and written again with the program path in quotes, so a
// path with blanks cannot start another program ("C:\Program.exe"), and text that could make a shell run a
// second command is refused. Pure functions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanfell {

struct CommandLine {
    std::string program;                 // an absolute Windows path "X:\...\name.exe"
    std::string rest;                    // what followed the program, leading blanks removed
    std::vector<std::string> arguments;  // rest split at blanks, double quotes grouping
};

// The program is the quoted text when the line starts with a quote, else the text up to the first ".exe"
// (any case) that ends a word. nullopt, with the reason in why, for an empty line, an unclosed quote, a
// control character, a program that is not an absolute path to an ".exe", or (strict) any of & | < > ^ %
// or a quote inside an argument. Quotes only group here (a backslash is always a backslash): the text is
// read as the package or registry means it, and QuoteEveryPart writes it so that Windows reads it the same.
std::optional<CommandLine> ParseCommandLine(std::string_view text, bool strict, std::string* why);

// "program" rest: the program quoted, the rest as it was.
std::string QuoteProgram(const CommandLine& command);
// "program" "argument" ...: every part quoted as Windows programs read their arguments back (an argument
// ending in backslashes has them doubled before its closing quote).
std::string QuoteEveryPart(const CommandLine& command);

}  // namespace zanfell
