/*
 * Delivers each result in the completing thread and announces it with a posted message, which
 * carries only the user data and the status.
 */
#include "framework/completions/message_completion.h"

#include "framework/completions/client.h"
#include "platform/win32/messages.h"

namespace qy {

CMessageCompletion::CMessageCompletion(HWND window, UINT message) : window_(window), message_(message) {}

void CMessageCompletion::Post(const CTask& task, DWORD status) const {
    const auto wParam = static_cast<WPARAM>(task.UserData());
    const auto lParam = static_cast<LPARAM>(status);
    // Without a window and without a creator's record nothing is posted.
    if (window_ != nullptr) {
        ::PostMessage(window_, message_, wParam, lParam);
    } else if (task.Client()) {
        ::PostThreadMessage(task.Client()->ThreadId(), message_, wParam, lParam);
    }
}

BOOL CMessageCompletion::Complete(CTask* task) {
    DeliverResult({TaskRef(task), 0, {}}, [&](DWORD status, CTimeStamp) {
        // Checked after the data are in the buffer; DeliverResult still releases the result when
        // the message is withheld.
        if (!task->IsFinished()) {
            Post(*task, status);
        }
    });
    return TRUE;
}

BOOL CMessageCompletion::CompleteWithError(CTask* task, DWORD status, CTimeStamp time) {
    DeliverResult({TaskRef(task), status, time}, [&](DWORD reported, CTimeStamp) {
        if (!task->IsFinished()) {
            Post(*task, reported);
        }
    });
    return TRUE;
}

}  // namespace qy
