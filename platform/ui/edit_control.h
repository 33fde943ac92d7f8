#pragma once
// An edit control. Text set by code fires EN_CHANGE when (and only when) it differs from the text shown;
// each keystroke a person types that changes the text fires EN_CHANGE once. A keystroke is refused (no
// change, no notification) when the edit is read-only, when the digits-only style meets a non-digit, or when
// the maximum length would be passed (EN_MAXTEXT then). The maximum length binds a person, not the code.
// A derived edit class filters keystrokes with SetCharFilter (it may change or drop a character).
#include <cstddef>
#include <functional>

#include "platform/ui/control.h"

namespace qy::ui {

class EditControl : public Control {
public:
    // Returns false to drop the character; may replace it.
    using CharFilter = std::function<bool(char& c)>;
    // The window system's default limit of an edit.
    static constexpr std::size_t kDefaultLimit = 30000;

    EditControl(ControlOwner& owner, const ControlTemplate& t);

    void SetWindowText(const std::string& text) override;
    void SetLimitText(std::size_t limit) { limit_ = limit == 0 ? kDefaultLimit : limit; }
    std::size_t GetLimitText() const { return limit_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }
    bool IsDigitsOnly() const { return (Style() & ES_NUMBER) != 0; }
    // end -1 means the end of the text.
    void SetSel(int start, int end);
    int SelStart() const { return static_cast<int>(selStart_); }
    int SelEnd() const { return static_cast<int>(selEnd_); }
    void SetCharFilter(CharFilter filter) { filter_ = std::move(filter); }

    // A person's keystroke (VK_BACK as '\b' deletes the selection or the character before the caret) and the
    // Delete key; a paste replaces the selection with the clipboard text, cut to the room left, and is refused
    // whole in a digits-only edit when it carries a non-digit.
    void UserChar(char c);
    void UserDelete();
    void UserPaste(const std::string& text);

private:
    void Replace(const std::string& inserted);
    bool Accepts(char c) const;

    std::size_t limit_ = kDefaultLimit;
    bool readOnly_;
    std::size_t selStart_ = 0;
    std::size_t selEnd_ = 0;
    CharFilter filter_;
};

}  // namespace qy::ui
