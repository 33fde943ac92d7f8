/*
 * Turns a Devices row into a device: the mode in the row's settings picks the class, and the
 * constructor then checks that the resource's manager is of the same mode. An image device also
 * reads its equipment number and asks the library for the equipment's kind, which needs the
 * manager's channel first. A refusal reaches the caller as a returned status or as a thrown one.
 */
#include "servers/vendor/applicom/applicom_device.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/config_load.h"
#include "framework/objects/wz_object.h"
#include "servers/vendor/applicom/applicom_comm_mgr.h"
#include "servers/vendor/applicom/applicom_library.h"
#include "servers/vendor/applicom/protocol/applicom_settings.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnet {

CLocalDevice::CLocalDevice(const DeviceRow& row) : CDevice(row.name, row.address, row.resource) {
    if (dynamic_cast<CLocalCommMgr*>(GetCommMgr()) == nullptr) ThrowStatus(applicom::status::kResourceInvalid);
}

CLocalDevice::~CLocalDevice() = default;

namespace {

// The equipment number of a Devices address: a decimal number 0 to 65535, nothing else (a wider one would
// name another piece of equipment by its low 16 bits).
short EquipmentNumber(const std::string& address) {
    std::size_t i = 0;
    while (i < address.size() && address[i] == ' ') ++i;
    unsigned long number = 0;
    const std::size_t first = i;
    for (; i < address.size() && address[i] >= '0' && address[i] <= '9'; ++i) {
        number = number * 10 + static_cast<unsigned long>(address[i] - '0');
        // Tested after every digit, so the number cannot overflow however long the text: 65536 is
        // refused when 6553 takes its last 6.
        if (number > 0xFFFF) ThrowStatus(applicom::status::kResourceInvalid);
    }
    while (i < address.size() && address[i] == ' ') ++i;
    // Refuses an empty or blank address, and anything but blanks after the digits, such as "12a"
    // or "1 2".
    if (i == first || i != address.size()) ThrowStatus(applicom::status::kResourceInvalid);
    // Numbers above 32767 turn negative but keep their 16 bits: 40000 is passed as -25536.
    return static_cast<short>(number);
}

// EquipmentInfo in the calling thread: the equipment's kind, 0 without information.
int QueryEquipmentKind(short channel, short equipment) {
    const applicom::ApplicomApi& api = Applicom();
    BYTE area[256] = {};
    short status = 0;
    api.EquipmentInfo(&channel, &equipment, area, &status);
    if (status == 45) {
        // The loading thread opens the library only when it must, and closes it again.
        short ignored = 0;
        // The result is ignored because the repeated query's own status decides what happens next.
        api.initbus(&ignored);
        api.EquipmentInfo(&channel, &equipment, area, &status);
        api.exitbus(&ignored);
    }
    // Low byte first: 0x34 in area[6] and 0x12 in area[7] give 0x1234.
    if (status == 0) return area[6] | area[7] << 8;
    if (status == 1) return 0;
    ThrowStatus(applicom::ApplicomStatusToError(status));
}

}  // namespace

CImageDevice::CImageDevice(const DeviceRow& row, int syntax)
    : CDevice(row.name, row.address, row.resource), syntax_(syntax) {
    const auto* channel = dynamic_cast<CImageCommMgr*>(GetCommMgr());
    if (channel == nullptr) ThrowStatus(applicom::status::kResourceInvalid);
    equipment_ = EquipmentNumber(row.address);
    kind_ = QueryEquipmentKind(channel->Channel(), equipment_);
}

CImageDevice::~CImageDevice() = default;

DWORD NewApplicomDevice(const DeviceRow& row, CDevice*& out) {
    // Cleared first, so a refused row leaves the caller a null device.
    out = nullptr;
    applicom::ApplicomDeviceParams params;
    if (!applicom::ParseApplicomDeviceParams(row.settings, params)) return applicom::status::kResourceInvalid;
    if (params.mode == 0) {
        out = NewObject<CLocalDevice>(row);
        return status::kSuccess;
    }
    if (params.mode == 1) {
        out = NewObject<CImageDevice>(row, params.syntax);
        return status::kSuccess;
    }
    return applicom::status::kResourceInvalid;
}

}  // namespace qy::sarnet
