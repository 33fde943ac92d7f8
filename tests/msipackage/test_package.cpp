/*
 * Builds small setup packages as SQLite files: the schema is laid down first, then rows are
 * inserted one at a time. A TestPackage keeps just the path; each insert, drop or schema run opens
 * its own connection through Db and closes it again, so a test can hand the path to other code
 * between calls. A failure to open, prepare or insert is thrown as std::runtime_error. Product
 * combines these calls into a ready package with two features, three components and a module
 * version.
 */
#include "tests/msipackage/test_package.h"

#include <sqlite3.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace qy::msitest {

namespace {

// Row inserts without naming columns, so the column order here is part of its contract: moving a
// column changes what existing calls store. A primary key makes a duplicate row fail, while tables
// without one, such as ModuleComponents, accept repeats. "Order" is quoted because it is an SQL
// keyword.
const char* const kSchema = R"(
CREATE TABLE Property (Property TEXT PRIMARY KEY, Value TEXT);
CREATE TABLE Feature (Feature TEXT PRIMARY KEY, Feature_Parent TEXT, Title TEXT, Description TEXT, Display INTEGER,
                      Level INTEGER, Directory_ TEXT, Attributes INTEGER);
CREATE TABLE Component (Component TEXT PRIMARY KEY, ComponentId TEXT, Directory_ TEXT, Attributes INTEGER,
                        Condition TEXT, KeyPath TEXT);
CREATE TABLE FeatureComponents (Feature_ TEXT, Component_ TEXT, PRIMARY KEY (Feature_, Component_));
CREATE TABLE Registry (Registry TEXT PRIMARY KEY, Root INTEGER, Key TEXT, Name TEXT, Value TEXT, Component_ TEXT);
CREATE TABLE RemoveRegistry (RemoveRegistry TEXT PRIMARY KEY, Root INTEGER, Key TEXT, Name TEXT, Component_ TEXT);
CREATE TABLE Upgrade (UpgradeCode TEXT, VersionMin TEXT, VersionMax TEXT, Language TEXT, Attributes INTEGER,
                      Remove TEXT, ActionProperty TEXT, PRIMARY KEY (UpgradeCode, VersionMin, VersionMax, Language, Attributes));
CREATE TABLE CustomAction (Action TEXT PRIMARY KEY, Type INTEGER, Source TEXT, Target TEXT);
CREATE TABLE Directory (Directory TEXT PRIMARY KEY, Directory_Parent TEXT, DefaultDir TEXT);
CREATE TABLE Control (Dialog_ TEXT, Control TEXT, Type TEXT, X INTEGER, Y INTEGER, Width INTEGER, Height INTEGER,
                      Attributes INTEGER, Property TEXT, Text TEXT, Control_Next TEXT, Help TEXT,
                      PRIMARY KEY (Dialog_, Control));
CREATE TABLE ListView (Property TEXT, "Order" INTEGER, Value TEXT, Text TEXT, Binary_ TEXT, PRIMARY KEY (Property, Value));
CREATE TABLE QYUpgrade (KeyComponent TEXT, ModuleID TEXT, PRIMARY KEY (KeyComponent, ModuleID));
CREATE TABLE ModuleComponents (Component TEXT, ModuleID TEXT, Language INTEGER);
CREATE TABLE QYModuleComponentProperty (ModuleID TEXT, KeyComponent TEXT, Property TEXT, Value TEXT);
CREATE TABLE QYLegacyUninstall (ModuleID TEXT, RegRoot INTEGER, RegKey TEXT, RegName TEXT);
CREATE TABLE QYFileCostSequence (Action TEXT PRIMARY KEY, Condition TEXT, Sequence INTEGER);
CREATE TABLE QYSelfReg (FilePath TEXT, Component_ TEXT, DependOn TEXT);
)";

struct Db {
    explicit Db(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
        // A test package is rebuilt for every case: nothing needs to survive a crash.
        sqlite3_exec(db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
    }
    ~Db() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied before sqlite3_free, as the message is SQLite's memory.
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in " + sql);
        }
    }
    sqlite3* db = nullptr;
};

}  // namespace

TestPackage::TestPackage(std::string path) : path_(std::move(path)) {
    // The schema uses plain CREATE TABLE, which fails where the tables already exist. The result
    // is ignored because there may be no file to remove.
    unlink(path_.c_str());
    Db(path_).Exec(kSchema);
}

// The KeepFile tag picks the constructor that neither deletes the file nor creates tables. The
// path is not checked until a row or a drop uses it.
TestPackage TestPackage::Existing(std::string path) { return TestPackage(std::move(path), KeepFile{}); }

void TestPackage::Row(const std::string& table, const std::vector<Cell>& cells) {
    Db db(path_);
    std::string sql = "INSERT INTO \"" + table + "\" VALUES (";
    // Three cells give VALUES (?, ?, ?). There must be one cell for each column of the table, or
    // the prepare below fails and throws.
    for (std::size_t i = 0; i < cells.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.db));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (cells[i].isNull) {
            sqlite3_bind_null(stmt, index);
        } else if (cells[i].isNumber) {
            sqlite3_bind_int(stmt, index, cells[i].number);
        } else {
            sqlite3_bind_text(stmt, index, cells[i].text.c_str(), -1, SQLITE_TRANSIENT);
        }
    }
    const int rc = sqlite3_step(stmt);
    // Finalized before the throw, since sqlite3_close refuses a connection that still has an open
    // statement.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error("insert into " + table + " failed");
}

void TestPackage::DropTable(const std::string& table) { Db(path_).Exec("DROP TABLE \"" + table + "\""); }

TestPackage TestPackage::Product(const std::string& path, const std::string& productCode, const std::string& name,
                                 const std::string& moduleId, const std::string& version) {
    TestPackage p(path);
    p.Row("Property", {"ProductCode", productCode});
    p.Row("Property", {"ProductName", name});
    p.Row("Property", {"SystemFolder", "C:\\Windows\\System32\\"});
    p.Row("Feature", {"Main", nullptr, "Main", nullptr, 1, 1, nullptr, 0});
    p.Row("Feature", {"Shared", "Main", "Shared", nullptr, 1, 1, nullptr, 0});
    // Skips the opening brace and takes eight characters, so a code starting "{1A2B3C4D-" gives
    // "{1A2B3C4D-0000-4000-8000-00000000A990}". App's id thus follows the product, while the two
    // module components have fixed ids that all products built here share. An empty product code
    // makes substr throw.
    p.Row("Component", {"App", "{" + productCode.substr(1, 8) + "-0000-4000-8000-00000000A990}", nullptr, 0, nullptr, nullptr});
    p.Row("Component", {"ModKey", "{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}", nullptr, 0, nullptr, nullptr});
    p.Row("Component", {"ModFile", "{6E8F1D22-3C4B-4D6E-8F70-8B9CAD1E2F30}", nullptr, 0, nullptr, nullptr});
    p.Row("FeatureComponents", {"Main", "App"});
    p.Row("FeatureComponents", {"Shared", "ModKey"});
    p.Row("FeatureComponents", {"Shared", "ModFile"});
    p.Row("QYUpgrade", {"ModKey", moduleId});
    p.Row("ModuleComponents", {"ModKey", moduleId, 0});
    p.Row("ModuleComponents", {"ModFile", moduleId, 0});
    std::istringstream parts(version);
    std::string part;
    for (const char* property : {"VersMajor", "VersMinor", "VersUpdate", "VersPhase", "VersBuild"}) {
        // "4.2.7" gives 4, 2, 7, 0, 0: once the text runs out, the remaining properties become
        // "0". Parts after the fifth are dropped, and an empty part in the middle is stored as
        // empty text.
        if (!std::getline(parts, part, '.')) part = "0";
        p.Row("QYModuleComponentProperty", {moduleId, "ModKey", property, part});
    }
    return p;
}

}  // namespace qy::msitest
