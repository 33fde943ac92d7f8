/*
 * Keeps one board resource's stored settings in step with its dialog. ReadRecord loads the
 * settings into the fields, DoDataExchange moves the fields to and from the controls, and
 * WriteFields formats them back into settings text. The list handlers share boardIndex_, channel_,
 * mode_ and protocol_; in Image mode they lead to UpdateResourceStatus, which asks the board
 * library for the channel's protocol. The check for another Local resource selects other rows in
 * the same database object, so the dialog's own row must be selected again before it is changed.
 */
#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"

#include <cstdio>

#include "config/framework/dialog/record_values.h"
#include "config/vendor/sarnetcfg/sarnet_records.h"
#include "config/vendor/sarnetcfg/sarnet_strings.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/ui_services.h"
#include "servers/vendor/applicom/protocol/applicom_syntax.h"

namespace qy::sarnetcfg {
namespace {

using namespace comm_control;

// List positions stand for values here. The sorted single digits keep their numeric order, so
// board 3 is entry 2 and channel 3 is entry 3. The mode list is left unsorted because its
// positions are kLocalMode and kImageMode; sorting would put Image first and swap the two.
ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "Applicom Comm Configuration")
        .Label("Resource Name")
        .Edit(kName)
        .Label("Board/Card ID")
        .DropList(kBoard, ui::CBS_SORT, {"1", "2", "3", "4", "5", "6", "7", "8"})
        .Label("Board Mode")
        .DropList(kMode, 0, {"Local", "Image"})
        .Label("Channel Number")
        .DropList(kChannel, ui::CBS_SORT, {"0", "1", "2", "3"})
        .Label("Resource Status")
        .Edit(kStatus, ui::ES_READONLY)
        .OkCancel()
        .Build();
}

}  // namespace

std::string ProtocolText(int protocol) {
    const std::string_view name = applicom::ApplicomProtocolName(protocol);
    // Codes 46 to 254 have no name: the code itself says more than an empty status.
    return name.empty() ? "Protocol " + std::to_string(protocol) : std::string(name);
}

CCommDialog::CCommDialog(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                         cfg::CommResourceLister lister, const ApplicomBoards& boards)
    : RecordDialog(CommTemplate(), library, database.Manager(), true), database_(database),
      lister_(std::move(lister)), boards_(boards) {
    Connect();
}

// name_ follows the edit field, while original_ keeps the name the row is stored under until a
// rename, so the row can still be found after the user types a new name.
CCommDialog::CCommDialog(const std::string& resource, const cfg::DialogLibrary& library,
                         cfg::ConfigDatabase& database, cfg::CommResourceLister lister, const ApplicomBoards& boards)
    : RecordDialog(CommTemplate(), library, database.Manager(), false), database_(database),
      lister_(std::move(lister)), boards_(boards), name_(resource), original_(resource) {
    Connect();
}

void CCommDialog::Connect() {
    OnCommand(kChannel, ui::CBN_SELCHANGE, [this] { UpdateResourceStatus(); });
    OnCommand(kBoard, ui::CBN_SELCHANGE, [this] { OnSelchangeBoard(); });
    OnCommand(kMode, ui::CBN_SELCHANGE, [this] { OnSelchangeMode(); });
}

// protocol_ has no control of its own: it comes from ReadRecord or the board library and goes
// straight to WriteFields.
void CCommDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_CBIndex(dx, kBoard, boardIndex_);
    ui::DDX_CBIndex(dx, kChannel, channel_);
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kStatus, status_);
    ui::DDX_CBIndex(dx, kMode, mode_);
}

void CCommDialog::ReadRecord() {
    const IGenericResource& resources = database_.GenericResource();
    resources.Select(FALSE, original_, library_.serverName);
    bool repaired = false;
    if (const std::optional<applicom::ApplicomResourceParams> params = ResourceParams(resources)) {
        // Each value is checked before it is used, so no arithmetic runs on a value out of range.
        repaired = params->boardId < 1 || params->boardId > 8 || params->channelNumber < 0 ||
                   params->channelNumber > 3;
        // Boards count from 1 and list entries from 0: stored board 3 gives index 2, while a
        // stored 9 falls back to index 0, board 1. The channel is judged on its own, so a good
        // channel survives a bad board.
        boardIndex_ = params->boardId >= 1 && params->boardId <= 8 ? params->boardId - 1 : 0;
        channel_ = params->channelNumber >= 0 && params->channelNumber <= 3 ? params->channelNumber : 0;
        mode_ = params->mode;
        protocol_ = params->protocol;
        // A protocol is a byte: a negative one (a signed read of "none") or a larger one is none.
        if (mode_ == kLocalMode && (protocol_ < 0 || protocol_ > kNoProtocol)) {
            protocol_ = kNoProtocol;
            repaired = true;
        }
        if (mode_ != kLocalMode && mode_ != kImageMode) {
            mode_ = kImageMode;
            repaired = true;
        }
    } else {
        boardIndex_ = 0;
        channel_ = 0;
        status_.clear();
        mode_ = kImageMode;
        repaired = true;
    }
    // One message covers however many values were replaced. The stored row itself is not touched
    // here; the replacements reach it through WriteFields.
    if (repaired) {
        ui::Services().MessageBox(this, LoadText(library_, message::kResourceDefaults), "Applicom Resource Error",
                                  ui::MB_ICONERROR);
    }
}

// Works from the controls, so the fields must have been put there first. The second call matters
// when OnSelchangeMode refuses a stored Local mode: it then returns in Image mode without a
// protocol status, and this call fills it in.
void CCommDialog::SelectListEntries() {
    OnSelchangeMode();
    UpdateResourceStatus();
}

void CCommDialog::UpdateResourceStatus() {
    // UpdateData comes first in the test so that mode_ is the choice now in the list, not the one
    // before it. In Local mode the status text and protocol_ stay as they are.
    if (!UpdateData(TRUE) || mode_ == kLocalMode) return;
    boardIndex_ = Combo(kBoard).GetCurSel();
    channel_ = Combo(kChannel).GetCurSel();
    // No channel selected reads as a negative index. The field goes back to 0, and the board
    // library is not asked.
    if (channel_ < 0) {
        channel_ = 0;
        return;
    }
    // The library is asked by board number: index 0 and channel 2 ask for board 1, channel 2.
    protocol_ = boards_.ChannelProtocol(boardIndex_ + 1, channel_);
    status_ = ProtocolText(protocol_);
    UpdateData(FALSE);
}

void CCommDialog::RefuseLocal(const std::string& other, int boardIndex) {
    char text[600];
    // The loaded message is the format string, so its text must take a string and then an int, in
    // that order. A longer result is cut to fit the buffer.
    std::snprintf(text, sizeof text, LoadText(library_, message::kLocalBoardTaken).c_str(), other.c_str(),
                  boardIndex + 1);
    MessageBox(text, ui::MB_ICONINFORMATION);
}

void CCommDialog::OnSelchangeMode() {
    if (!UpdateData(TRUE)) return;
    if (mode_ != kLocalMode) {
        Item(kChannel).EnableWindow(TRUE);
        UpdateResourceStatus();
        return;
    }
    // The board is checked before the channel is disabled, so a refusal has just the mode to put
    // back.
    if (const std::optional<std::string> other = LocalResourceOnBoard(boardIndex_)) {
        RefuseLocal(*other, boardIndex_);
        mode_ = kImageMode;
        UpdateData(FALSE);
        return;
    }
    Item(kChannel).EnableWindow(FALSE);
    status_ = kLocalStatus;
    UpdateData(FALSE);
}

void CCommDialog::OnSelchangeBoard() {
    if (mode_ == kLocalMode) {
        // UpdateData overwrites boardIndex_, so the old index is kept first. Going from board 2 to
        // a taken board 5 reports board 5 and then shows board 2 again.
        const int before = boardIndex_;
        if (!UpdateData(TRUE)) return;
        if (const std::optional<std::string> other = LocalResourceOnBoard(boardIndex_)) {
            RefuseLocal(*other, boardIndex_);
            boardIndex_ = before;
            UpdateData(FALSE);
            return;
        }
    }
    UpdateResourceStatus();
}

std::optional<std::string> CCommDialog::LocalResourceOnBoard(int boardIndex) const {
    std::vector<std::string> names;
    try {
        names = lister_();
    } catch (...) {
        return std::nullopt;
    }
    std::string examined;
    try {
        for (const std::string& name : names) {
            // Noted before the row is selected, so that a failure in the reads below is reported
            // under this row's name.
            examined = name;
            // A new record has no stored row of its own, so an equal name belongs to another
            // resource and is examined like the rest.
            if (!IsNewRecord() && name == original_) continue;
            database_.GenericResource().Select(FALSE, name, library_.serverName);
            const std::optional<applicom::ApplicomResourceParams> params = ResourceParams(database_.GenericResource());
            if (params && params->boardId == boardIndex + 1 && params->mode == kLocalMode) return name;
        }
    } catch (...) {
        // A scan that could not finish cannot show the board free.
        return examined;
    }
    return std::nullopt;
}

bool CCommDialog::CheckFields() {
    if (!NameGiven(kName, name_, message::kNameRequired, ui::MB_OK)) return false;
    // The board check of the mode and board lists, again here: the rows may have changed since.
    if (mode_ == kLocalMode) {
        if (const std::optional<std::string> other = LocalResourceOnBoard(boardIndex_)) {
            RefuseLocal(*other, boardIndex_);
            return false;
        }
    }
    return true;
}

// Leaves the new row selected for WriteFields, which selects none itself.
void CCommDialog::CreateRecord() { database_.GenericResource().Select(TRUE, name_, library_.serverName); }

void CCommDialog::RenameRecord() {
    // The board scans select other rows: the dialog's own is selected again by its opening name.
    database_.GenericResource().Select(FALSE, original_, library_.serverName);
    database_.GenericResource().SetName(name_);
}

// Writes to whichever row is selected, so no board scan may run between selecting the dialog's row
// and this call. Index 4 is stored as board 5.
void CCommDialog::WriteFields() {
    applicom::ApplicomResourceParams params;
    params.boardId = boardIndex_ + 1;
    params.channelNumber = channel_;
    params.mode = mode_;
    params.protocol = protocol_;
    database_.GenericResource().SetSettings(cfg::TextVariant(applicom::FormatApplicomResourceParams(params)).get());
}

// Goes by name_, the name CreateRecord used; original_ is not set for a new resource.
void CCommDialog::DeleteCreatedRecord() { database_.GenericResource().Delete(name_, library_.serverName); }

std::vector<cfg::DialogTool> CCommDialog::Tools() const {
    return {{kName, 518}, {kBoard, 519}, {kMode, 520}, {kChannel, 521}, {kStatus, 522}};
}

}  // namespace qy::sarnetcfg
