#pragma once
// A setup package: a SQLite file of installer tables, copied into memory when an installation opens it, so
// that temporary rows live exactly as long as the installation and the package file is never changed.
// One installation's views and records use it under the handle table's lock (not thread-safe by itself).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/msi/query_plan.h"
#include "platform/msi/record.h"
#include "platform/win32/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qy::msi {

class PackageDatabase;

// A view: a query checked against the package's tables, prepared once, run with its parameters.
class View {
public:
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    UINT Execute(const Record* params);
    // ERROR_NO_MORE_ITEMS at the end; ERROR_INVALID_HANDLE_STATE before Execute.
    UINT Fetch(Record& out);
    UINT InsertTemporary(const Record& row);
    UINT Delete(const Record& fetched);
    void Close();
    unsigned columnCount() const { return static_cast<unsigned>(columns_.size()); }

private:
    friend class PackageDatabase;
    View() = default;

    PackageDatabase* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QueryPlan plan_;
    std::vector<std::string> columns_;  // the output columns of a one-table view (for inserts)
    bool executed_ = false;
    bool singleTable_ = false;
};

class PackageDatabase {
public:
    // nullptr when the file is missing or is not a database.
    static std::unique_ptr<PackageDatabase> Open(const std::string& path);
    ~PackageDatabase();
    PackageDatabase(const PackageDatabase&) = delete;
    PackageDatabase& operator=(const PackageDatabase&) = delete;

    // ERROR_BAD_QUERY_SYNTAX for a query outside the language or with unknown or ambiguous names.
    UINT OpenView(const std::string& query, std::unique_ptr<View>& view);
    // Every row of a table as records (each field in column order), for the installer's own steps.
    std::vector<Record> Rows(const std::string& table);
    bool HasTable(const std::string& table) const;
    // The table's name as the package spells it, and its columns in order (empty when there is no table).
    std::vector<std::string> Columns(const std::string& table) const;
    sqlite3* handle() const { return db_; }

private:
    explicit PackageDatabase(sqlite3* db) : db_(db) {}
    std::string CanonicalTable(const std::string& table) const;
    sqlite3* db_;
};

}  // namespace qy::msi
