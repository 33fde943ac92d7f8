#pragma once
// CAutoLock: holds a lock for a scope, possibly several times over, and releases every count it still holds
// when the scope is left, by an exception too. Works with any object that has Lock() and Unlock(): a
// CWZObject or a qy::CriticalSection guarding a list. Used on one thread only.
#include "platform/win32/types.h"

namespace qy {

template <class Lockable>
class CAutoLock {
public:
    explicit CAutoLock(Lockable& object) : object_(object) {
        object_.Lock();
        count_ = 1;
    }
    ~CAutoLock() {
        for (; count_ > 0; --count_) {
            object_.Unlock();
        }
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Enters once more.
    BOOL Lock() {
        object_.Lock();
        ++count_;
        return TRUE;
    }
    // Leaves once; FALSE (and nothing done) when this scope holds no count.
    BOOL Unlock() {
        if (count_ == 0) {
            return FALSE;
        }
        --count_;
        object_.Unlock();
        return TRUE;
    }

    LONG LockCount() const { return count_; }

private:
    LONG count_ = 0;
    Lockable& object_;
};

}  // namespace qy
