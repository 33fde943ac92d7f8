#pragma once
// File handling shared by the registry file and the private profile files: the per-user settings
// directory, whole-file reads that tell which version of a file was read, replacement that never lets a
// reader see half a file, and an advisory lock file for callers in several processes.
#include <cstdint>
#include <string>
#include <string_view>

namespace qy::fileio {

// $HOME/.config/qy-servers (the account's home directory from the password database when HOME is unset).
std::string ConfigDirectory();

// Which version of a file is on disk: a replacement always changes the inode, a change in place the
// size or the modification time.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path);

// Whether this process may not write the existing file at path: its permission bits let no one write it
// (which binds root too, so that a file made read-only is read-only to every user), or the system refuses
// this process (permissions, a read-only file system). False for a path that names nothing.
bool IsReadOnlyFile(const std::string& path);

enum class ReadResult { Ok, Missing, Failed };
// Reads the whole file; identity (optional) describes the version read.
ReadResult ReadWholeFile(const std::string& path, std::string& text, FileIdentity* identity = nullptr);

// Writes text to a new file in path's directory, flushes it to disk and renames it over path, creating
// missing directories first. An existing file's permission bits are kept. Returns 0 or an errno value;
// identity (optional) describes the new file.
int ReplaceFileContents(const std::string& path, std::string_view text, FileIdentity* identity = nullptr);

// An advisory lock (flock) on the file at path, held for the object's lifetime. The lock file is created
// when missing, and with createDirectories its directory too. Locks taken by two objects in one process
// exclude each other as well, so a process serialises its own callers before taking one.
class FileLock {
public:
    FileLock(const std::string& path, bool exclusive, bool createDirectories);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    int error() const { return error_; }  // errno value when not locked

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace qy::fileio
