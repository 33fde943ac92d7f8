#pragma once
// One connection to a configuration database file, with nested transactions.
//
// Several processes may use one file (a device server loading its configuration while the configuration
// utility writes): each connection waits up to its busy time-out for another's lock before it fails, and
// the outermost transaction takes the write lock when it begins, so two writers queue instead of failing
// half-way. Every member takes the connection's own recursive lock, so the object may be called from more
// than one thread; a caller that needs several calls to stay together (a query and its reads) holds lock().
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/moxl/statement.h"

struct sqlite3;

namespace qy::moxl {

inline constexpr std::chrono::milliseconds kDefaultBusyTimeout{10000};

class Database {
public:
    // Opens an existing configuration database; never creates a file. Throws MoxlError(kCannotOpen) when
    // the file is missing, is not a database, or has another schema version. A file this process may not
    // write (fileio::IsReadOnlyFile) is opened for reading only: it reads as usual, and a transaction or
    // write on it throws MoxlError(kDatabaseFailure) saying the file is read-only.
    static std::unique_ptr<Database> Open(const std::string& path,
                                          std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    // Creates a new, empty configuration database with the current schema. Refuses (kCannotOpen) when
    // anything exists at the path, so an existing configuration is never overwritten.
    static void Create(const std::string& path);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }

    // Nested transactions: the outermost is a database transaction, inner ones are savepoints, so a
    // rollback undoes only the innermost one. Commit or rollback with none open throws kNoTransaction.
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    int transactionDepth() const;

    Statement Prepare(std::string_view sql);
    void Execute(std::string_view sql);
    sqlite3* handle() const { return db_; }
    std::recursive_mutex& lock() const { return mutex_; }

    // Only Open and Create make connections (the key keeps the constructor theirs).
    class Key {
        friend class Database;
        Key() = default;
    };
    Database(Key, sqlite3* db, std::string path, bool readOnly = false)
        : db_(db), path_(std::move(path)), readOnly_(readOnly) {}

private:

    [[noreturn]] void ThrowReadOnly() const;

    sqlite3* db_;
    std::string path_;
    bool readOnly_;
    int depth_ = 0;  // guarded by mutex_
    mutable std::recursive_mutex mutex_;
};

}  // namespace qy::moxl
