#include "platform/win32/registry_store.h"

#include <cerrno>
#include <cstdio>

#include "platform/win32/registry_text.h"

namespace qy::reg {

namespace {

LONG WriteErrorFromErrno(int err) {
    return (err == EACCES || err == EPERM || err == EROFS) ? ERROR_ACCESS_DENIED : kErrorWriteFault;
}

}  // namespace

LONG Store::Run(Access access, const Operation& op) {
    bool changed = false;
    if (path_.empty()) return op(tree_, changed);

    const bool write = access == Access::Write;
    // A reader need not create the directory: with no directory there is no file, and so nothing to lock.
    fileio::FileLock lock(path_ + ".lock", write, write);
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
    corrupt_ = read == fileio::ReadResult::Ok && !ParseRegedit4(text, tree_);
    if (corrupt_) tree_ = Tree();
    loaded_ = identity;
    stale_ = read == fileio::ReadResult::Failed;
}

LONG Store::Save() {
    if (corrupt_) {
        std::rename(path_.c_str(), (path_ + ".corrupt").c_str());
        corrupt_ = false;
    }
    const int err = fileio::ReplaceFileContents(path_, FormatRegedit4(tree_), &loaded_);
    stale_ = err != 0;
    return err == 0 ? ERROR_SUCCESS : WriteErrorFromErrno(err);
}

}  // namespace qy::reg
