#pragma once
// Checks the configuration libraries' dialog tests share, on whichever fixture they use: what a refused OK
// showed, and how a dialog ends when it cannot open its record or is cancelled. Header only, on the test's
// thread with the scripted host.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/dialog/record_dialog.h"
#include "platform/ui/scripted_host.h"

namespace qy::cfg::testing {

using Strings = std::vector<std::string>;

// The texts of the message boxes the host showed so far, in order.
inline Strings BoxTexts(const ui::ScriptedHost& host) {
    Strings texts;
    for (const ui::ScriptedHost::Box& box : host.Boxes()) texts.push_back(box.text);
    return texts;
}

// Opens the dialog on a host of its own, lets `fill` set the fields and clicks OK, which must be refused:
// the dialog stays open. The message boxes shown from opening on.
inline std::vector<ui::ScriptedHost::Box> RefusedBoxes(ui::Dialog& dialog, const ui::ScriptedHost::Script& fill) {
    ui::ScriptedHost host;
    if (!host.Open(dialog)) {
        ADD_FAILURE() << "the dialog did not open";
        return {};
    }
    fill(host);
    host.ClickOk();
    EXPECT_TRUE(host.IsOpen()) << "OK was taken";
    return host.Boxes();
}

// The texts of RefusedBoxes.
inline Strings RefusedTexts(ui::Dialog& dialog, const ui::ScriptedHost::Script& fill) {
    Strings texts;
    for (const ui::ScriptedHost::Box& box : RefusedBoxes(dialog, fill)) texts.push_back(box.text);
    return texts;
}

// The one message box a refusal showed (a failure, and an empty box, when it showed another number).
inline ui::ScriptedHost::Box OnlyBox(const std::vector<ui::ScriptedHost::Box>& boxes) {
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.size() == 1 ? boxes[0] : ui::ScriptedHost::Box{};
}

// A fill that types value into one control.
inline ui::ScriptedHost::Script Typing(int control, std::string value) {
    return [control, value = std::move(value)](ui::ScriptedHost& host) { host.Type(control, value); };
}

// The name control emptied, then OK: refused with the one message `message` (after what opening showed), the
// focus on the name control. The caller checks that nothing was written.
inline void ExpectNameRequired(ui::Dialog& dialog, int control, const std::string& message) {
    ui::ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    const std::size_t opening = host.Boxes().size();
    host.Type(control, "");
    host.ClickOk();
    EXPECT_TRUE(host.IsOpen()) << "OK was taken";
    const Strings texts = BoxTexts(host);
    EXPECT_EQ(Strings(texts.begin() + static_cast<std::ptrdiff_t>(std::min(opening, texts.size())), texts.end()),
              (Strings{message}));
    EXPECT_EQ(host.FocusId(), control);
}

// A dialog whose record (or list) cannot be read does not open and ends with 3.
inline void ExpectUnreadable(ui::ScriptedHost& host, RecordDialog& dialog) {
    EXPECT_FALSE(host.Open(dialog));
    EXPECT_EQ(dialog.Result(), kDialogUnreadable);
}

// A dialog that opens and is cancelled ends with 5.
inline void ExpectCancelled(ui::ScriptedHost& host, RecordDialog& dialog) {
    ASSERT_TRUE(host.Open(dialog));
    host.Cancel();
    EXPECT_EQ(dialog.Result(), kDialogCancelled);
}

}  // namespace qy::cfg::testing
