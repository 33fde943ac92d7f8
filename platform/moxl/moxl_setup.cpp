/*
 * Makes a database path absolute, checks its length and records it in the registry value that a
 * manager reads when it is asked to open an empty path. Creating a database takes the same route,
 * with the file made in between.
 */
#include "platform/moxl/moxl_setup.h"

#include <filesystem>

#include "platform/moxl/database.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/moxl_error.h"
#include "platform/win32/registry.h"

namespace qy::moxl {

namespace {

// Checked before anything is created, so a path the readers would cut short leaves no file behind.
std::string AbsoluteDatabasePath(const std::string& path) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    // The path as given is tested too, since the absolute form of an empty one need not be empty.
    // An absolute path of 260 bytes passes and one of 261 throws.
    if (path.empty() || error || absolute.size() > kMaxDatabasePath) {
        throw MoxlError(E_INVALIDARG, "The database path \"" + path + "\" is empty or longer than " +
                                          std::to_string(kMaxDatabasePath) + " bytes.");
    }
    return absolute;
}

void WriteActiveDatabase(const std::string& absolute) {
    if (RegSetString(HKEY_LOCAL_MACHINE, kActiveDatabaseKey, kActiveDatabaseValue, absolute) != ERROR_SUCCESS) {
        throw MoxlError(E_FAIL, std::string("Cannot write the registry value \"") + kActiveDatabaseValue + "\".");
    }
}

}  // namespace

std::string SetActiveDatabase(const std::string& path) {
    const std::string absolute = AbsoluteDatabasePath(path);
    WriteActiveDatabase(absolute);
    return absolute;
}

std::string CreateActiveDatabase(const std::string& path) {
    const std::string absolute = AbsoluteDatabasePath(path);
    // The file comes first: when Create throws, the registry still names the earlier database.
    Database::Create(absolute);
    WriteActiveDatabase(absolute);
    return absolute;
}

}  // namespace qy::moxl
