/*
 * Keeps an edit's text and selection and applies a person's keystrokes and pastes to them. Typing,
 * deleting and pasting first settle what the selection covers and then go through Replace, the
 * single place where they alter the text. The selection always satisfies start <= end <= text
 * size, which the unsigned subtractions rely on.
 */
#include "platform/ui/edit_control.h"

#include <algorithm>

namespace qy::ui {

EditControl::EditControl(ControlOwner& owner, const ControlTemplate& t)
    : Control(owner, t), readOnly_((t.style & ES_READONLY) != 0) {
    selStart_ = selEnd_ = text_.size();
}

void EditControl::SetWindowText(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // The selection is moved before the notification, so a handler that looks at the edit finds it
    // consistent with the new text.
    selStart_ = selEnd_ = text_.size();
    owner_.Notify(Id(), EN_CHANGE);
}

void EditControl::SetSel(int start, int end) {
    const std::size_t size = text_.size();
    // A negative value means the end of the text and larger ones are cut to it. For "abcd", (0,
    // -1) selects everything and (3, 1) is swapped to 1..3.
    selStart_ = start < 0 ? size : std::min<std::size_t>(static_cast<std::size_t>(start), size);
    selEnd_ = end < 0 ? size : std::min<std::size_t>(static_cast<std::size_t>(end), size);
    if (selStart_ > selEnd_) {
        std::swap(selStart_, selEnd_);
    }
}

bool EditControl::Accepts(char c) const {
    return !IsDigitsOnly() || (c >= '0' && c <= '9');
}

void EditControl::Replace(const std::string& inserted) {
    text_.replace(selStart_, selEnd_ - selStart_, inserted);
    selStart_ = selEnd_ = selStart_ + inserted.size();
    owner_.Notify(Id(), EN_CHANGE);
}

void EditControl::UserChar(char c) {
    // The filter runs before every other test, so it also sees backspace and keys that a read-only
    // edit then refuses.
    if (filter_ && !filter_(c)) {
        return;
    }
    if (readOnly_) {
        return;
    }
    if (c == '\b') {
        if (selStart_ == selEnd_ && selStart_ > 0) {
            // With no selection, backspace selects the character before the caret: in "abc" with
            // the caret at 3 it removes 2..3. At position 0 nothing is left to remove and no
            // notification is sent.
            --selStart_;
        }
        if (selStart_ != selEnd_) {
            Replace({});
        }
        return;
    }
    if (static_cast<unsigned char>(c) < 0x20 || !Accepts(c)) {
        return;
    }
    // Selected characters do not count, as they are about to be replaced: a full edit still
    // accepts a key over a selection.
    if (text_.size() - (selEnd_ - selStart_) >= limit_) {
        owner_.Notify(Id(), EN_MAXTEXT);
        return;
    }
    if ((Style() & ES_UPPERCASE) != 0 && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    Replace(std::string(1, c));
}

void EditControl::UserDelete() {
    if (readOnly_) {
        return;
    }
    if (selStart_ == selEnd_ && selEnd_ < text_.size()) {
        ++selEnd_;
    }
    if (selStart_ != selEnd_) {
        Replace({});
    }
}

void EditControl::UserPaste(const std::string& text) {
    if (readOnly_ || !std::all_of(text.begin(), text.end(), [this](char c) { return Accepts(c); })) {
        return;
    }
    const std::size_t kept = text_.size() - (selEnd_ - selStart_);
    // Text set by code may be longer than the limit, and the subtraction would then wrap round.
    // With limit 5, "abcd" with "bc" selected keeps 2 and has room for 3, so pasting "xyzw" gives
    // "axyzd" and EN_MAXTEXT.
    const std::size_t room = kept >= limit_ ? 0 : limit_ - kept;
    const std::string inserted = text.substr(0, room);
    if (inserted.size() < text.size()) {
        owner_.Notify(Id(), EN_MAXTEXT);
    }
    if (!inserted.empty() || selStart_ != selEnd_) {
        Replace(inserted);
    }
}

}  // namespace qy::ui
