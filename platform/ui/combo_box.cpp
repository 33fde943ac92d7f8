/*
 * Keeps the entries of a combo box and the index of the selected one, from which the window text
 * is read. Adding and deleting shift selection_ so that it goes on naming the same entry, or set
 * it to CB_ERR when that entry is deleted. Searches share one loop that wraps round the list and
 * ignores the case of ASCII letters. Of these methods only UserPick notifies the owner; selection
 * changes made by code are silent.
 */
#include "platform/ui/combo_box.h"

#include <algorithm>

namespace qy::ui {
namespace {

// ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// <0, 0, >0 as a is before, equal to or after b, letter case aside.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y) {
            // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is
            // signed.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

ComboBox::ComboBox(ControlOwner& owner, const ControlTemplate& t) : Control(owner, t) {
    text_.clear();
    // Going through AddString applies the sort and upper-case styles to the template's entries
    // too.
    for (const std::string& entry : t.entries) {
        AddString(entry);
    }
}

std::string ComboBox::GetWindowText() const { return Valid(selection_) ? entries_[selection_].text : std::string(); }

void ComboBox::SetWindowText(const std::string& text) {
    // Searches from the top; a text that matches no entry leaves the selection as it was.
    const int found = FindStringExact(-1, text);
    if (found != CB_ERR) {
        selection_ = found;
    }
}

int ComboBox::AddString(const std::string& text) {
    Entry entry{text, 0};
    if ((Style() & CBS_UPPERCASE) != 0) {
        std::transform(entry.text.begin(), entry.text.end(), entry.text.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    }
    auto at = entries_.end();
    if ((Style() & CBS_SORT) != 0) {
        // upper_bound puts an entry after those equal to it, so equal texts keep the order in
        // which they were added.
        at = std::upper_bound(entries_.begin(), entries_.end(), entry,
                              [](const Entry& a, const Entry& b) { return CompareNoCase(a.text, b.text) < 0; });
    }
    // Taken before the insertion, which invalidates the iterator.
    const int index = static_cast<int>(at - entries_.begin());
    entries_.insert(at, std::move(entry));
    // With entry 2 selected, an insertion at 1 moves it to 3.
    if (selection_ != CB_ERR && selection_ >= index) {
        ++selection_;
    }
    return index;
}

// Puts the text exactly where asked, without sorting or upper-casing; -1 appends.
int ComboBox::InsertString(int index, const std::string& text) {
    if (index < -1 || index > GetCount()) {
        return CB_ERR;
    }
    const int at = index == -1 ? GetCount() : index;
    entries_.insert(entries_.begin() + at, Entry{text, 0});
    if (selection_ != CB_ERR && selection_ >= at) {
        ++selection_;
    }
    return at;
}

int ComboBox::DeleteString(int index) {
    if (!Valid(index)) {
        return CB_ERR;
    }
    entries_.erase(entries_.begin() + index);
    if (selection_ == index) {
        selection_ = CB_ERR;
    } else if (selection_ > index) {
        --selection_;
    }
    return GetCount();
}

void ComboBox::ResetContent() {
    entries_.clear();
    selection_ = CB_ERR;
}

template <class Match>
int ComboBox::Find(int after, Match&& match) const {
    const int count = GetCount();
    // Starts behind after and reaches it last: with four entries and after at 2 the order is 3, 0,
    // 1, 2. An invalid index starts at the top, and an empty list never reaches the division.
    const int start = Valid(after) ? after + 1 : 0;
    for (int n = 0; n < count; ++n) {
        const int i = (start + n) % count;
        if (match(entries_[i].text)) {
            return i;
        }
    }
    return CB_ERR;
}

int ComboBox::FindString(int after, const std::string& prefix) const {
    return Find(after, [&](const std::string& text) { return StartsNoCase(text, prefix); });
}

int ComboBox::FindStringExact(int after, const std::string& text) const {
    return Find(after, [&](const std::string& entry) { return CompareNoCase(entry, text) == 0; });
}

int ComboBox::SelectString(int after, const std::string& prefix) {
    const int found = FindString(after, prefix);
    if (found != CB_ERR) {
        selection_ = found;
    }
    return found;
}

int ComboBox::SetCurSel(int index) {
    // An invalid index, -1 included, removes the selection, and CB_ERR is returned in that case
    // too.
    selection_ = Valid(index) ? index : CB_ERR;
    return selection_;
}

int ComboBox::GetLBText(int index, std::string& text) const {
    if (!Valid(index)) {
        text.clear();
        return CB_ERR;
    }
    text = entries_[index].text;
    return static_cast<int>(text.size());
}

std::string ComboBox::GetLBText(int index) const {
    std::string text;
    GetLBText(index, text);
    return text;
}

int ComboBox::SetItemData(int index, std::uintptr_t data) {
    if (!Valid(index)) {
        return CB_ERR;
    }
    entries_[index].data = data;
    return 0;
}

std::uintptr_t ComboBox::GetItemData(int index) const {
    return Valid(index) ? entries_[index].data : static_cast<std::uintptr_t>(CB_ERR);
}

void ComboBox::UserPick(int index) {
    if (!Valid(index)) {
        return;
    }
    // Set before the notification, so that the owner's handler already finds the new selection.
    selection_ = index;
    owner_.Notify(Id(), CBN_SELCHANGE);
}

}  // namespace qy::ui
