/*
 * Converts a registry tree to REGEDIT4 text and back, losing neither value bytes nor lines it
 * cannot understand. Writing walks the hives depth first, a section for each stored key, and picks
 * for each value the most readable form that restores the same bytes. Reading goes line by line
 * with a current key: a section line selects it, value lines fill it, and whatever fails to parse
 * is attached to it, or to the tree when there is no current key. The two halves depend on each
 * other, so a change to what is written needs a matching change in what is read.
 */
#include "platform/win32/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/com/oleauto.h"
#include "platform/win32/registry.h"

namespace qy::reg {

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ---- writing ----

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // These two escapes are the ones ParseQuoted undoes: C:\dir is written as C:\\dir.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// Accepts text only if a round trip through UTF-16 gives back every byte; a sequence the
// conversion alters fails the comparison.
bool IsValidUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

// The text of a REG_SZ that reads back from a quoted string to the very same bytes, if there is one.
std::optional<std::string_view> QuotableText(const std::vector<BYTE>& data) {
    if (data.empty() || data.back() != 0) return std::nullopt;
    // The view leaves out the final NUL and points into data, so it must not outlive it. Bytes 61
    // 00 give the text a; bytes 61 00 00 leave a NUL inside, which counts as a control character,
    // and the value is written as hex(1):61,00,00.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
    const bool controls = std::any_of(text.begin(), text.end(), [](char c) {
        return c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    });
    if (controls || !IsValidUtf8(text)) return std::nullopt;
    return text;
}

void AppendHexBytes(std::string& out, const std::vector<BYTE>& data) {
    // Room for a comma, two digits and the terminating NUL.
    char byte[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", data[i]);
        out += byte;
    }
}

void AppendValue(std::string& out, const Value& value) {
    // The unnamed default value is written as a bare @, which ParseValue turns back into an empty
    // name.
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    char prefix[24];
    if (value.type == REG_SZ) {
        if (const auto text = QuotableText(value.data)) {
            AppendQuoted(out, *text);
            out += '\n';
            return;
        }
    }
    // A REG_DWORD of another length falls through to the hex(4) form, since dword: can only
    // express four bytes. The size check also meets DwordFromBytes' need for four bytes.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        std::snprintf(prefix, sizeof prefix, "dword:%08x\n", DwordFromBytes(value.data));
        out += prefix;
        return;
    }
    if (value.type == REG_BINARY) {
        out += "hex:";
    } else {
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        out += prefix;
    }
    AppendHexBytes(out, value.data);
    out += '\n';
}

void AppendKept(std::string& out, const std::vector<std::string>& kept) {
    for (const std::string& line : kept) {
        out += line;
        out += '\n';
    }
}

void AppendSection(std::string& out, const std::string& path, const Key& key) {
    out += '[';
    out += path;
    out += "]\n";
    // Values come first and kept lines after them, all before the next section line, so that
    // reading the file again attaches both to the same key.
    for (const Value& value : key.values()) {
        if (!value.presented) AppendValue(out, value);
    }
    AppendKept(out, key.kept());
    out += '\n';
}

void AppendSubkeys(std::string& out, const std::string& path, const Key& key) {
    for (std::size_t i = 0; i < key.SubkeyCount(); ++i) {
        const Key& sub = key.SubkeyAt(i);
        // Skipping the whole branch loses nothing, because Stored also looks at all descendants.
        if (!sub.Stored()) continue;
        const std::string subPath = path + '\\' + sub.name();
        // A parent's section precedes those of its subkeys. The recursion goes as deep as the keys
        // nest, which is what kMaxKeyDepth bounds for a parsed file.
        AppendSection(out, subPath, sub);
        AppendSubkeys(out, subPath, sub);
    }
}

// ---- reading ----

std::string_view Trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The lines are views into text, which must outlive them. A final line break adds no empty line:
// "a\nb\n" gives two lines, "a\n\nb" three.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to maxDigits hexadecimal digits and nothing else.
std::optional<DWORD> ParseHexNumber(std::string_view s, std::size_t maxDigits) {
    // Callers pass at most 8 digits, so the shifts below never push a digit out of the 32-bit
    // result. An empty string is refused rather than read as 0.
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    DWORD v = 0;
    for (const char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<DWORD>(d);
    }
    return v;
}

// A quoted string starting at s[pos]; pos ends past the closing quote. Only \\ and \" are escapes; any
// other backslash stands for itself, as a person typing a path would mean it.
std::optional<std::string> ParseQuoted(std::string_view s, std::size_t& pos) {
    if (pos >= s.size() || s[pos] != '"') return std::nullopt;
    std::string text;
    for (++pos; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '"') {
            ++pos;
            return text;
        }
        // Steps over the backslash so that the character after it is taken literally. In "C:\new"
        // the backslash stays, while in "C:\" it escapes the quote, leaving the string
        // unterminated and the line unreadable.
        if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) ++pos;
        text += s[pos];
    }
    return std::nullopt;
}

std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view list) {
    std::vector<BYTE> bytes;
    list = Trim(list);
    // An empty list is valid and means a value with no data, the counterpart of what
    // AppendHexBytes writes for one.
    if (list.empty()) return bytes;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const auto byte = ParseHexNumber(Trim(list.substr(start, end - start)), 2);
        // An empty item is an error, so "01,,02" and a list ending in a comma are refused as a
        // whole instead of yielding partial data.
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(*byte));
        if (end == list.size()) return bytes;
        start = end + 1;
    }
}

struct ParsedData {
    DWORD type;
    std::vector<BYTE> bytes;
};

std::optional<ParsedData> ParseData(std::string_view s) {
    if (!s.empty() && s.front() == '"') {
        std::size_t pos = 0;
        auto text = ParseQuoted(s, pos);
        // Anything but blanks after the closing quote makes the line unreadable, rather than being
        // dropped at the next write.
        if (!text || !Trim(s.substr(pos)).empty()) return std::nullopt;
        std::vector<BYTE> bytes(text->begin(), text->end());
        // The quoted form leaves out the terminating NUL, so it is put back here.
        bytes.push_back(0);
        return ParsedData{REG_SZ, std::move(bytes)};
    }
    if (StartsWithNoCase(s, "dword:")) {
        const auto v = ParseHexNumber(Trim(s.substr(6)), 8);
        if (!v) return std::nullopt;
        return ParsedData{REG_DWORD, DwordBytes(*v)};
    }
    DWORD type = REG_BINARY;
    if (StartsWithNoCase(s, "hex:")) {
        s.remove_prefix(4);
    } else if (StartsWithNoCase(s, "hex(")) {
        // For "hex(7):61,00" close is 5: the digits are the one character from position 4, and
        // removing 7 characters leaves "61,00". The number is hexadecimal, matching the %x in
        // AppendValue.
        const std::size_t close = s.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto t = ParseHexNumber(s.substr(4, close - 4), 8);
        if (!t) return std::nullopt;
        type = *t;
        s.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(s);
    if (!bytes) return std::nullopt;
    return ParsedData{type, std::move(*bytes)};
}

// One value line (hex data may continue over the following lines); i ends on the last line consumed.
// False when it could not be read.
bool ParseValue(const std::vector<std::string_view>& lines, std::size_t& i, Key& key) {
    const std::string_view line = Trim(lines[i]);
    std::size_t pos = 0;
    std::string name;
    // The caller passes no blank lines, so front() has a character to look at.
    if (line.front() == '@') {
        pos = 1;
    } else if (auto quoted = ParseQuoted(line, pos)) {
        name = std::move(*quoted);
    } else {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=' || CheckValueName(name) != ERROR_SUCCESS) return false;
    std::string data(line.substr(pos + 1));
    if (StartsWithNoCase(data, "hex")) {
        // Hex data never continues onto a blank line or a section's line: a value broken there ends.
        const auto continues = [&] {
            const std::string_view next = i + 1 < lines.size() ? Trim(lines[i + 1]) : std::string_view{};
            return !next.empty() && next.front() != '[';
        };
        // The backslash is replaced by the next trimmed line: "hex:01,\" followed by "02" becomes
        // "hex:01,02". If nothing may follow, the backslash stays and makes ParseHexBytes fail, so
        // the broken value is kept as text instead of being stored cut short.
        while (!data.empty() && data.back() == '\\' && continues()) {
            data.pop_back();
            data += Trim(lines[++i]);
        }
    }
    auto parsed = ParseData(data);
    if (!parsed) return false;
    // Reached only once everything has parsed, so a failed line leaves the key unchanged. Of two
    // lines with the same name the later one wins.
    key.SetValue(name, parsed->type, std::move(parsed->bytes));
    return true;
}

// The key a "[HIVE\path]" line names, created on the way; nullptr when the line names none.
Key* ParseSection(std::string_view line, Tree& tree) {
    if (line.size() < 2 || line.back() != ']') return nullptr;
    const std::string_view path = line.substr(1, line.size() - 2);
    const std::size_t slash = std::min(path.find('\\'), path.size());
    Hive hive;
    // The hive is the text up to the first backslash; with no backslash, as in [HKEY_USERS], the
    // rest is empty and the section names the root itself.
    if (!HiveFromName(path.substr(0, slash), hive)) return nullptr;
    std::vector<std::string> parts;
    const std::string_view rest = slash < path.size() ? path.substr(slash + 1) : std::string_view{};
    // Checked before any key is created, so a refused path leaves no partial branch behind. A path
    // that occurs twice leads to the same key, and its sections merge.
    if (SplitKeyPath(rest, parts) != ERROR_SUCCESS || parts.size() > kMaxKeyDepth) return nullptr;
    Key* key = &tree.Root(hive);
    for (const std::string& part : parts) key = &key->AddSubkey(part);
    return key;
}

}  // namespace

std::string FormatRegedit4(const Tree& tree) {
    std::string out(kHeader);
    out += "\n\n";
    // Placed ahead of the first section so that reading the file back finds no current key and
    // assigns these lines to the tree again.
    if (!tree.kept().empty()) {
        AppendKept(out, tree.kept());
        out += '\n';
    }
    for (const Hive hive : kHives) {
        const Key& root = tree.Root(hive);
        const std::string path(HiveName(hive));
        const bool stored = std::any_of(root.values().begin(), root.values().end(),
                                        [](const Value& value) { return !value.presented; });
        // A root gets a section only when it has something of its own to write; its subkeys carry
        // their full path and do not need it.
        if (stored || !root.kept().empty()) AppendSection(out, path, root);
        AppendSubkeys(out, path, root);
    }
    return out;
}

bool ParseRegedit4(std::string_view text, Tree& tree, std::vector<std::size_t>* unread) {
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    const std::vector<std::string_view> lines = SplitLines(text);
    std::size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i == lines.size()) return true;
    if (Trim(lines[i]) != kHeader) return false;
    // A line this registry cannot read is kept as it was (less a CR), where it stood: a person's edit
    // that went wrong must not be lost by the next write of any value.
    const auto keep = [&](std::size_t first, std::size_t last, bool comment, Key* key) {
        for (std::size_t n = first; n <= last; ++n) {
            std::string_view kept = lines[n];
            while (kept.ends_with('\r')) kept.remove_suffix(1);
            key != nullptr ? key->Keep(std::string(kept)) : tree.Keep(std::string(kept));
        }
        // Reports one number for a value spread over several lines, that of its first line; the +
        // 1 turns the index into a line number.
        if (!comment && unread != nullptr) unread->push_back(first + 1);
        // Hex data broken off by a trailing backslash keeps a blank line after it, so that written back it
        // does not run on into the line written after it.
        if (key != nullptr && Trim(lines[last]).ends_with('\\')) key->Keep("");
    };
    Key* current = nullptr;
    bool unreadSection = false;  // the lines of a section whose path cannot be read go with its line
    for (++i; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty()) continue;
        if (line.front() == ';') {
            keep(i, i, true, current);
        } else if (line.front() == '[') {
            current = ParseSection(line, tree);
            unreadSection = current == nullptr;
            if (unreadSection) keep(i, i, false, nullptr);
        } else {
            const std::size_t first = i;
            // With no current key the line is not parsed at all. Otherwise ParseValue may have
            // advanced i over continuation lines, so first to i covers the whole failed value. In
            // an unreadable section only the section line is reported, and the lines under it are
            // kept silently.
            if (current == nullptr || !ParseValue(lines, i, *current)) keep(first, i, unreadSection, current);
        }
    }
    return true;
}

}  // namespace qy::reg
