// INI files as the profile calls read and edit them: the file's text is the input, with a section, a key
// and a buffer size drawn from its head.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/reply_stream.h"
#include "platform/win32/profile.h"
#include "platform/win32/thread.h"

namespace {

// One file per fuzzing process, in memory where the machine offers it: each edit replaces the file safely
// (written aside, synchronised, renamed), which on a disk would cost most of the run.
const std::string& IniPath() {
    static const std::string path = [] {
        std::error_code error;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path folder =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        return (folder / ("qy-fuzz-" + std::to_string(GetCurrentProcessId()) + ".ini")).string();
    }();
    return path;
}

void WriteFile(const std::string& path, const std::string& text) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(16);
    const DWORD bufferSize = input.ConsumeIntegralInRange<DWORD>(1, 64);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::string& path = IniPath();
    WriteFile(path, text);

    // Over-long guard bytes behind the size given catch a write past it.
    std::vector<char> buffer(bufferSize + 8, '\x7f');
    const auto intact = [&] {
        for (std::size_t i = bufferSize; i < buffer.size(); ++i) {
            if (buffer[i] != '\x7f') qy::fuzz::Violated();
        }
    };
    const DWORD n = GetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(), bufferSize, path.c_str());
    if (n >= bufferSize) qy::fuzz::Violated();
    intact();
    GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), bufferSize, path.c_str());
    intact();
    GetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(), bufferSize, path.c_str());
    intact();
    GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path.c_str());
    if (WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str())) {
        std::vector<char> back(value.size() + 2);
        GetPrivateProfileString(section.c_str(), key.c_str(), "", back.data(), static_cast<DWORD>(back.size()),
                                path.c_str());
    }
    WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, path.c_str());
    WritePrivateProfileString(section.c_str(), nullptr, nullptr, path.c_str());
    std::remove(path.c_str());
    return 0;
}
