#pragma once
// Thread message queues and message-only windows. Every thread gets its queue the first time it uses one
// (creating a window, peeking, getting, or waiting on its messages); the queue and the windows the thread
// created end with the thread. A window handle names its owner thread's queue: messages posted to it are
// read by that thread only, in the order they were posted.
#include <span>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;  // null for a thread message
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // GetTickCount when posted
    POINT pt;    // always 0,0: there is no pointer
};

namespace qy {

// A window that only receives posted messages, owned by the calling thread (whose queue it creates).
HWND CreateMessageWindow();

// Waits until one of the events is signalled or the calling thread's queue holds a message, up to timeoutMs
// (INFINITE for none). Returns the lowest ready event index, events.size() for a message (which stays in
// the queue), or kWaitTimeout. Events come first, so a stop event at index 0 wins over pending messages.
int WaitForEventsOrMessage(std::span<Event* const> events, DWORD timeoutMs);

}  // namespace qy

// The calls by their familiar names. A null window handle is refused by PostMessage (use PostThreadMessage).
// DestroyWindow succeeds only on the owner thread; the window's messages still queued are discarded.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// The owner thread's id (0 for no window) and, through processId when given, the process id.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
// FALSE for an unknown or destroyed window.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE when the thread has no queue (it never used one, or it has ended).
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Blocks for the first message of the calling thread that matches: window filter null for any message,
// else that window's; minFilter and maxFilter both 0 for every number, else the inclusive range. Returns
// 0 when the message is WM_QUIT, -1 for a null msg or a window filter that is not the caller's, else TRUE.
BOOL GetMessage(MSG* msg, HWND window, UINT minFilter, UINT maxFilter);
// As GetMessage without blocking: FALSE when nothing matches. PM_REMOVE takes the message out.
BOOL PeekMessage(MSG* msg, HWND window, UINT minFilter, UINT maxFilter, UINT removeFlags);
// Asks the calling thread's message loop to end: once no other message is queued, GetMessage returns 0
// with WM_QUIT and wParam = exitCode.
void PostQuitMessage(int exitCode);
