/*
 * Wraps the installer's handle-based calls so that custom actions can work with whole strings and
 * single rows. Property, record, formatted, path and product-name texts go through WholeText,
 * which sizes the buffer and gives an empty string on failure; a caller that must tell failure
 * from an empty value needs the status. Queries open a view, execute it and then fetch or insert,
 * with Handle objects releasing view and records on early returns too. Log messages are built in a
 * record and sent through the installation handle.
 */
#include "installer/zanfell/installer_calls.h"

#include <charconv>

namespace zanfell {

namespace {

// Asks for the length, then reads with room for it; a value that grew in between is asked for again.
template <typename Read>
std::string WholeText(Read read, UINT* status) {
    std::string text;
    DWORD size = 0;
    char probe[1] = {0};
    // A real buffer with size 0 makes the installer answer ERROR_MORE_DATA and put the needed
    // length into size. Any other answer skips the loop.
    UINT rc = read(probe, &size);
    for (int attempt = 0; rc == static_cast<UINT>(ERROR_MORE_DATA) && attempt < 4; ++attempt) {
        // The length comes back without the terminating null, but the size passed in has to count
        // it. For "1.2.3" the first call gives 5, the buffer and the size become 6, the second
        // call sets size to 5 again, and the resize below cuts the null off.
        text.assign(static_cast<std::size_t>(size) + 1, '\0');
        size = static_cast<DWORD>(text.size());
        rc = read(text.data(), &size);
    }
    if (status) *status = rc;
    // After four reads that were still too short, rc is ERROR_MORE_DATA and the partial text is
    // dropped.
    if (rc != ERROR_SUCCESS) return {};
    text.resize(size);
    return text;
}

}  // namespace

Handle ActiveDatabase(MSIHANDLE install, const char* action) {
    Handle database(MsiGetActiveDatabase(install));
    if (!database.get()) LogInfo(install, {{1, action}, {2, "the installation's database is not available"}});
    return database;
}

std::string PropertyText(MSIHANDLE install, const std::string& name, UINT* status) {
    return WholeText([&](char* buffer, DWORD* size) { return MsiGetProperty(install, name.c_str(), buffer, size); },
                     status);
}

std::string RecordText(MSIHANDLE record, UINT field) {
    return WholeText([&](char* buffer, DWORD* size) { return MsiRecordGetString(record, field, buffer, size); }, nullptr);
}

std::string FormattedText(MSIHANDLE install, const std::string& text) {
    // A record of no fields still has field 0, which MsiFormatRecord takes as the template.
    Handle record(MsiCreateRecord(0));
    MsiRecordSetString(record.get(), 0, text.c_str());
    return WholeText([&](char* buffer, DWORD* size) { return MsiFormatRecord(install, record.get(), buffer, size); },
                     nullptr);
}

std::string TargetPathText(MSIHANDLE install, const std::string& folder, UINT* status) {
    return WholeText([&](char* buffer, DWORD* size) { return MsiGetTargetPath(install, folder.c_str(), buffer, size); },
                     status);
}

std::optional<std::string> InstalledProductName(const std::string& productCode) {
    UINT status = 0;
    std::string name = WholeText(
        [&](char* buffer, DWORD* size) {
            return MsiGetProductInfo(productCode.c_str(), "InstalledProductName", buffer, size);
        },
        &status);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return name;
}

std::vector<std::string> ComponentClients(const std::string& componentId) {
    std::vector<std::string> clients;
    for (DWORD i = 0;; ++i) {
        // A product code is 38 characters with its braces, plus the terminating null.
        char product[39] = {0};
        // The index has to start at 0 and rise by one per call. Any failure ends the walk like the
        // regular end does, and the clients found so far are returned.
        if (MsiEnumClients(componentId.c_str(), i, product) != ERROR_SUCCESS) break;
        clients.emplace_back(product);
    }
    return clients;
}

UINT ForEachRow(MSIHANDLE database, const char* query, const std::vector<std::string>& params,
                const std::function<bool(MSIHANDLE record)>& row) {
    Handle view;
    UINT rc = MsiDatabaseOpenView(database, query, view.out());
    if (rc != ERROR_SUCCESS) return rc;
    // Without parameters this handle stays 0, which is what the execute call takes for a query
    // without ? marks.
    Handle values;
    if (!params.empty()) {
        values = Handle(MsiCreateRecord(static_cast<UINT>(params.size())));
        // Record fields count from 1, so params[0] goes to field 1 and fills the first ? of the
        // query.
        for (std::size_t i = 0; i < params.size(); ++i)
            MsiRecordSetString(values.get(), static_cast<UINT>(i + 1), params[i].c_str());
    }
    rc = MsiViewExecute(view.get(), values.get());
    if (rc != ERROR_SUCCESS) return rc;
    for (;;) {
        // The record is closed at the end of each pass, so row must not keep its handle. The view
        // belongs to this call alone, which lets row run queries of its own, as the feature tree
        // walk does.
        Handle record;
        rc = MsiViewFetch(view.get(), record.out());
        if (rc != ERROR_SUCCESS) break;
        if (!row(record.get())) {
            rc = ERROR_SUCCESS;
            break;
        }
    }
    MsiViewClose(view.get());
    return rc;
}

UINT InsertTemporaryRow(MSIHANDLE database, const char* query, const std::vector<FieldValue>& fields) {
    Handle view;
    UINT rc = MsiDatabaseOpenView(database, query, view.out());
    if (rc != ERROR_SUCCESS) return rc;
    rc = MsiViewExecute(view.get(), 0);
    if (rc != ERROR_SUCCESS) return rc;
    Handle record(MsiCreateRecord(static_cast<UINT>(fields.size())));
    // Fields are matched to columns by position, so their order has to be that of the columns the
    // query selects.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const UINT field = static_cast<UINT>(i + 1);
        if (fields[i].first) {
            int n = 0;
            // Text that is no number, or one too large for an int, leaves n at 0.
            std::from_chars(fields[i].second.data(), fields[i].second.data() + fields[i].second.size(), n);
            MsiRecordSetInteger(record.get(), field, n);
        } else {
            MsiRecordSetString(record.get(), field, fields[i].second.c_str());
        }
    }
    // A temporary row lives in the open database only and is not written to the package, whose
    // tables cannot be changed permanently while an installation runs.
    rc = MsiViewModify(view.get(), MSIMODIFY_INSERT_TEMPORARY, record.get());
    MsiViewClose(view.get());
    return rc;
}

void LogFields(MSIHANDLE install, MSIHANDLE logRecord, std::initializer_list<std::pair<UINT, std::string>> fields,
               bool clear) {
    // Field 0, when given, is the template that the other fields are put into; without it the
    // installer writes the fields out with their numbers. Fields not named here keep what the
    // record held before, which is why a reused record gets cleared.
    for (const auto& [field, text] : fields) MsiRecordSetString(logRecord, field, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, logRecord);
    if (clear) MsiRecordClearData(logRecord);
}

void LogInfo(MSIHANDLE install, std::initializer_list<std::pair<UINT, std::string>> fields) {
    Handle record(MsiCreateRecord(8));
    LogFields(install, record.get(), fields, false);
}

}  // namespace zanfell
