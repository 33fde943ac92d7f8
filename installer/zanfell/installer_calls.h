#pragma once
// The installer calls of the custom actions, in whole values: every text is read by asking its length first,
// so no value is cut at a fixed buffer size, and every query takes its values as ? parameters.
// Handles are owned by the objects below and closed when they go. Called on the custom action's thread.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/msi/msi_api.h"

namespace zanfell {

// An installer handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(MSIHANDLE h) : h_(h) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, 0)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            h_ = std::exchange(other.h_, 0);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    MSIHANDLE get() const { return h_; }
    MSIHANDLE* out() {
        Reset();
        return &h_;
    }
    void Reset() {
        if (h_) MsiCloseHandle(h_);
        h_ = 0;
    }

private:
    MSIHANDLE h_ = 0;
};

// The installation's database; 0 in a deferred action, where that is logged for the action.
Handle ActiveDatabase(MSIHANDLE install, const char* action);

// A property's whole text; status (when given) gets the installer's answer.
std::string PropertyText(MSIHANDLE install, const std::string& name, UINT* status = nullptr);
std::string RecordText(MSIHANDLE record, UINT field);
// text as installer formatted text ([Property] references and the like resolved), whole.
std::string FormattedText(MSIHANDLE install, const std::string& text);
// The folder of a Directory row or property, whole; status (when given) gets the installer's answer.
std::string TargetPathText(MSIHANDLE install, const std::string& folder, UINT* status = nullptr);
// The installed product's name; nullopt when the installer does not know the product.
std::optional<std::string> InstalledProductName(const std::string& productCode);
// The products that use a component (by ComponentId), walked by index until the installer says no more.
std::vector<std::string> ComponentClients(const std::string& componentId);

// Runs a query with its ? values and calls row for every row until it answers false. Returns
// ERROR_BAD_QUERY_SYNTAX (or another open or execute failure), ERROR_NO_MORE_ITEMS after the last row, or
// ERROR_SUCCESS when row stopped the walk, or the fetch's failure.
UINT ForEachRow(MSIHANDLE database, const char* query, const std::vector<std::string>& params,
                const std::function<bool(MSIHANDLE record)>& row);

// Opens a view on query, executes it and inserts fields as one temporary row; the insert's status, or the
// open's failure.
using FieldValue = std::pair<bool, std::string>;  // {true, n} sets the field as the number n
UINT InsertTemporaryRow(MSIHANDLE database, const char* query, const std::vector<FieldValue>& fields);
inline FieldValue Text(std::string text) { return {false, std::move(text)}; }
inline FieldValue Number(long long n) { return {true, std::to_string(n)}; }

// Sets the given fields of the log record, sends it as an information message and, when clear, clears it.
void LogFields(MSIHANDLE install, MSIHANDLE logRecord, std::initializer_list<std::pair<UINT, std::string>> fields,
               bool clear = true);
// The same on a record of its own (eight fields), for a custom action without a log record.
void LogInfo(MSIHANDLE install, std::initializer_list<std::pair<UINT, std::string>> fields);

}  // namespace zanfell
