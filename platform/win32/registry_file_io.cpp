/*
 * Reads and replaces files whole, takes advisory locks on them, and describes a file's state so
 * that a caller can tell whether it changed. Reading and replacing take no lock themselves; a
 * caller that needs a read and a later write to belong together must hold a FileLock around both.
 * Replacing renames a new file over the old one, so a lock taken on the replaced path itself would
 * stay with the old file. The functions that write return 0 or an errno value.
 */
#include "platform/win32/registry_file_io.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qy::fileio {

namespace {

// The time is folded into nanoseconds: 2 s and 5 ns become 2000000005. A replaced file normally
// differs in inode even if its size and time agree.
FileIdentity IdentityFromStat(const struct stat& st) {
    return FileIdentity{true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// write may take only part of the text. If it accepts 4 of 10 bytes, the loop goes on with the
// remaining 6.
int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int CreateParentDirectories(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no directory to create.
    if (parent.empty()) return 0;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return ec ? ec.value() : 0;
}

// Unique within the machine, so writers in two processes (or two threads) never share a temporary file.
std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // The temporary file sits beside the target, which keeps the later rename within one
    // directory.
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

std::string ConfigDirectory() {
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else if (const struct passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    return home + "/.config/qy-servers";
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    // A file that does not exist, or cannot be examined, does not count as read-only.
    if (::stat(path.c_str(), &st) != 0) return false;
    // The mode bits are tested first because access lets root write even where no write bit is
    // set.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

FileIdentity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileIdentity{};
    return IdentityFromStat(st);
}

ReadResult ReadWholeFile(const std::string& path, std::string& text, FileIdentity* identity) {
    text.clear();
    if (identity != nullptr) *identity = FileIdentity{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOTDIR means that a part of the path is a file, so nothing can exist below it. A directory
    // does open here, but reading it fails and gives Failed.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    ReadResult result = ReadResult::Ok;
    if (::fstat(fd, &st) != 0) {
        result = ReadResult::Failed;
    } else {
        // Taken from the open descriptor, so it describes the file being read even if the path is
        // replaced meanwhile. Taken before reading, so a later write to the file shows up as a
        // difference.
        if (identity != nullptr) *identity = IdentityFromStat(st);
        std::vector<char> chunk(64 * 1024);
        while (true) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                result = ReadResult::Failed;
                break;
            }
            text.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Text read before a failure is dropped, so the caller does not get part of a file.
    if (result != ReadResult::Ok) text.clear();
    return result;
}

int ReplaceFileContents(const std::string& path, std::string_view text, FileIdentity* identity) {
    if (const int err = CreateParentDirectories(path); err != 0) return err;
    const std::string temporary = TemporaryNameFor(path);
    // O_EXCL makes the open fail rather than reuse a file that already has this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = 0;
    struct stat original {};
    // An existing file's permission bits carry over to its replacement; a new file keeps 0666 less
    // the umask.
    if (::stat(path.c_str(), &original) == 0 && ::fchmod(fd, original.st_mode & 07777) != 0) err = errno;
    if (err == 0) err = WriteAll(fd, text);
    // The data must be on disk before the rename, or a crash could leave the name pointing at an
    // incomplete file.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    struct stat written {};
    // The rename keeps inode, size and modification time, so this identity matches what IdentityOf
    // finds at path afterwards.
    if (err == 0 && ::fstat(fd, &written) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
    // Until the rename succeeds the old file is untouched, so only the temporary one needs
    // removing.
    if (err != 0) {
        ::unlink(temporary.c_str());
        return err;
    }
    if (identity != nullptr) *identity = IdentityFromStat(written);
    return 0;
}

FileLock::FileLock(const std::string& path, bool exclusive, bool createDirectories) {
    if (createDirectories) error_ = CreateParentDirectories(path);
    if (error_ != 0) return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    // Waits until the lock is granted, and starts again when a signal interrupts the wait.
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            error_ = errno;
            ::close(fd);
            return;
        }
    }
    // Stored only once the lock is held, so the destructor has nothing to close after a failure.
    fd_ = fd;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace qy::fileio
