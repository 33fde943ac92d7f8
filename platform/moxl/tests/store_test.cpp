// The SQLite layer beneath the automation objects: opening and creating files, the busy time-out between
// two connections, and the guard that lets only one read-only query run.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/moxl/database.h"
#include "platform/moxl/moxl_error.h"
#include "platform/moxl/query_result.h"
#include "platform/moxl/row_store.h"
#include "platform/moxl/schema.h"
#include "temp_dir.h"

namespace qy::moxl {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// Turns a call's outcome into one comparable code: S_OK when it returns, the error's own code when
// it throws MoxlError. An exception of another type is not caught here and fails the test that
// made the call.
SCODE CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const MoxlError& error) {
        return error.code();
    }
    return S_OK;
}

// Gives each test a fresh configuration database and one open connection to it. The member order
// matters: path_ is computed from dir_, and db_ comes last so that the connection is closed before
// the directory is removed.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Create has to come first, because Open refuses a missing file instead of making one.
        Database::Create(path_);
        db_ = Database::Open(path_);
    }

    std::size_t ServerRows(Database& db) { return RunReadOnlyQuery(db, "SELECT * FROM servers").rows.size(); }

    TempDir dir_;
    std::string path_ = dir_.File("config.db");
    std::unique_ptr<Database> db_;
};

TEST(DatabaseFileTest, OpenRefusesWhatIsNotAConfigurationDatabase) {
    TempDir dir;
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "not a database, just some words that are long enough to fill a header page";
    const std::string foreign = dir.File("foreign.db");
    // A sound SQLite file that lacks the configuration tables, made through the raw library so
    // that none of the layer under test takes part.
    sqlite3* raw = nullptr;
    sqlite3_open(foreign.c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    for (const std::string& path : {dir.File("missing.db"), text, foreign, dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(CodeOf([&] { Database::Open(path); }), kCannotOpen);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.db"))) << "opening must never create the file";
}

TEST(DatabaseFileTest, CreateNeverOverwritesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.File("config.db");
    std::ofstream(path) << "keep me";
    // The error alone would not prove the file was spared, so the content is read back as well.
    EXPECT_EQ(CodeOf([&] { Database::Create(path); }), kCannotOpen);
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(StoreTest, WriterWaitsOnlyUpToItsBusyTimeOut) {
    // A time-out of 20 ms keeps the expected failure short.
    auto impatient = Database::Open(path_, std::chrono::milliseconds(20));
    db_->BeginTransaction();
    // The second connection fails at BeginTransaction, before it writes a row, so the write lock
    // is contested when a transaction begins and not at its first change.
    EXPECT_EQ(CodeOf([&] { impatient->BeginTransaction(); }), kDatabaseFailure);
    // A begin that failed must not be counted, or the next BeginTransaction would be taken for a
    // nested one and the depth would never return to 0.
    EXPECT_EQ(impatient->transactionDepth(), 0);
    db_->CommitTransaction();
    impatient->BeginTransaction();
    impatient->CommitTransaction();
}

// One query with the code it must end in. The text is a std::string because one case carries a NUL
// byte in its middle, which a C string would cut off.
struct GuardCase {
    const char* name;
    std::string sql;
    SCODE expected;  // S_OK when the query runs
};

TEST_F(StoreTest, OnlyOneReadOnlyQueryRuns) {
    const std::string attached = dir_.File("attached.db");
    // Two kinds of failure are kept apart: kStatementRefused for text the guard turns away, and
    // kDatabaseFailure for a single read that SQLite itself cannot run, such as one on an unknown
    // table.
    const GuardCase cases[] = {
        {"plain query", "SELECT * FROM servers", S_OK},
        {"trailing semicolon and comments", "SELECT 1; -- done\n /* really */ ;", S_OK},
        {"common table expression", "WITH x(a) AS (SELECT 1) SELECT a FROM x", S_OK},
        {"bracketed names", "SELECT [resource name] FROM [generic resources] WHERE [type] = 'x'", S_OK},
        {"second statement", "SELECT 1; SELECT 2", kStatementRefused},
        {"spliced delete", "SELECT * FROM servers WHERE [server name] = 'x'; DELETE FROM servers; --'",
         kStatementRefused},
        {"delete", "DELETE FROM servers", kStatementRefused},
        {"insert", "INSERT INTO servers ([server name]) VALUES ('Intruder')", kStatementRefused},
        {"update", "UPDATE servers SET category = 'x'", kStatementRefused},
        {"drop", "DROP TABLE servers", kStatementRefused},
        {"create", "CREATE TABLE t(a)", kStatementRefused},
        {"begin", "BEGIN", kStatementRefused},
        {"commit", "COMMIT", kStatementRefused},
        {"rollback", "ROLLBACK", kStatementRefused},
        {"savepoint", "SAVEPOINT s", kStatementRefused},
        {"attach", "ATTACH DATABASE '" + attached + "' AS a", kStatementRefused},
        {"pragma write", "PRAGMA user_version = 7", kStatementRefused},
        {"pragma that answers a row and resets the connection", "PRAGMA busy_timeout = 1", kStatementRefused},
        {"empty", "", kStatementRefused},
        {"comment only", "  -- nothing", kStatementRefused},
        {"NUL hides a write", "SELECT 1\0; DELETE FROM servers"s, kStatementRefused},
        {"unknown table", "SELECT * FROM nowhere", kDatabaseFailure},
    };
    RowStore servers(*db_, ServersTable());
    servers.Create({"Rudlow"});
    // An open transaction gives the COMMIT, ROLLBACK and SAVEPOINT cases something to act on; the
    // depth must still be 1 after each case.
    db_->BeginTransaction();
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeOf([&] { RunReadOnlyQuery(*db_, c.sql); }), c.expected);
        EXPECT_EQ(db_->transactionDepth(), 1);
    }
    db_->CommitTransaction();  // would throw had a refused COMMIT or ROLLBACK ended the transaction
    // Still the one row made above: no delete or drop took it away and no insert added a second.
    EXPECT_EQ(ServerRows(*db_), 1u);
    EXPECT_EQ(CodeOf([&] { Database::Open(path_)->transactionDepth(); }), S_OK);
    EXPECT_FALSE(std::filesystem::exists(attached));
}

// A file no one may write is opened for reading: its rows read as usual, and every write is refused with
// a message that says the file is read-only, leaving the file as it was.
TEST_F(StoreTest, AReadOnlyFileReadsAndRefusesWritesSayingSo) {
    RowStore(*db_, ServersTable()).Create({"Rudlow"});
    // Closes the writable connection first, so that the file is next opened under its new
    // permissions.
    db_.reset();
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::unique_ptr<Database> db = Database::Open(path_);
    EXPECT_TRUE(db->readOnly());
    EXPECT_EQ(ServerRows(*db), 1u);
    RowStore servers(*db, ServersTable());
    EXPECT_TRUE(servers.Exists({"Rudlow"}));
    // One entry for each way to write: a transaction, the row store's create and delete, and plain
    // SQL. They must all end in the same code and message.
    const std::function<void()> writes[] = {
        [&] { db->BeginTransaction(); },
        [&] { servers.Create({"Torwick"}); },
        [&] { servers.Delete({"Rudlow"}); },
        [&] { db->Execute("UPDATE servers SET Category = 'x'"); },
    };
    for (const auto& write : writes) {
        // Caught by hand rather than through CodeOf, since the message is checked along with the
        // code.
        try {
            write();
            ADD_FAILURE() << "a write went through";
        } catch (const MoxlError& error) {
            EXPECT_EQ(error.code(), kDatabaseFailure);
            EXPECT_EQ(std::string(error.what()), "The configuration database " + path_ + " is read-only.");
        }
    }
    // The refused BeginTransaction must leave no transaction counted as open.
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(ServerRows(*db), 1u);
    // With the owner's write permission back, a new Open is writable again, so read-only is
    // decided from the file at each opening.
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(Database::Open(path_)->readOnly());
}

}  // namespace
}  // namespace qy::moxl
