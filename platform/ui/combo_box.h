#pragma once
// A drop-list combo box. Entries are kept sorted without regard to letter case when the template says
// CBS_SORT, and turned to upper case with CBS_UPPERCASE. Nothing the code does fires a notification; a
// person picking an entry fires CBN_SELCHANGE (also when it is the entry already selected). The window text
// is the selected entry's, or empty when nothing is selected.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace qy::ui {

class ComboBox : public Control {
public:
    ComboBox(ControlOwner& owner, const ControlTemplate& t);

    std::string GetWindowText() const override;
    // A drop list shows only its entries: code setting its text selects the entry it names exactly, if any.
    void SetWindowText(const std::string& text) override;

    // The index the entry went to.
    int AddString(const std::string& text);
    // index -1 appends; the list is not re-sorted. CB_ERR past the end.
    int InsertString(int index, const std::string& text);
    // The count left, CB_ERR for a bad index.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(entries_.size()); }

    // The first entry after `after` (-1: from the top), wrapping round, that begins with (FindString) or
    // equals (FindStringExact) the text, letter case aside; CB_ERR when none does.
    int FindString(int after, const std::string& prefix) const;
    int FindStringExact(int after, const std::string& text) const;
    // Selects what FindString finds and returns it; on a miss the selection stays and CB_ERR is returned.
    int SelectString(int after, const std::string& prefix);
    // -1 (or an index past the end) clears the selection and returns CB_ERR.
    int SetCurSel(int index);
    int GetCurSel() const { return selection_; }
    // CB_ERR and an empty text for a bad index.
    int GetLBText(int index, std::string& text) const;
    std::string GetLBText(int index) const;
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;

    // A person picks the entry at index.
    void UserPick(int index);

private:
    struct Entry {
        std::string text;
        std::uintptr_t data = 0;
    };
    bool Valid(int index) const { return index >= 0 && index < GetCount(); }
    template <class Match>
    int Find(int after, Match&& match) const;

    std::vector<Entry> entries_;
    int selection_ = CB_ERR;
};

}  // namespace qy::ui
