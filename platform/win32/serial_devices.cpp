/*
 * Finds serial device nodes in a folder, sorts them, and reads back the port values that the
 * registry holds under SERIALCOMM. MachineSerialDevices takes the folder from SerialDeviceFolder,
 * where a choice made in this process comes before the environment, and passes it to
 * SerialDevicePaths for the scan. SerialCommValues does no scan of its own and sees just what the
 * registry returns. The chosen folder is shared between threads under a mutex, and setting it
 * makes the registry read its file again.
 */
#include "platform/win32/serial_devices.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/win32/registry.h"

namespace qy {

namespace {

// The index is the sort rank, and SerialDevicePaths tests index 0 for the UART check, so
// reordering changes both.
constexpr std::string_view kKinds[] = {"ttyS", "ttyUSB", "ttyACM"};
// Nine digits give at most 999999999, which fits a 32-bit unsigned long, so std::stoul cannot
// throw for range.
constexpr std::size_t kMaxDigits = 9;

struct Found {
    std::size_t kind;
    unsigned long number;
    std::string path;
};

// The kind and number of a device name ("ttyUSB3"), if it is a serial device's.
std::optional<std::pair<std::size_t, unsigned long>> KindAndNumber(const std::string& name) {
    for (std::size_t kind = 0; kind < std::size(kKinds); ++kind) {
        if (!name.starts_with(kKinds[kind])) continue;
        const std::string digits = name.substr(kKinds[kind].size());
        // all_of is true for an empty string, so a bare "ttyS" needs its own test. "ttyUSB3"
        // leaves "3" and gives {1, 3}.
        if (digits.empty() || digits.size() > kMaxDigits ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        return std::pair{kind, std::stoul(digits)};
    }
    return std::nullopt;
}

// A ttyS the kernel made for a port that is not there has the type 0 (no UART).
bool NoUart(const std::string& uartFolder, const std::string& name) {
    if (uartFolder.empty()) return false;
    std::ifstream type(uartFolder + "/" + name + "/type");
    int value = -1;
    // A type file that is absent or unreadable fails the extraction, so the device stays listed.
    return type >> value && value == 0;
}

std::mutex folderMutex;
std::optional<std::string> chosenFolder;  // guarded by folderMutex

}  // namespace

std::vector<std::string> SerialDevicePaths(const std::string& folder, const std::string& uartFolder) {
    std::vector<Found> found;
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing; the scan ends with
    // what it has found.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto kindAndNumber = KindAndNumber(name);
        if (!kindAndNumber) continue;
        if (kindAndNumber->first == 0 && NoUart(uartFolder, name)) continue;
        found.push_back({kindAndNumber->first, kindAndNumber->second, it->path().string()});
    }
    // Directory order is unspecified. Comparing numbers, not text, puts ttyS2 before ttyS10.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return std::tie(a.kind, a.number) < std::tie(b.kind, b.number); });
    std::vector<std::string> paths;
    for (Found& f : found) paths.push_back(std::move(f.path));
    return paths;
}

std::string SerialDeviceFolder() {
    {
        std::lock_guard hold(folderMutex);
        if (chosenFolder) return *chosenFolder;
    }
    const char* given = std::getenv("QY_SERIAL_DEVICES");
    // A variable set to an empty string counts as unset.
    return given != nullptr && *given != '\0' ? given : "/dev";
}

void UseSerialDeviceFolder(const std::string& folder) {
    {
        // The lock ends with this block, before the registry reads again: a call to
        // SerialDeviceFolder during that read would block on this non-recursive mutex.
        std::lock_guard hold(folderMutex);
        if (folder.empty()) {
            chosenFolder.reset();
        } else {
            chosenFolder = folder;
        }
    }
    // The registry presents the devices when it reads its file: read it again.
    const std::string registry = RegistryFilePath();
    if (!registry.empty()) UseRegistryFile(registry);
}

std::vector<SerialCommValue> SerialCommValues() {
    std::vector<SerialCommValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        std::array<char, 4096> path{};
        std::array<BYTE, 4096> data{};
        // RegEnumValue overwrites both sizes with the lengths it found, so each round must set
        // them to the full capacity again.
        DWORD pathSize = static_cast<DWORD>(path.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LONG rc = RegEnumValue(key, index, path.data(), &pathSize, nullptr, &type, data.data(), &dataSize);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (type != REG_SZ || pathSize == 0) continue;
        const auto* text = reinterpret_cast<const char*>(data.data());
        // String data may or may not end in a null, so the length stops at the first null or at
        // the data's size.
        values.push_back({std::string(path.data(), std::min<std::size_t>(pathSize, path.size())),
                          std::string(text, strnlen(text, std::min<std::size_t>(dataSize, data.size())))});
    }
    RegCloseKey(key);
    return values;
}

std::vector<std::string> MachineSerialDevices() {
    const std::string folder = SerialDeviceFolder();
    // The kernel's port types are consulted only for the real /dev; in another folder each
    // well-formed ttyS name is kept.
    return SerialDevicePaths(folder, folder == "/dev" ? "/sys/class/tty" : "");
}

}  // namespace qy
