/*
 * Serves each registry operation from an in-memory tree that is brought up to date with its file
 * first. Run takes the lock, Refresh re-reads the file if its identity changed, the operation
 * works on the tree, and Save writes the whole tree back if it was altered. The order matters: the
 * lock spans all the steps, so another process following the same protocol cannot write between
 * the read and the save.
 */
#include "platform/win32/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/win32/registry.h"
#include "platform/win32/registry_text.h"
#include "platform/win32/serial_devices.h"

namespace qy::reg {

namespace {

// The machine's serial devices under HKLM "HARDWARE\DEVICEMAP\SERIALCOMM", shown but never written.
void PresentSerialDevices(Tree& tree) {
    const std::vector<std::string> devices = MachineSerialDevices();
    if (devices.empty()) return;
    Key* key = &tree.Root(Hive::LocalMachine);
    for (const char* part : {"HARDWARE", "DEVICEMAP", "SERIALCOMM"}) {
        bool created = false;
        key = &key->AddSubkey(part, &created);
        // Only keys created here are marked; one the file already described stays stored and is
        // still written out.
        if (created) key->MarkPresented(true);
    }
    for (const std::string& path : devices) {
        std::vector<BYTE> data(path.begin(), path.end());
        data.push_back(0);
        key->Present(path, REG_SZ, std::move(data));
    }
}

LONG WriteErrorFromErrno(int err) {
    return (err == EACCES || err == EPERM || err == EROFS) ? ERROR_ACCESS_DENIED : kErrorWriteFault;
}

}  // namespace

LONG Store::Run(Access access, const Operation& op) {
    bool changed = false;
    // In memory there is nothing to lock, re-read or save, so the changed flag is ignored.
    if (path_.empty()) return op(tree_, changed);

    const bool write = access == Access::Write;
    // A reader need not create the directory: with no directory there is no file, and so nothing to lock.
    fileio::FileLock lock(path_ + ".lock", write, write);
    // A reader goes on without the lock, a writer must not.
    if (!lock.locked() && write) return WriteErrorFromErrno(lock.error());
    Refresh();
    const LONG result = op(tree_, changed);
    if (changed) {
        if (const LONG saved = Save(); saved != ERROR_SUCCESS) return saved;
    }
    return result;
}

void Store::Refresh() {
    if (!stale_ && fileio::IdentityOf(path_) == loaded_) return;
    std::string text;
    fileio::FileIdentity identity;
    const fileio::ReadResult read = fileio::ReadWholeFile(path_, text, &identity);
    tree_ = Tree();
    unread_.clear();
    corrupt_ = read == fileio::ReadResult::Ok && !ParseRegedit4(text, tree_, &unread_);
    if (corrupt_) tree_ = Tree();
    // Runs after parsing, so a stored value with a device's name wins over the presented one.
    PresentSerialDevices(tree_);
    loaded_ = identity;
    stale_ = read == fileio::ReadResult::Failed;
}

std::string Store::Problems() {
    if (path_.empty()) return {};
    std::error_code error;
    if (std::filesystem::is_directory(path_, error)) {
        return "the registry file " + path_ + " is a folder; name a file (QY_REGISTRY) or remove the folder\n";
    }
    std::string problems;
    // Going through Run refreshes unread_ and corrupt_ first; changed stays false, so asking never
    // writes the file.
    Run(Access::Read, [&](Tree&, bool&) -> LONG {
        for (const std::size_t line : unread_) {
            problems += "line " + std::to_string(line) + " of the registry file " + path_ +
                        " cannot be read; it is kept as it is\n";
        }
        if (corrupt_) {
            problems += "the registry file " + path_ + " does not begin with REGEDIT4; it is read as empty and kept as " +
                        path_ + ".corrupt when the registry is next written\n";
        }
        return ERROR_SUCCESS;
    });
    return problems;
}

LONG Store::Save() {
    if (corrupt_) {
        std::rename(path_.c_str(), (path_ + ".corrupt").c_str());
        corrupt_ = false;
    }
    // Recording the new file's identity in loaded_ spares the next Run from re-reading its own
    // write. On failure stale_ forces a re-read, which discards the unsaved change.
    const int err = fileio::ReplaceFileContents(path_, FormatRegedit4(tree_), &loaded_);
    stale_ = err != 0;
    return err == 0 ? ERROR_SUCCESS : WriteErrorFromErrno(err);
}

}  // namespace qy::reg
