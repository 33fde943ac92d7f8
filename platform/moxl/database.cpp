#include "platform/moxl/database.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/moxl/moxl_error.h"
#include "platform/moxl/schema.h"
#include "platform/win32/registry_file_io.h"

namespace qy::moxl {

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

Connection OpenConnection(const std::string& path, int flags, std::chrono::milliseconds busyTimeout) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) {
        const std::string reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw MoxlError(kCannotOpen, "Cannot open the configuration database " + path + ": " + reason);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(busyTimeout.count()));
    return db;
}

int UserVersion(sqlite3* db, const std::string& path) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &raw, nullptr) != SQLITE_OK) {
        throw MoxlError(kCannotOpen, path + " is not a configuration database: " + sqlite3_errmsg(db));
    }
    Statement pragma(db, raw);
    try {
        pragma.Step();
    } catch (const MoxlError& error) {
        throw MoxlError(kCannotOpen, path + " is not a configuration database: " + error.what());
    }
    return sqlite3_column_int(raw, 0);
}

// The file as an immutable database's URI: the characters a URI gives a meaning to are escaped.
std::string ReadOnlyUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    return uri + "?mode=ro&immutable=1";
}

std::string SavepointName(int depth) { return "\"moxl level " + std::to_string(depth) + "\""; }

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, std::chrono::milliseconds busyTimeout) {
    // SQLite would create a missing file; the file must exist (and be ours) before we touch it.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw MoxlError(kCannotOpen, "The configuration database " + path + " does not exist.");
    }
    const bool readOnly = fileio::IsReadOnlyFile(path);
    Connection db = OpenConnection(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, busyTimeout);
    int version = 0;
    try {
        version = UserVersion(db.get(), path);
    } catch (const MoxlError&) {
        if (!readOnly) throw;
        // A write-ahead-logged file read where its shared-memory file cannot be made (a folder this process
        // may not write): nobody can be writing a read-only file, so read it as the unchanging file it is.
        db = OpenConnection(ReadOnlyUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, busyTimeout);
        version = UserVersion(db.get(), path);
    }
    if (version != kSchemaVersion) {
        throw MoxlError(kCannotOpen, path + " is not a configuration database of schema version " +
                                         std::to_string(kSchemaVersion) + " (found " + std::to_string(version) +
                                         ").");
    }
    // With write-ahead logging, NORMAL still never corrupts the file; a power cut may lose the last commits.
    if (!readOnly) sqlite3_exec(db.get(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    return std::make_unique<Database>(Key{}, db.release(), path, readOnly);
}

void Database::Create(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        throw MoxlError(kCannotOpen, "Will not create a configuration database over the existing " + path + ".");
    }
    Connection db = OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kDefaultBusyTimeout);
    Database database(Key{}, db.release(), path);
    // Write-ahead logging (kept in the file): readers never wait for a writer, and a commit costs one sync.
    database.Execute("PRAGMA journal_mode = WAL");
    database.BeginTransaction();
    try {
        CreateSchema(database.handle());
        database.CommitTransaction();
    } catch (...) {
        database.RollbackTransaction();
        throw;
    }
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::ThrowReadOnly() const {
    throw MoxlError(kDatabaseFailure, "The configuration database " + path_ + " is read-only.");
}

void Database::BeginTransaction() {
    std::lock_guard hold(mutex_);
    if (readOnly_) ThrowReadOnly();
    // IMMEDIATE takes the write lock now (waiting up to the busy time-out), so the transaction cannot fail
    // later on a lock upgrade that another writer holds.
    Execute(depth_ == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT " + SavepointName(depth_));
    ++depth_;
}

void Database::CommitTransaction() {
    std::lock_guard hold(mutex_);
    if (depth_ == 0) throw MoxlError(kNoTransaction, "Commit without a transaction.");
    Execute(depth_ == 1 ? std::string("COMMIT") : "RELEASE " + SavepointName(depth_ - 1));
    --depth_;
}

void Database::RollbackTransaction() {
    std::lock_guard hold(mutex_);
    if (depth_ == 0) throw MoxlError(kNoTransaction, "Rollback without a transaction.");
    if (sqlite3_get_autocommit(db_) != 0) {
        // The engine already rolled the whole transaction back after a failure (a full disk, say).
        depth_ = 0;
        return;
    }
    if (depth_ == 1) {
        Execute("ROLLBACK");
    } else {
        const std::string name = SavepointName(depth_ - 1);
        Execute("ROLLBACK TO " + name);
        Execute("RELEASE " + name);
    }
    --depth_;
}

int Database::transactionDepth() const {
    std::lock_guard hold(mutex_);
    return depth_;
}

Statement Database::Prepare(std::string_view sql) {
    std::lock_guard hold(mutex_);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        throw MoxlError(kDatabaseFailure, sqlite3_errmsg(db_));
    }
    Statement statement(db_, raw);
    if (readOnly_ && sqlite3_stmt_readonly(raw) == 0) ThrowReadOnly();
    return statement;
}

void Database::Execute(std::string_view sql) {
    std::lock_guard hold(mutex_);
    Prepare(sql).Run();
}

}  // namespace qy::moxl
