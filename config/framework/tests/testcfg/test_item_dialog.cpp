/*
 * Edits one item record of a device: ReadRecord loads the member fields from the database,
 * DoDataExchange moves them between members and controls, and WriteFields stores them. Every
 * database step goes through the one object database_.Items(), which keeps a selected item.
 * ReadRecord and CreateRecord select it, and RenameRecord and WriteFields act on that selection
 * without making their own. The device comes from the request and no control changes it.
 */
#include "config/framework/tests/testcfg/test_item_dialog.h"

#include "config/framework/tests/testcfg/test_dialog_support.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::testcfg {
namespace {

ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(103, "Test Item Configuration")
        .Label("Item Name:")
        .Edit(kItemName)
        .Label("Address:")
        .Edit(kItemAddress)
        .Label("Data Type:")
        .DropList(kItemType, 0, {"VT_BOOL", "VT_I2", "VT_UI2", "VT_I4", "VT_R4", "VT_R8", "VT_BSTR"})
        .Label("Count:")
        .Edit(kItemCount, ui::ES_NUMBER)
        .CheckBox(kItemOnChange, "On Data Change")
        .Label("Rate (msec):")
        .Edit(kItemRate)
        .OkCancel()
        .Build();
}

}  // namespace

TestItemDialog::TestItemDialog(const DialogLibrary& library, ConfigDatabase& database,
                               const RecordDialogRequest& request)
    : RecordDialog(ItemTemplate(), library, database.Manager(), request.isNew),
      database_(database),
      device_(request.device) {
    // A new item keeps the member defaults and an empty original_. For an existing one, name_ may
    // be edited later while original_ stays the key that finds the stored row.
    if (!request.isNew) {
        name_ = original_ = request.name;
    }
}

void TestItemDialog::CopyOut(RecordDialogRequest& request) const {
    request.device = device_;
    request.name = name_;
    request.item = ItemAttributes{address_, type_, count_, onChange_ != 0 ? TRUE : FALSE, rate_};
}

void TestItemDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kItemName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_Text(dx, kItemAddress, address_);
    ui::DDV_MaxChars(dx, address_, 256);
    ui::DDX_CBString(dx, kItemType, type_);
    ui::DDX_Text(dx, kItemCount, count_);
    // The check follows the exchange because it tests the value just moved; 1 and 2048 pass, 0 and
    // 2049 do not.
    ui::DDV_MinMaxInt(dx, count_, 1, 2048);
    ui::DDX_Check(dx, kItemOnChange, onChange_);
    ui::DDX_Text(dx, kItemRate, rate_);
}

void TestItemDialog::ReadRecord() {
    const IVEXAItems& items = database_.Items();
    // Selects by original_, since name_ may hold an edited name; the getters below read this row.
    items.Select(FALSE, library_.serverName, device_, original_);
    address_ = items.GetAddress();
    type_ = items.GetNativeDataType();
    // The VARIANT is read as a LONG and count_ changes only on success, so an unreadable count
    // leaves the value it had, 1 by default.
    LONG count = count_;
    if (SUCCEEDED(DispatchArg<LONG>::Read(items.GetCount().get(), count))) {
        count_ = static_cast<int>(count);
    }
    onChange_ = items.GetOnDataChange() != FALSE ? 1 : 0;
    DispatchArg<double>::Read(items.GetRate().get(), rate_);
}

bool TestItemDialog::CheckFields() { return NameGiven(kItemName, name_, kNameMissing, ui::MB_OK); }

// TRUE asks Select to create the row, where ReadRecord passes FALSE; WriteFields then fills it.
void TestItemDialog::CreateRecord() { database_.Items().Select(TRUE, library_.serverName, device_, name_); }

void TestItemDialog::RenameRecord() { database_.Items().SetName(name_); }

void TestItemDialog::WriteFields() {
    const IVEXAItems& items = database_.Items();
    items.SetAddress(address_);
    items.SetNativeDataType(type_);
    // The temporary variant lives until the end of the statement, so what get() gives stays valid
    // throughout the call.
    items.SetCount(VariantOf(static_cast<LONG>(count_)).get());
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetRate(VariantOf(rate_).get());
}

void TestItemDialog::DeleteCreatedRecord() { database_.Items().Delete(library_.serverName, device_, name_); }

std::vector<DialogTool> TestItemDialog::Tools() const {
    return {{kItemName, 1030}, {kItemAddress, 1031}, {kItemType, 1032},
            {kItemCount, 1033}, {kItemOnChange, 1034}, {kItemRate, 1035}};
}

}  // namespace qy::cfg::testcfg
