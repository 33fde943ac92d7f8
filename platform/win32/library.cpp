#include "platform/win32/library.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/win32/process.h"

namespace {

thread_local DWORD tLastError = 0;

void* Handle(HMODULE module) { return reinterpret_cast<void*>(module); }

// The handles LoadLibrary gave out, with their reference counts: the loader cannot tell a stale or made-up
// handle from a live one without risking a crash, so every call checks here first.
class OpenModules {
public:
    void Add(void* handle) {
        std::lock_guard lock(mutex_);
        ++counts_[handle];
    }

    bool Contains(void* handle) {
        std::lock_guard lock(mutex_);
        return counts_.contains(handle);
    }

    // Closes one reference; false for a handle that is not open.
    bool Release(void* handle) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(handle);
        if (it == counts_.end()) return false;
        if (--it->second == 0) counts_.erase(it);
        ::dlclose(handle);
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_map<void*, int> counts_;
};

OpenModules& Modules() {
    static OpenModules modules;
    return modules;
}

// The handles GetModuleHandle gave out, with the path the loader knows each by (empty: the main program).
// They hold no reference, so each use asks the loader whether the library is still loaded under that path.
class BorrowedModules {
public:
    void Add(void* handle, const std::string& path) {
        std::lock_guard lock(mutex_);
        paths_[handle] = path;
    }

    bool IsLive(void* handle) {
        std::string path;
        {
            std::lock_guard lock(mutex_);
            auto it = paths_.find(handle);
            if (it == paths_.end()) return false;
            path = it->second;
        }
        if (path.empty()) return true;
        void* now = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (now == nullptr) return false;
        ::dlclose(now);
        return now == handle;
    }

private:
    std::mutex mutex_;
    std::unordered_map<void*, std::string> paths_;
};

BorrowedModules& Borrowed() {
    static BorrowedModules borrowed;
    return borrowed;
}

bool IsKnown(void* handle) { return Modules().Contains(handle) || Borrowed().IsLive(handle); }

// The name the loader knows a loaded library by, matched as GetModuleHandle describes; empty when none.
std::string LoadedLibraryNamed(const char* name) {
    struct Search {
        std::string wanted;
        bool byPath;
        std::string found;
    } search{name, std::strchr(name, '/') != nullptr, {}};
    if (search.byPath) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(name, ec);
        if (!ec) search.wanted = absolute.lexically_normal().string();
    }
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
            const std::filesystem::path loaded(info->dlpi_name);
            const bool match = s.byPath ? loaded.lexically_normal().string() == s.wanted
                                        : loaded.filename().string() == s.wanted;
            if (!match) return 0;
            s.found = info->dlpi_name;
            return 1;
        },
        &search);
    return search.found;
}

const link_map* LinkMapOf(HMODULE module) {
    link_map* map = nullptr;
    if (::dlinfo(Handle(module), RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

const link_map* LinkMapContaining(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return nullptr;
    return map;
}

std::string MainProgramPath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

// The main program's entry in the loader's list has an empty name.
std::string PathOf(const link_map* map) {
    if (map == nullptr) return {};
    if (map->l_name == nullptr || map->l_name[0] == '\0') return MainProgramPath();
    std::error_code ec;
    auto absolute = std::filesystem::absolute(map->l_name, ec);
    return ec ? std::string(map->l_name) : absolute.lexically_normal().string();
}

// The file of dir whose name equals name without regard to case (Windows callers name "ITEMSTD.DLL" what
// lies here as "itemstd.dll"); empty when there is none.
std::string FileInFolder(const std::filesystem::path& dir, const char* name) {
    if (dir.empty()) return {};
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / name, ec)) return (dir / name).string();
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (::strcasecmp(it->path().filename().c_str(), name) == 0 && it->is_regular_file(ec)) return it->path().string();
    }
    return {};
}

// A bare name is looked for beside this library first, so the suite's libraries find each other wherever
// they are installed together.
std::string ResolveBareName(const char* name) {
    if (std::strchr(name, '/') != nullptr) return name;
    const std::string beside = FileInFolder(
        std::filesystem::path(qy::ModulePathOf(reinterpret_cast<const void*>(&ResolveBareName))).parent_path(), name);
    return beside.empty() ? name : beside;
}

// After the loader's own search, a bare name is looked for in the folders of PATH in turn, as Windows programs
// find the outside libraries they load by name.
std::string FindOnSearchPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || std::strchr(name, '/') != nullptr) return {};
    for (const char* start = path;; ++start) {
        const char* end = std::strchr(start, ':');
        const std::string folder(start, end != nullptr ? end : start + std::strlen(start));
        if (!folder.empty()) {
            if (std::string found = FileInFolder(folder, name); !found.empty()) return found;
        }
        if (end == nullptr) return {};
        start = end;
    }
}

// A symbol of the module itself, not one that the loader found in a library it depends on.
void* OwnSymbol(HMODULE module, const char* name) {
    void* symbol = ::dlsym(Handle(module), name);
    if (symbol == nullptr) return nullptr;
    const link_map* own = LinkMapOf(module);
    return own != nullptr && LinkMapContaining(symbol) == own ? symbol : nullptr;
}

const char* NameOfOrdinal(HMODULE module, WORD ordinal) {
    const auto* table = static_cast<const QyOrdinalExport*>(OwnSymbol(module, kQyOrdinalExportsSymbol));
    if (table == nullptr || ordinal == 0) return nullptr;
    for (; table->name != nullptr; ++table) {
        if (table->ordinal == ordinal) return table->name;
    }
    return nullptr;
}

}  // namespace

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

HMODULE LoadLibrary(LPCSTR path) {
    if (path == nullptr || path[0] == '\0') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string mapped = qy::MapWindowsPath(path);
    void* handle = mapped.empty() ? nullptr : ::dlopen(ResolveBareName(mapped.c_str()).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && !mapped.empty()) {
        if (const std::string found = FindOnSearchPath(mapped.c_str()); !found.empty())
            handle = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules().Add(handle);
    return reinterpret_cast<HMODULE>(handle);
}

HMODULE GetModuleHandle(LPCSTR name) {
    if (name == nullptr) {
        void* program = ::dlopen(nullptr, RTLD_LAZY);  // the main program: never unloaded, no count to keep
        Borrowed().Add(program, {});
        return reinterpret_cast<HMODULE>(program);
    }
    const std::string loaded = name[0] != '\0' ? LoadedLibraryNamed(name) : std::string();
    void* handle = loaded.empty() ? nullptr : ::dlopen(loaded.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ::dlclose(handle);  // the library stays loaded by whoever loaded it
    Borrowed().Add(handle, loaded);
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR nameOrOrdinal) {
    if (!IsKnown(Handle(module))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const char* name = nameOrOrdinal;
    if (name != nullptr && IS_INTRESOURCE(name))
        name = NameOfOrdinal(module, static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
    void* symbol = name != nullptr ? OwnSymbol(module, name) : nullptr;
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!Modules().Release(Handle(module))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string path;
    if (module == nullptr)
        path = MainProgramPath();
    else if (IsKnown(Handle(module)))
        path = PathOf(LinkMapOf(module));
    if (path.empty()) {
        buffer[0] = '\0';
        SetLastError(module == nullptr ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(copied);
}

namespace qy {

std::string ModulePathOf(const void* addressInside) { return PathOf(LinkMapContaining(addressInside)); }

}  // namespace qy
