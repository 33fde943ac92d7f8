#pragma once
// Small setup packages for the tests: a SQLite file with the installer's standard tables and the suite's
// custom tables, filled row by row (values bound, so any text is stored as written).
#include <string>
#include <vector>

namespace qy::msitest {

struct Cell {
    Cell(const char* t) : text(t ? t : ""), isNull(!t) {}
    Cell(std::string t) : text(std::move(t)) {}
    Cell(int n) : number(n), isNumber(true) {}
    std::string text;
    int number = 0;
    bool isNumber = false;
    bool isNull = false;
};

class TestPackage {
public:
    // Creates the file with every table (empty); an existing file is replaced.
    explicit TestPackage(std::string path);
    // The package at path as it is.
    static TestPackage Existing(std::string path);
    void Row(const std::string& table, const std::vector<Cell>& cells);
    void DropTable(const std::string& table);
    const std::string& path() const { return path_; }

    // A product with the features Main (top) and Shared (under Main): Main holds the component App, Shared
    // holds the module's key component ModKey and its component ModFile; the module's version properties.
    static TestPackage Product(const std::string& path, const std::string& productCode, const std::string& name,
                               const std::string& moduleId, const std::string& version);

private:
    struct KeepFile {};
    TestPackage(std::string path, KeepFile) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace qy::msitest
