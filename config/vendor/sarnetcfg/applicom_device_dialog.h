#pragma once
// CDeviceDialog: creates and edits one device of the Applicom server on a communication resource: on an
// Image resource a piece of equipment (ID 0 to 255) whose status the board library reports after each
// keystroke, with the address syntaxes the channel's protocol offers; on a Local resource the board's own
// database, one device per resource, "Standard" syntax only. The mode written is always the one of the
// resource chosen last; a resource whose settings cannot be read offers "Standard" only and is refused at OK.
// Runs on the configuration utility's thread.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_boards.h"

namespace qy::sarnetcfg {

namespace device_control {
enum : int { kName = 39000, kResource = 39006, kEquipment = 1019, kRate = 1021, kStatus = 1024, kSyntax = 1018 };
}

// The device names of the library's server, as GetDeviceList gives them; throws when they cannot be had.
using DeviceLister = std::function<std::vector<std::string>()>;

class CDeviceDialog : public cfg::DeviceRecordDialog {
public:
    CDeviceDialog(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister resources,
                  DeviceLister devices, const ApplicomBoards& boards);
    CDeviceDialog(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                  cfg::CommResourceLister resources, DeviceLister devices, const ApplicomBoards& boards);

private:
    void Connect();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void RenameRecord() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    void OnSelchangeResource();
    void OnChangeEquipmentId();
    void RebuildSyntaxList();
    // Another device in Local mode on the resource: its name. The dialog's own row is skipped; a device
    // whose settings cannot be read does not count; the list not to be had counts as none, a failure while
    // the rows are read as the device read last.
    std::optional<std::string> LocalDeviceOnResource(const std::string& resource) const;
    void RefuseLocal(const std::string& resource, const std::string& other);

    DeviceLister devices_;
    const ApplicomBoards& boards_;
    unsigned rate_ = 1000;
    int syntax_ = 0;  // the stored code until OK's exchange makes it the list position
    int equipment_ = 0;
    int mode_ = 1;
    int cachedProtocol_ = -1;
    int listMode_ = -1;            // the mode the syntax list was built for
    bool resourceUnreadable_ = false;  // the chosen resource's settings are not a resource's
    bool opening_ = false;             // the stored resource is being shown, not chosen
};

}  // namespace qy::sarnetcfg
