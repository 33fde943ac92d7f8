// The summary dialog's confirmation lists, and the switches that turn fixed features on.
#include <charconv>
#include <optional>
#include <string>

#include "installer/zanfell/custom_actions.h"
#include "installer/zanfell/installer_calls.h"

using namespace zanfell;

namespace {

// These are values of the ListView table's Property column. Each names one of the two lists, and
// ClearListView and AddListViewRow tell the lists apart by it.
constexpr const char* kInstallList = "CONFIRMATION_INSTALL";
constexpr const char* kRemoveList = "CONFIRMATION_REMOVE";

// A decimal text; nullopt when it is not one whole number.
std::optional<long long> Decimal(const std::string& text) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text has to be consumed: "3" gives 3, while "3a" stops before the end and gives
    // nullopt. Empty text and a number beyond long long set ec and give nullopt as well.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// Deletes the list's rows one by one until none is left or a delete fails.
void ClearListView(MSIHANDLE install, MSIHANDLE database, const char* property) {
    Handle view;
    UINT rc = MsiDatabaseOpenView(database, "SELECT * FROM ListView WHERE Property = ?", view.out());
    Handle params(MsiCreateRecord(1));
    MsiRecordSetString(params.get(), 1, property);
    if (rc == ERROR_SUCCESS) rc = MsiViewExecute(view.get(), params.get());
    while (rc == ERROR_SUCCESS) {
        Handle row;
        rc = MsiViewFetch(view.get(), row.out());
        if (rc == ERROR_SUCCESS) rc = MsiViewModify(view.get(), MSIMODIFY_DELETE, row.get());
    }
    // ERROR_NO_MORE_ITEMS from the fetch is the normal end, also for a list that was empty from
    // the start. Any other status comes from the open, execute, fetch or delete that broke off the
    // loop.
    if (rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS))
        LogInfo(install, {{1, "DetectFeatureActionState - rows not cleared"}, {2, property}, {3, std::to_string(rc)}});
}

// The number goes in twice: as Order, which together with Property is the table's key, and as text
// in Value. A caller therefore must not repeat a number within one list.
void AddListViewRow(MSIHANDLE install, MSIHANDLE database, const std::string& text, int number, const char* property) {
    // Columns: Property, Order, Value, Text, Binary_ (no icon).
    const UINT rc = InsertTemporaryRow(database, "SELECT * FROM ListView",
                                       {Text(property), Number(number), Text(std::to_string(number)), Text(text), Text("")});
    if (rc != ERROR_SUCCESS)
        LogInfo(install, {{1, "DetectFeatureActionState - row not added"}, {2, property}, {3, text}, {4, std::to_string(rc)}});
}

UINT EnableFeature(MSIHANDLE install, const char* feature) {
    const UINT rc = MsiSetFeatureState(install, feature, INSTALLSTATE_LOCAL);
    if (rc != ERROR_SUCCESS) LogInfo(install, {{1, "Feature not switched on"}, {2, feature}, {3, std::to_string(rc)}});
    return rc;
}

// The actions whose failure is only logged: they always let the installation go on.
UINT EnableFeatureOrLog(MSIHANDLE install, const char* feature) {
    // The status is dropped here because EnableFeature has already logged it.
    EnableFeature(install, feature);
    return 0;
}

}  // namespace

extern "C" UINT DetectFeatureActionState(MSIHANDLE install) {
    const Handle database = ActiveDatabase(install, "DetectFeatureActionState");
    if (!database.get()) return 0;
    // Without a readable INSTALLLEVEL this stays nullopt, and the level test below then filters
    // nothing out.
    const auto installLevel = Decimal(PropertyText(install, "INSTALLLEVEL"));
    // Both lists are emptied before the numbering restarts at 1. Rows left by an earlier run would
    // otherwise show twice or clash with the new rows' keys.
    ClearListView(install, database.get(), kInstallList);
    ClearListView(install, database.get(), kRemoveList);
    int counter = 0;
    // Columns: Feature, Feature_Parent, Title, Description, Display, Level, Directory_, Attributes.
    const UINT rc = ForEachRow(database.get(), "SELECT * FROM Feature", {}, [&](MSIHANDLE row) {
        const std::string feature = RecordText(row, 1);
        const std::string title = RecordText(row, 3);
        const auto level = Decimal(RecordText(row, 6));
        // Top-level features alone are listed, so one with a parent is skipped, as is one whose
        // Display is 0, which the installer hides from the user. Returning true moves on to the
        // next row.
        if (!RecordText(row, 2).empty() || RecordText(row, 5) == "0") return true;
        // With INSTALLLEVEL 3 a feature of level 4 is skipped and one of level 3 is kept. A level
        // that is no number does not exclude the feature.
        if (level && installLevel && *level > *installLevel) return true;
        INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
        if (MsiGetFeatureState(install, feature.c_str(), &installed, &action) != ERROR_SUCCESS) return true;
        // A feature that this installation leaves as it is has neither action and appears in
        // neither list.
        if (action != INSTALLSTATE_LOCAL && action != INSTALLSTATE_ABSENT) return true;
        const std::string directory = RecordText(row, 7);
        const std::string target = directory.empty() ? std::string() : TargetPathText(install, directory);
        if (action == INSTALLSTATE_LOCAL) {
            // The counter runs through both lists: two installs, a removal and another install get
            // 1, 2, 3 and 4. Numbers stay unique and ascending within each list, though with gaps.
            // A title "Core" with the target "C:\App\" reads "Core --> C:\App\".
            AddListViewRow(install, database.get(), target.empty() ? title : title + " --> " + target, ++counter,
                           kInstallList);
        } else {
            AddListViewRow(install, database.get(), title + " from " + target, ++counter, kRemoveList);
        }
        return true;
    });
    // The callback above never answers false, so a complete walk ends with ERROR_NO_MORE_ITEMS.
    // Rows added before a failure stay in the lists.
    if (rc != static_cast<UINT>(ERROR_NO_MORE_ITEMS))
        LogInfo(install, {{1, "DetectFeatureActionState - the Feature table cannot be read"}, {2, std::to_string(rc)}});
    return 0;
}

extern "C" UINT EnableVorlixSoftware(MSIHANDLE install) { return EnableFeature(install, "VorlixSoftware"); }
extern "C" UINT EnableVorlixDAQ(MSIHANDLE install) { return EnableFeature(install, "VorlixDAQ"); }
extern "C" UINT EnableVorlixVISA(MSIHANDLE install) { return EnableFeatureOrLog(install, "VorlixVISA"); }
extern "C" UINT EnableVorlixVXI(MSIHANDLE install) { return EnableFeatureOrLog(install, "VorlixVXI"); }
extern "C" UINT EnableVorlixTyrrand(MSIHANDLE install) { return EnableFeatureOrLog(install, "VorlixTyrrand"); }
extern "C" UINT EnableVorlixGPIB(MSIHANDLE install) { return EnableFeatureOrLog(install, "VorlixGPIB"); }
extern "C" UINT EnableVorlixMotion(MSIHANDLE install) { return EnableFeatureOrLog(install, "VorlixMotion"); }
extern "C" UINT EnableVorlixIVI(MSIHANDLE install) { return EnableFeatureOrLog(install, "VorlixIVI"); }
