#include "config/vendor/wenlowcfg/rslinx_drivers.h"

#include <cstring>

#include "platform/ui/ui_services.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

namespace qy::wenlowcfg {
namespace {

constexpr std::size_t kStatusTextBytes = 256;

// "<call> Failed! "<text>"": the library's text of the status read no further than its buffer of size bytes
// (which the library may fill without a terminator), or "status <n>" when it has none.
std::string ErrorBoxText(const char* call, DWORD status, const char* text, std::size_t size, bool hasText) {
    const std::string description =
        hasText ? std::string(text, strnlen(text, size)) : "status " + std::to_string(status);
    return std::string(call) + " Failed! \"" + description + "\"";
}

}  // namespace

RSLinxDriverList::RSLinxDriverList(const ui::Dialog* owner) : owner_(owner) {
    const DWORD loaded = library_.Load();
    if (loaded != 0) {
        // Without the library there is no RSLinx: told as its start failing, with the loader's reason.
        ui::AppMessageBox(std::string("DTL_INIT() Failed! \"") + library_.Failure() + "\"", ui::MB_OK, owner_);
        return;
    }
    const DWORD init = library_.Api().Init(kMaxDefinitions);
    if (init != 0) {
        ErrorBox("DTL_INIT()", init);
    } else {
        initialised_ = true;
    }
    ReadTable();
}

RSLinxDriverList::~RSLinxDriverList() {
    if (!library_.Loaded()) return;
    for (DWORD index = 0; index < ab::kMaxDrivers; ++index) {
        if (!open_[index]) continue;
        const DWORD closed = library_.Api().DriverClose(index, kDriverListTimeLimitMs);
        if (closed != 0) ErrorBox("DTL_DRIVER_CLOSE()", closed);
    }
    // An initialisation that failed is not undone: it may be another user's of the same library.
    if (initialised_) library_.Api().Uninit(0);
}

DWORD RSLinxDriverList::ReadTable() {
    std::memset(table_, 0, sizeof table_);
    names_.clear();
    DWORD count = 0;
    const DWORD status = library_.Api().DriverList(table_, &count, kDriverListTimeLimitMs);
    if (status != 0) {
        ErrorBox("DTL_DRIVER_LIST()", status);
        return status;
    }
    // The count is the library's: no more entries are read than the table holds, no name past its entry. An
    // entry without a name (past the ones the library filled) is no driver.
    for (std::string& name : ab::ReadDriverTable(table_, sizeof table_, count)) {
        if (!name.empty()) names_.push_back(std::move(name));
    }
    return 0;
}

DWORD RSLinxDriverList::Refresh() {
    if (!library_.Loaded()) {
        ui::AppMessageBox(std::string("DTL_DRIVER_LIST() Failed! \"") + library_.Failure() + "\"", ui::MB_OK, owner_);
        return ab::dtl::kFail;
    }
    return ReadTable();
}

void RSLinxDriverList::ErrorBox(const char* call, DWORD status) const {
    char text[kStatusTextBytes] = {};
    const bool hasText = library_.Api().StatusText(status, text, sizeof text) == 0;
    ui::AppMessageBox(ErrorBoxText(call, status, text, sizeof text, hasText), ui::MB_OK, owner_);
}

std::vector<std::string> DriverNames() {
    RSLinxDriverList list;
    return list.Names();
}

}  // namespace qy::wenlowcfg
