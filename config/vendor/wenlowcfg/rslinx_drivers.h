#pragma once
// RSLinxDriverList: the RSLinx drivers as Wenlowcfg lists them: dtl32.dll bound for the list's life, RSLinx
// initialised for 100 definitions and its driver table read (at most 16 entries, each name within its
// entry, however many the library reports). The library never opens a driver. A failing call of the library
// is shown in the error box ("DTL_INIT() Failed! "<the library's text>"") and the list goes on with what was
// read, so the dialogs open without RSLinx. Runs on the configuration utility's thread.
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "servers/vendor/allen-bradley/protocol/dtl_api.h"

namespace qy::ui {
class Dialog;
}

namespace qy::wenlowcfg {

// The time limits the library gives RSLinx, and the definitions it asks room for.
inline constexpr DWORD kDriverListTimeLimitMs = 5000;
inline constexpr DWORD kMaxDefinitions = 100;

class RSLinxDriverList {
public:
    // owner: the dialog the error boxes belong to (null: the program's).
    explicit RSLinxDriverList(const ui::Dialog* owner = nullptr);
    ~RSLinxDriverList();
    RSLinxDriverList(const RSLinxDriverList&) = delete;
    RSLinxDriverList& operator=(const RSLinxDriverList&) = delete;

    // Reads the driver table again: the library's status (0 when read), the error box on a failure.
    DWORD Refresh();
    DWORD GetCount() const { return static_cast<DWORD>(names_.size()); }
    // The name of entry index; empty past the end.
    std::string GetName(DWORD index) const { return index < names_.size() ? names_[index] : std::string(); }
    const std::vector<std::string>& Names() const { return names_; }

private:
    DWORD ReadTable();
    void ErrorBox(const char* call, DWORD status) const;

    const ui::Dialog* owner_;
    ab::DtlLibrary library_;
    bool initialised_ = false;  // our DTL_INIT succeeded: ours to undo
    BYTE table_[ab::kMaxDrivers * ab::kDriverEntryBytes] = {};
    bool open_[ab::kMaxDrivers] = {};
    std::vector<std::string> names_;
};

// The names of the RSLinx drivers, as a list made for the asking reads them (error boxes and all).
std::vector<std::string> DriverNames();

}  // namespace qy::wenlowcfg
