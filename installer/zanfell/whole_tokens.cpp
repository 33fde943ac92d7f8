/*
 * Finds whole names in the lists, folder paths and command lines that the installer hands over as
 * text. Each search takes an entry between its separators and compares all of it, so a name inside
 * a longer one does not match. Feature names are compared with regard to case; SameText, which
 * ignores it, serves the folder and program searches.
 */
#include "installer/zanfell/whole_tokens.h"

#include <cctype>

namespace zanfell {

namespace {

bool IsSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; }
// tolower is undefined for negative values, which a char above 127 can have.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool ListHoldsName(std::string_view list, std::string_view name) {
    // This comes before the test for an empty name, so "ALL" holds even that.
    if (list == "ALL") return true;
    if (name.empty()) return false;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsSeparator(list[i])) ++i;
        // Separators at the end leave an empty entry here; it cannot match, as name is not empty.
        std::size_t end = i;
        while (end < list.size() && !IsSeparator(list[end])) ++end;
        if (list.substr(i, end - i) == name) return true;
        i = end;
    }
    return false;
}

bool IsPlainFeatureName(std::string_view name) {
    const auto ascii = [](char c, bool first) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        return letter || (!first && ((c >= '0' && c <= '9') || c == '.'));
    };
    if (name.empty() || name.size() > 38 || !ascii(name[0], true)) return false;
    for (const char c : name.substr(1))
        if (!ascii(c, false)) return false;
    return true;
}

bool PathListHoldsPath(std::string_view list, std::string_view path) {
    const auto trimmed = [](std::string_view p) { return !p.empty() && p.back() == '\\' ? p.substr(0, p.size() - 1) : p; };
    path = trimmed(path);
    // A lone backslash is empty once trimmed and would otherwise match an empty entry, as in
    // "C:\A;;C:\B".
    if (path.empty()) return false;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        if (SameText(trimmed(list.substr(start, end - start)), path)) return true;
        // After the last entry this is list.size() + 1, which ends the loop.
        start = end + 1;
    }
    return false;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view::size_type FindProgramName(std::string_view commandLine, std::string_view program) {
    if (program.empty()) return std::string_view::npos;
    for (std::size_t i = 0; i + program.size() <= commandLine.size(); ++i) {
        if (!SameText(commandLine.substr(i, program.size()), program)) continue;
        // Both ends of the text count as blanks. In "myunwise32.exe" the y before the match rules
        // it out, in "unwise32.exe.bak" the period after it.
        const char before = i == 0 ? ' ' : commandLine[i - 1];
        const std::size_t after = i + program.size();
        const char next = after == commandLine.size() ? ' ' : commandLine[after];
        const bool startsName = before == '\\' || before == '/' || before == ' ' || before == '"' || before == '\t';
        const bool endsName = next == ' ' || next == '"' || next == '\t';
        if (startsName && endsName) return i;
    }
    return std::string_view::npos;
}

}  // namespace zanfell
