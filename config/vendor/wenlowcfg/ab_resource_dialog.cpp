/*
 * Builds the one-label notice with its OK button and passes it, with the database's manager, to
 * RecordDialog, whose record steps the class overrides with empty bodies.
 */
#include "config/vendor/wenlowcfg/ab_resource_dialog.h"

namespace qy::wenlowcfg {
namespace {

ui::DialogTemplate ResourceTemplate() {
    return ui::TemplateBuilder(140, "RSLinx Resource")
        .Label(kResourceNotice, resource_control::kNotice)
        .PushButton(ui::IDOK, "OK")
        .Build();
}

}  // namespace

CABResourceDlg::CABResourceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, bool newRecord)
    : RecordDialog(ResourceTemplate(), library, database.Manager(), newRecord) {}

}  // namespace qy::wenlowcfg
