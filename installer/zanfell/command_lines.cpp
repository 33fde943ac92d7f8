/*
 * Splits a Windows command line into its program and arguments and writes it back with the program
 * quoted. Parsing settles the program first, by its quotes or its .exe ending, then keeps the
 * remainder twice: verbatim in rest and split in arguments. QuoteProgram rebuilds from the first,
 * QuoteEveryPart from the second. Strict parsing refuses shell characters in either half.
 */
#include "installer/zanfell/command_lines.h"

#include <cctype>

#include "installer/zanfell/whole_tokens.h"
#include "platform/win32/process.h"

namespace zanfell {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsAbsoluteExe(std::string_view path) {
    const bool drive = path.size() > 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       path[2] == '\\';
    // Needs a name before the extension: "C:\a.exe", 8 characters, is the shortest accepted, while
    // "C:\dir\.exe" fails on the backslash before the dot.
    return drive && path.size() > 7 && SameText(path.substr(path.size() - 4), ".exe") && path[path.size() - 5] != '\\';
}

// Gives every refusal one exit; why may be null when the caller wants no reason.
std::optional<CommandLine> Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return std::nullopt;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(std::string_view text, bool strict, std::string* why) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return Refuse(why, "control character");
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    if (start == text.size()) return Refuse(why, "empty command");
    CommandLine command;
    std::size_t next = 0;
    if (text[start] == '"') {
        const std::size_t close = text.find('"', start + 1);
        if (close == std::string_view::npos) return Refuse(why, "unclosed quote");
        command.program = std::string(text.substr(start + 1, close - start - 1));
        next = close + 1;
        if (next < text.size() && !IsBlank(text[next])) return Refuse(why, "text joined to the quoted program");
    } else {
        std::size_t end = std::string_view::npos;
        // An unquoted program may contain blanks, so it ends at the first .exe followed by a blank
        // or the end. "C:\My App\a.exe /x" gives "C:\My App\a.exe", and the .exe in
        // "C:\a.exe.d\b.exe" is passed over.
        for (std::size_t i = start; i + 4 <= text.size(); ++i) {
            if (!SameText(text.substr(i, 4), ".exe")) continue;
            if (i + 4 == text.size() || IsBlank(text[i + 4])) {
                end = i + 4;
                break;
            }
        }
        if (end == std::string_view::npos) return Refuse(why, "no program");
        command.program = std::string(text.substr(start, end - start));
        next = end;
    }
    if (!IsAbsoluteExe(command.program)) return Refuse(why, "the program is not an absolute path to a program");
    // Can only strike an unquoted program, as the quoted form ends at its first closing quote.
    if (command.program.find('"') != std::string::npos) return Refuse(why, "quote inside the program path");
    while (next < text.size() && IsBlank(text[next])) ++next;
    command.rest = std::string(text.substr(next));

    std::string current;
    bool quoted = false, any = false;
    // The flag any records that an argument has begun, even an empty one: /a "b c" "" gives /a, b
    // c and an empty argument.
    for (const char c : command.rest) {
        // Refused inside quotes as well.
        if (strict && (c == '&' || c == '|' || c == '<' || c == '>' || c == '^' || c == '%'))
            return Refuse(why, "shell character");
        if (c == '"') {
            // A quote may not open after other text of the same argument, as in a"b".
            if (strict && any && !quoted && !current.empty()) return Refuse(why, "quote inside an argument");
            quoted = !quoted;
            any = true;
        } else if (IsBlank(c) && !quoted) {
            if (any) command.arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (quoted) return Refuse(why, "unclosed quote");
    if (any) command.arguments.push_back(current);
    // The loop above saw only rest, so the program needs its own pass.
    if (strict)
        for (const char c : command.program)
            if (c == '&' || c == '|' || c == '<' || c == '>' || c == '^' || c == '%') return Refuse(why, "shell character");
    return command;
}

// Leaves the arguments exactly as they were written, with their own quotes and spacing.
std::string QuoteProgram(const CommandLine& command) {
    std::string line = "\"" + command.program + "\"";
    if (!command.rest.empty()) line += " " + command.rest;
    return line;
}

// Quotes each argument anew from its parsed value, so the original spacing and quoting are not
// kept.
std::string QuoteEveryPart(const CommandLine& command) {
    std::string line = "\"" + command.program + "\"";
    for (const std::string& argument : command.arguments) line += " " + qy::QuoteWindowsArgument(argument);
    return line;
}

}  // namespace zanfell
