/*
 * Reads, writes and repairs the sections of gef_cfg.ini that belong to ports and devices, through
 * the Windows profile functions. A section is recognised by the keys it holds, the type key for a
 * port and the IP address key for a device, and both kinds share one set of section names. The
 * repairs and ForgetRecord therefore look for both keys before they delete anything.
 */
#include "config/vendor/durnholtcfg/gef_settings.h"

#include <stdexcept>
#include <vector>

#include "config/framework/query_rows.h"
#include "platform/win32/profile.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::durnholtcfg {
namespace {

using hct::kSettingsFile;

// Folds ASCII letters only, whatever the locale, so other characters must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool BlankAround(std::string_view text) { return !text.empty() && (Blank(text.front()) || Blank(text.back())); }

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The key names of the section, each once.
std::vector<std::string> KeysOf(const std::string& section) {
    // With a null key the profile function lists the key names, each ended by a null, with one
    // more null after the last. A cut list returns the size less 2: 1022 for 1024, so 1022 + 2 is
    // not below 1024 and the buffer doubles to 2048.
    std::vector<char> buffer(1024);
    for (;;) {
        const DWORD length = GetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(),
                                                     static_cast<DWORD>(buffer.size()), kSettingsFile);
        // A list that filled the buffer may have been cut: read it again with room to spare.
        if (length + 2 < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::string> keys;
    // Steps over each name and its null; the empty string at the end stops the loop.
    for (const char* at = buffer.data(); *at != '\0'; at += keys.back().size() + 1) keys.emplace_back(at);
    return keys;
}

void Require(bool written, const std::string& section) {
    if (!written) throw std::runtime_error("the section [" + section + "] of gef_cfg.ini could not be written");
}

}  // namespace

bool SameSection(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Tells a missing key (nullopt) from a key with an empty value (empty string), which the profile
// function alone would report alike. Up to 1023 characters are read.
std::optional<std::string> ReadSetting(const std::string& section, const char* key) {
    if (!SectionHolds(section, key)) return std::nullopt;
    std::vector<char> buffer(1024);
    GetPrivateProfileString(section.c_str(), key, "", buffer.data(), static_cast<DWORD>(buffer.size()), kSettingsFile);
    return std::string(buffer.data());
}

bool SectionHolds(const std::string& section, const char* key) {
    for (const std::string& held : KeysOf(section)) {
        if (SameSection(held, key)) return true;
    }
    return false;
}

bool DeleteSection(const std::string& section) {
    // A null key removes the whole section with every key in it.
    return WritePrivateProfileString(section.c_str(), nullptr, nullptr, kSettingsFile) != FALSE;
}

bool WriteSetting(const std::string& section, const char* key, const std::string& value) {
    return WritePrivateProfileString(section.c_str(), key, value.c_str(), kSettingsFile) != FALSE;
}

// An empty name passes as None, so the repairs test for it separately. "a]b" and " a" cannot be
// held, whereas "a b" can: inner blanks do no harm.
NameProblem SectionNameProblem(std::string_view name) {
    if (SameSection(name, hct::kTimeoutSection)) return NameProblem::Timeout;
    if (HasLineBreak(name) || name.find(']') != std::string_view::npos || BlankAround(name)) {
        return NameProblem::NotHeld;
    }
    return NameProblem::None;
}

std::optional<AddressProblem> CheckAddressText(std::string_view text) {
    if (text.size() > hct::kIpAddressChars) return AddressProblem::TooLong;
    // The profile functions strip a matching pair of quotes when reading, so 'abc' would come back
    // as abc. A lone quote character is no pair.
    const bool quoted =
        text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.front() == text.back();
    if (HasLineBreak(text) || BlankAround(text) || quoted) return AddressProblem::NotHeld;
    return std::nullopt;
}

// When a port and a device share the name, deleting one must not take the other's settings: only
// ownKey goes. Otherwise the section is removed whole, along with any further keys.
bool ForgetRecord(const std::string& name, const char* ownKey, const char* otherKey) {
    if (SectionHolds(name, otherKey)) {
        return WritePrivateProfileString(name.c_str(), ownKey, nullptr, kSettingsFile) != FALSE;
    }
    return DeleteSection(name);
}

void RepairPortSections(const VARIANT& rows) {
    for (LONG row = 0; row < cfg::RowCount(rows); ++row) {
        const std::string port = cfg::FieldText(rows, 0, row);
        if (port.empty() || SectionNameProblem(port) != NameProblem::None) continue;
        // Either key marks the section as in use, so an existing setting is never overwritten, not
        // even one of a device with the port's name.
        if (SectionHolds(port, hct::kTypeKey) || SectionHolds(port, hct::kIpAddressKey)) continue;
        // A leftover section with neither key is cleared before the type is written. If clearing
        // fails nothing is written, and the throw leaves the remaining rows for a later listing.
        Require(DeleteSection(port) && WriteSetting(port, hct::kTypeKey, hct::kTcpType), port);
    }
}

void RepairDeviceSections(const VARIANT& rows) {
    for (LONG row = 0; row < cfg::RowCount(rows); ++row) {
        const std::string device = cfg::FieldText(rows, 0, row);
        if (device.empty() || SectionNameProblem(device) != NameProblem::None) continue;
        if (SectionHolds(device, hct::kIpAddressKey) || SectionHolds(device, hct::kTypeKey)) continue;
        // Column 1 exists because GefIdentity replaces the device list query with one that selects
        // the address too.
        const std::string address = cfg::FieldText(rows, 1, row);
        // An address the file could not give back unchanged is skipped rather than thrown on, so
        // one such row does not stop the repair of the others.
        if (CheckAddressText(address) == AddressProblem::NotHeld) continue;
        Require(DeleteSection(device) && WriteSetting(device, hct::kIpAddressKey, address), device);
    }
}

}  // namespace qy::durnholtcfg
