#pragma once
// Where the registry's tree lives: in memory only, or in a REGEDIT4 file shared by every process that
// names the same path. The caller (registry.cpp) holds its process lock around every Run.
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/registry_file_io.h"
#include "platform/win32/registry_tree.h"

namespace qy::reg {

// ERROR_WRITE_FAULT when the registry file cannot be written for a reason other than permissions.
inline constexpr LONG kErrorWriteFault = 29;

class Store {
public:
    enum class Access { Read, Write };
    // An operation on the tree; it sets changed when it altered the tree, and returns a Win32 error number.
    using Operation = std::function<LONG(Tree& tree, bool& changed)>;

    // An empty path keeps the tree in memory only.
    explicit Store(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }  // empty in memory

    // File store: takes the lock file "<path>.lock" (shared for Read, exclusive for Write), re-reads the
    // file when another process replaced or changed it, runs op and, when op changed the tree, writes the
    // file. A missing or unreadable file is an empty registry; a file that is not REGEDIT4 text is too, and
    // is kept as "<path>.corrupt" when the registry is next written. When writing fails the change is
    // dropped (the file is re-read next time) and the write error is returned. Each read of the file
    // presents the machine's serial devices (serial_devices.h); the store in memory presents none.
    LONG Run(Access access, const Operation& op);

    // What a person should know of the file, one sentence a line: a path that is a folder, the lines
    // (numbered from 1) that could not be read and are kept as they are. Empty when all is well, and for
    // the store in memory.
    std::string Problems();

private:
    void Refresh();
    LONG Save();

    std::string path_;
    Tree tree_;
    fileio::FileIdentity loaded_;  // the version of the file the tree reflects
    bool stale_ = true;            // the tree must be re-read before use
    bool corrupt_ = false;         // the file on disk is not ours to parse; keep it aside before writing
    std::vector<std::size_t> unread_;  // the lines of the file read that could not be read, from 1
};

}  // namespace qy::reg
