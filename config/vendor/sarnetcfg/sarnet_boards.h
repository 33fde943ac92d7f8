#pragma once
// What Sarnetcfg asks of Applicom.dll: the protocol a board's channel runs (masterinfo) and whether a piece of
// equipment is known on it (EquipmentInfo). The library is bound with the entry points it has, so a release
// without masterinfo or EquipmentInfo still lets the dialogs open: every channel then has no protocol and
// every piece of equipment reads "Unknown". Start and End run when the configuration library is loaded and
// unloaded; the dialogs call the rest on the configuration utility's thread, which is the one that opened
// the library with initbus.
#include "servers/vendor/applicom/protocol/applicom_api.h"

namespace qy::sarnetcfg {

// The protocol code of a channel without one, and the one stored when none could be read.
inline constexpr int kNoProtocol = 255;

class ApplicomBoards {
public:
    // Binds Applicom.dll (plain name, else the Applicom folder). Without it, the warning (text 32904,
    // "Applicom Files Missing") goes to the installed message-box service, which never holds a run without a
    // display; the library loads anyway. initbus when it is there.
    void Start();
    // exitbus when it is there; the handle is dropped, not freed (End runs inside the unload of the
    // configuration library, where a free would wait on the loader).
    void End();
    // exitbus when it is there, and the library freed: for a holder outside a library's unload.
    void Stop();
    bool Bound() const { return library_.Loaded(); }

    // The protocol code of channel (board - 1) x 4 + channel number: byte 2 of masterinfo's area read
    // unsigned (0xFF is "none", 255, never -1) when it answers 0 with a length above 0; else 255.
    int ChannelProtocol(int board, int channel) const;
    // EquipmentInfo's status for the equipment on the channel: 0 known, 1 no information (also without the
    // entry point or the library), anything else not there.
    short EquipmentStatus(int board, int channel, int equipment) const;

private:
    void CloseBus() const;

    applicom::ApplicomLibrary library_;
};

}  // namespace qy::sarnetcfg
