#pragma once
// The module manager's own module: the shared run-time engine that this library's packages carry, counted up
// by each product that installs it and released by the last one to leave.
#include <array>
#include <string_view>

namespace zanfell {

inline constexpr std::string_view kModuleManagerId = "QYModuleManager.6C2D8E31_4A7F_4B90_8E15_D3A2C7F90B46";
// The engine's key; its "Usage Count" is the number of products that use the engine.
inline constexpr const char* kEngineKey = "Software\\Tarvex\\Common\\Runtime Engine";
// The shared-library reference counts, one value per file named by its full path.
inline constexpr const char* kSharedDllKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// The engine's files, relative to the system folder.
inline constexpr std::array<std::string_view, 10> kEngineFiles = {
    "qyrte.dll",          "qyrtecore.dll",      "qyrtedata.dll",   "qyrteui.dll",      "qyrtenet.dll",
    "qyrte\\qyrtefmt.dll", "qyrte\\qyrtesql.dll", "qyrte\\qyrte.tlb", "qyrte\\qyrteres.dll", "qyrte\\qyrte.err",
};

}  // namespace zanfell
