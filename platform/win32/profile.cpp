/*
 * Reads and edits INI files, keeping no file contents between calls. A call resolves the file
 * name, loads the whole file into an IniDocument of classified lines, and then either looks names
 * or values up or changes lines and writes the whole text back. Writers hold one mutex from the
 * name lookup to the replacement, so threads of this process do not undo each other's edits;
 * readers take no lock. Section and key names are compared through SameName, and a section that
 * occurs several times is read as one.
 */
#include "platform/win32/profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32/registry_file_io.h"
#include "platform/win32/registry_tree.h"

namespace {

using qy::reg::SameName;

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// One INI file as lines, each classified once. Edits touch only the lines they concern.
class IniDocument {
public:
    explicit IniDocument(std::string_view text) {
        // The first line's ending is used for the whole file when it is written back, so mixed
        // endings become uniform.
        if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') {
            eol_ = "\r\n";
        }
        std::size_t start = 0;
        while (start < text.size()) {
            // A last line without a newline still counts, and Text() then gives it one; a final
            // newline adds no empty line.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.push_back(Classify(std::string(line)));
            start = end + 1;
        }
    }

    std::string Text() const {
        std::string text;
        for (const Line& line : lines_) {
            text += line.text;
            text += eol_;
        }
        return text;
    }

    std::vector<std::string> SectionNames() const {
        std::vector<std::string> names;
        for (const Line& line : lines_) {
            if (line.kind == Kind::Section) AddUnique(names, line.name);
        }
        return names;
    }

    std::vector<std::string> KeyNames(std::string_view section) const {
        std::vector<std::string> names;
        ForEachEntry(section, [&](std::size_t i) { AddUnique(names, lines_[i].name); });
        return names;
    }

    std::optional<std::string> Find(std::string_view section, std::string_view key) const {
        const std::optional<std::size_t> i = FindEntry(section, key);
        if (!i) return std::nullopt;
        const std::string& text = lines_[*i].text;
        // The first "=" splits, so further ones belong to the value. Trimming comes before the
        // quotes are removed, which keeps blanks inside the quotes.
        std::string_view value = Trim(std::string_view(text).substr(text.find('=') + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }

    void Set(std::string_view section, std::string_view key, std::string_view value) {
        // Only the first occurrence is replaced, the one Find reads. The name keeps its spelling
        // in the file, but the blanks around it go: " Port = 80" set to 81 becomes "Port=81".
        if (const std::optional<std::size_t> i = FindEntry(section, key)) {
            lines_[*i] = Classify(lines_[*i].name + "=" + std::string(value));
            return;
        }
        const Line entry = Classify(std::string(key) + "=" + std::string(value));
        const auto header = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) {
            return l.kind == Kind::Section && SameName(l.name, section);
        });
        if (header == lines_.end()) {
            lines_.push_back(Classify("[" + std::string(section) + "]"));
            lines_.push_back(entry);
            return;
        }
        // After the section's last non-blank line, so blank lines before the next section stay there.
        auto last = header;
        // The search starts with last at the header, so a section with no lines, or only blank
        // ones, gets the entry right below its header.
        for (auto it = header + 1; it != lines_.end() && it->kind != Kind::Section; ++it) {
            if (!Trim(it->text).empty()) last = it;
        }
        lines_.insert(last + 1, entry);
    }

    // Removes the duplicates of the key too: if only the first went, Find would then return the
    // next one.
    bool DeleteKey(std::string_view section, std::string_view key) {
        std::vector<std::size_t> doomed;
        ForEachEntry(section, [&](std::size_t i) {
            if (SameName(lines_[i].name, key)) doomed.push_back(i);
        });
        return Erase(doomed);
    }

    // Every occurrence of the section, with all its lines up to the next section.
    bool DeleteSection(std::string_view section) {
        std::vector<std::size_t> doomed;
        bool inside = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Kind::Section) inside = SameName(lines_[i].name, section);
            if (inside) doomed.push_back(i);
        }
        return Erase(doomed);
    }

private:
    enum class Kind { Other, Section, Entry };
    // The text is what gets written and the name is derived from it, so a line is changed by
    // classifying its new text, not by editing one field.
    struct Line {
        std::string text;
        Kind kind;
        std::string name;  // trimmed section or key name
    };

    static Line Classify(std::string text) {
        const std::string_view s = Trim(text);
        if (!s.empty() && s.front() == '[') {
            const std::size_t close = s.find(']');
            if (close != std::string_view::npos) {
                // s is a view of text, so the name must be copied out before text is moved.
                std::string name(Trim(s.substr(1, close - 1)));
                return Line{std::move(text), Kind::Section, std::move(name)};
            }
        } else if (!s.empty() && s.front() != ';') {
            const std::size_t eq = s.find('=');
            if (eq != std::string_view::npos) {
                std::string name(Trim(s.substr(0, eq)));
                return Line{std::move(text), Kind::Entry, std::move(name)};
            }
        }
        return Line{std::move(text), Kind::Other, {}};
    }

    static void AddUnique(std::vector<std::string>& names, const std::string& name) {
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); })) {
            names.push_back(name);
        }
    }

    // Calls fn with the index of every entry in every occurrence of section, in file order.
    template <class Fn>
    void ForEachEntry(std::string_view section, Fn fn) const {
        bool inside = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Kind::Section) inside = SameName(lines_[i].name, section);
            if (inside && lines_[i].kind == Kind::Entry) fn(i);
        }
    }

    std::optional<std::size_t> FindEntry(std::string_view section, std::string_view key) const {
        std::optional<std::size_t> found;
        ForEachEntry(section, [&](std::size_t i) {
            if (!found && SameName(lines_[i].name, key)) found = i;
        });
        return found;
    }

    bool Erase(const std::vector<std::size_t>& indices) {
        // Goes from the back, because each erasure shifts the lines after it. The indices must be
        // in ascending order, as both callers collect them.
        for (auto it = indices.rbegin(); it != indices.rend(); ++it)
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
        return !indices.empty();
    }

    std::vector<Line> lines_;
    std::string eol_ = "\n";
};

// The file a profile call names: a bare name in the Windows folder, and the last part of the path matched
// without regard to case against the files already there ("" for a name with no file part).
std::string ResolvePath(LPCSTR fileName) {
    namespace fs = std::filesystem;
    const fs::path given(fileName == nullptr ? "win.ini" : fileName);
    const std::string leaf = given.filename().string();
    // The empty path makes Load fail: reads then find no entries and writes return FALSE.
    if (leaf.empty() || leaf == "." || leaf == "..") return {};
    const fs::path dir = given.has_parent_path() ? given.parent_path() : fs::path(qy::WindowsDirectory());
    std::error_code ec;
    if (fs::exists(dir / leaf, ec)) return (dir / leaf).string();
    std::optional<std::string> match;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        // With several matches the smallest name wins, so the choice does not depend on directory
        // order: A.INI is taken before a.Ini.
        if (SameName(candidate, leaf) && (!match || candidate < *match)) match = candidate;
    }
    return (dir / match.value_or(leaf)).string();
}

// nullopt when the file exists but cannot be read, so that no write replaces what it did not see.
std::optional<IniDocument> Load(const std::string& path) {
    std::string text;
    if (path.empty() || qy::fileio::ReadWholeFile(path, text) == qy::fileio::ReadResult::Failed) return std::nullopt;
    return IniDocument(text);
}

// size must be at least 1, which the caller checks, since size - 1 would wrap at 0. A text of 5
// characters in a buffer of 4 is cut to 3, and 3 is returned; the terminator is not counted.
DWORD CopyString(std::string_view text, LPSTR buffer, DWORD size) {
    const auto n = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// Each name ends with a zero byte and one more ends the list. For "a" and "bc", a buffer of 10
// gets both and 5 is returned; a buffer of 5 gets "a", "b" and two zero bytes at the end, and 3 is
// returned, which is size - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (const std::string& name : names) {
        // The 2 covers this name's terminator and the list's. It keeps pos at size - 1 or less, so
        // the final terminator fits.
        if (pos + name.size() + 2 > size) {
            // After an empty name pos may stand at size - 1 already: then nothing of this one fits.
            if (pos < size - 2) std::memcpy(buffer + pos, name.data(), size - 2 - pos);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    if (pos == 0) buffer[1] = '\0';
    return static_cast<DWORD>(pos);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Refuses text that Classify would read back as something else, such as a "]" that ends the
// section name early or an "=" that splits the key sooner. section must not be null.
bool WritableNames(LPCSTR section, LPCSTR key, LPCSTR value) {
    const std::string_view s(section);
    if (HasLineBreak(s) || s.find(']') != std::string_view::npos) return false;
    if (key != nullptr) {
        const std::string_view k = Trim(key);
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == '[' ||
            k.front() == ';') {
            return false;
        }
    }
    return value == nullptr || !HasLineBreak(value);
}

std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    const IniDocument document = Load(ResolvePath(fileName)).value_or(IniDocument(std::string_view{}));
    if (section == nullptr) return CopyList(document.SectionNames(), buffer, size);
    if (key == nullptr) return CopyList(document.KeyNames(section), buffer, size);
    // A key with an empty value is found and gives an empty text, not the default.
    if (const std::optional<std::string> value = document.Find(section, key)) return CopyString(*value, buffer, size);
    std::string_view fallback = defaultValue == nullptr ? std::string_view{} : std::string_view(defaultValue);
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return CopyString(fallback, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    const std::optional<IniDocument> document = Load(ResolvePath(fileName));
    const std::optional<std::string> value = document ? document->Find(section, key) : std::nullopt;
    if (!value) return static_cast<UINT>(defaultValue);
    std::uint64_t number = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') break;
        // Held at the largest UINT after each digit, so the 64-bit product cannot overflow however
        // many digits follow. "12ab" gives 12, and a value that does not start with a digit, such
        // as "-5", gives 0, not the default.
        number =
            std::min<std::uint64_t>(number * 10 + static_cast<unsigned>(c - '0'), std::numeric_limits<UINT>::max());
    }
    return static_cast<UINT>(number);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    // With all three null there is nothing to flush, as no file contents are cached, so the call
    // succeeds.
    if (section == nullptr) return key == nullptr && value == nullptr ? TRUE : FALSE;
    if (!WritableNames(section, key, value)) return FALSE;
    // Also covers ResolvePath, so that a second writer naming the same new file in another case
    // finds the one just created.
    std::lock_guard lock(WriteMutex());
    const std::string path = ResolvePath(fileName);
    std::optional<IniDocument> document = Load(path);
    if (!document) return FALSE;
    bool changed = true;
    if (key == nullptr) {
        changed = document->DeleteSection(section);
    } else if (value == nullptr) {
        changed = document->DeleteKey(section, Trim(key));
    } else {
        document->Set(section, Trim(key), value);
    }
    // Nothing matched the deletion, so the file is not rewritten, and a missing one is not
    // created.
    if (!changed) return TRUE;
    return qy::fileio::ReplaceFileContents(path, document->Text()) == 0 ? TRUE : FALSE;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    const std::string dir = qy::WindowsDirectory();
    const auto length = static_cast<UINT>(dir.size());
    // The two results differ by the terminator: for a directory of 10 characters, a size of 11
    // returns 10, while a size of 10 returns 11, the size needed, and leaves the buffer untouched.
    if (buffer == nullptr || size < length + 1) return length + 1;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return length;
}

namespace qy {

std::string WindowsDirectory() {
    if (const char* env = std::getenv("QY_WINDIR"); env != nullptr && *env != '\0') return env;
    return fileio::ConfigDirectory();
}

}  // namespace qy
