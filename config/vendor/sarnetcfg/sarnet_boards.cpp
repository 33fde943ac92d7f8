/*
 * Wraps the Applicom.dll calls the dialogs need, turning a board and channel into the library's
 * single channel number. Start binds the library and opens the bus; End or Stop closes it again.
 * Each entry point is tested for null before use, so a query on an unbound library returns its
 * fallback value instead of failing.
 */
#include "config/vendor/sarnetcfg/sarnet_boards.h"

#include <array>

#include "platform/ui/ui_services.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnetcfg {
namespace {

// Boards count from 1, with four numbers to each: board 1 channel 4 is 4, and board 2 channel 1 is
// 5.
short ChannelOf(int board, int channel) { return static_cast<short>((board - 1) * 4 + channel); }

}  // namespace

void ApplicomBoards::Start() {
    if (library_.Load(applicom::ApplicomLibrary::Binding::Available) == applicom::status::kLibraryMissing) {
        ui::Services().MessageBox(nullptr,
                                  "Unable to access the Applicom support library.\nYou must properly install the "
                                  "Applicom drivers and the file Applicom.dll must be in the system search path.",
                                  "Applicom Files Missing", ui::MB_ICONWARNING);
    }
    if (library_.Api().initbus != nullptr) {
        short status = 0;
        library_.Api().initbus(&status);
    }
}

void ApplicomBoards::CloseBus() const {
    if (library_.Api().exitbus != nullptr) {
        short status = 0;
        library_.Api().exitbus(&status);
    }
}

void ApplicomBoards::End() {
    CloseBus();
    library_.Abandon();
}

void ApplicomBoards::Stop() {
    // exitbus is code inside the library, so it has to run before the library is freed.
    CloseBus();
    library_.Unload();
}

int ApplicomBoards::ChannelProtocol(int board, int channel) const {
    if (library_.Api().masterinfo == nullptr) return kNoProtocol;
    short number = ChannelOf(board, channel);
    short length = 0;
    short status = 0;
    std::array<BYTE, 1024> area{};
    library_.Api().masterinfo(&number, &length, area.data(), &status);
    return status == 0 && length > 0 ? static_cast<int>(area[2]) : kNoProtocol;
}

short ApplicomBoards::EquipmentStatus(int board, int channel, int equipment) const {
    if (library_.Api().EquipmentInfo == nullptr) return 1;
    short number = ChannelOf(board, channel);
    short id = static_cast<short>(equipment);
    short status = 0;
    std::array<BYTE, 256> area{};
    library_.Api().EquipmentInfo(&number, &id, area.data(), &status);
    // Only the status matters to callers; the area is there because the call needs a buffer to
    // fill.
    return status;
}

}  // namespace qy::sarnetcfg
