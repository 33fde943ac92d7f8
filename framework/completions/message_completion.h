#pragma once
// CMessageCompletion: each result is delivered by the worker that completes it, which writes the caller's
// buffer and then posts the message: to the window when there is one, else to the thread that created the
// task, with wParam = the task's user data and lParam = the status. A finished task (a stopped advise's
// last result) is released without a message; message users learn of the end through Wait and Clear.
// A failure to post is ignored; the result is released all the same. Build with NewObject.
#include "framework/completions/completion.h"

namespace qy {

class CMessageCompletion : public CCompletion {
public:
    // window may be null: the message then goes to the creating thread of each task.
    CMessageCompletion(HWND window, UINT message);

    BOOL Complete(CTask* task) override;
    BOOL CompleteWithError(CTask* task, DWORD status, CTimeStamp time) override;

private:
    void Post(const CTask& task, DWORD status) const;

    HWND window_;
    UINT message_;
};

}  // namespace qy
