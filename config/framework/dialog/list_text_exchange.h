#pragma once
// Exchange of a drop list with a text field that may hold a text the list lacks (a model stored by another
// tool): loading selects the entry equal to the text (none when the list lacks it); saving takes the
// selected entry, or keeps the text as it was when nothing is selected, so OK never blanks a stored value
// the person did not touch.
#include <string>

#include "platform/ui/combo_box.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg {

inline void ExchangeListText(ui::DataExchange& dx, ui::ComboBox& list, std::string& text) {
    if (dx.Saving()) {
        if (list.GetCurSel() != ui::CB_ERR) text = list.GetLBText(list.GetCurSel());
    } else {
        list.SetCurSel(list.FindStringExact(-1, text));
    }
}

}  // namespace qy::cfg
