#pragma once
// The published values of the window-system constants that dialogs, their handlers and their hosts share:
// command ids, notification codes, styles, message-box flags, help commands and the messages a host
// delivers. Dialog code compares against these, so they keep their published numbers.
#include "platform/win32/messages.h"
#include "platform/win32/types.h"

namespace qy::ui {

// Command ids of the standard buttons and the results of a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;

// Notification codes (the high word of WM_COMMAND, or the code of WM_NOTIFY).
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT EN_MAXTEXT = 0x0501;
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);

// Window styles. WS_GROUP starts a group of controls (radio buttons) that runs to the next WS_GROUP.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_UPPERCASE = 0x2000;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;

// Combo-box results.
inline constexpr int CB_ERR = -1;

// Message-box types: buttons in the low nibble, icon in the next.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Help-file commands.
inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTEXTPOPUP = 0x0008;

// Messages a host delivers to a dialog (Dialog::Deliver). Keys and clicks keep their published numbers;
// the few gestures a window would see as a sequence of mouse messages (picking a list entry, an arrow of a
// spin, the caption's help button followed by a click) travel as one message each, in the application range.
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_PICKENTRY = WM_APP + 0x101;  // wParam: index of the entry picked in a drop list
inline constexpr UINT WM_SPINARROW = WM_APP + 0x102;  // wParam: 1 the up arrow, 0 the down arrow
inline constexpr UINT WM_HELPCLICK = WM_APP + 0x103;  // the caption's "?" and then a click on the control
inline constexpr UINT WM_FOCUSTO = WM_APP + 0x104;    // the keyboard (Tab, arrows, a mnemonic) moves the focus

// Virtual keys of WM_KEYDOWN.
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_F1 = 0x70;

// The help context a template gives a data control: the top bit, the template number in the high word
// (without the top bit) and the control number in the low word. Labels, group boxes, OK and Cancel carry 0.
constexpr DWORD HelpContext(UINT templateId, int controlId) {
    return 0x80000000u + static_cast<DWORD>(templateId) * 65536u + static_cast<DWORD>(controlId & 0xFFFF);
}

}  // namespace qy::ui
