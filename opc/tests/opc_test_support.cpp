/*
 * Supplies the tests' fixed registration data and small helpers over the registry and COM strings.
 * SetLaunch writes under the key named in TestBuild, while SetProbe and ProbeValue share a
 * separate probe key, all in HKEY_LOCAL_MACHINE. DumpKeys turns a registry tree into text lines.
 */
#include "opc/tests/opc_test_support.h"

#include <algorithm>

namespace qy::opc::test {

namespace {
constexpr const char* kProbeKey = "SOFTWARE\\QY-Tests\\Binding Probe";
}

const ServerBuild& TestBuild() {
    static const ServerBuild build{
        "OPC Test Device Server",
        "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\OPC Test",
        "OPCTest",
        "OPCTest.EXE",
        "Tarvex.OPCTest",
        "Tarvex.OPCTest.1",
        "OPC Test Server",
        {0x0C1E5D30, 0x7A2B, 0x4F11, {0x8E, 0x52, 0x61, 0x3B, 0x09, 0xC4, 0x7D, 0x10}},
        {0x0C1E5D31, 0x7A2B, 0x4F11, {0x8E, 0x52, 0x61, 0x3B, 0x09, 0xC4, 0x7D, 0x10}},
    };
    return build;
}

// A failed ASSERT_EQ ends only this helper; the caller carries on with the test marked as failed.
void SetLaunch(const std::string& path) {
    ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, TestBuild().deviceServerKey, "Launch", path), ERROR_SUCCESS);
}

void SetProbe(const char* value, DWORD number) {
    ASSERT_EQ(RegSetDword(HKEY_LOCAL_MACHINE, kProbeKey, value, number), ERROR_SUCCESS);
}

DWORD ProbeValue(const char* value) {
    DWORD number = 0xFFFFFFFFu;
    RegGetDword(HKEY_LOCAL_MACHINE, kProbeKey, value, number);
    return number;
}

namespace {

// Child names are collected first and the key closed before descending, so one key is open at a
// time. A key that cannot be opened adds nothing.
void Walk(HKEY root, const std::string& path, std::vector<std::string>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    out.push_back(path);
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof(name);
        BYTE data[2048];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        std::string text(reinterpret_cast<const char*>(data), dataSize);
        // Cuts at the first zero byte, which drops a string's terminator.
        text = text.substr(0, text.find('\0'));
        out.push_back(path + " : " + (nameSize == 0 ? "@" : std::string(name, nameSize)) + " = " + text);
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof(name);
        if (RegEnumKeyEx(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name, nameSize);
    }
    RegCloseKey(key);
    for (const std::string& child : children) Walk(root, path.empty() ? child : path + "\\" + child, out);
}

}  // namespace

std::vector<std::string> DumpKeys(HKEY root, const std::string& path) {
    std::vector<std::string> out;
    Walk(root, path, out);
    // Sorting makes two dumps comparable whatever order the registry enumerates in.
    std::sort(out.begin(), out.end());
    return out;
}

// Null comes back as an empty string, so a test cannot tell the two apart.
std::u16string Take(LPWSTR text) {
    std::u16string copy = text ? std::u16string(text) : std::u16string();
    CoTaskMemFree(text);
    return copy;
}

}  // namespace qy::opc::test
