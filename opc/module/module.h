#pragma once
// The program's lifetime: a lock count that every server, group, browse and enumerator object holds
// (and IClassFactory::LockServer). When it drops to 0 in a running program, the class objects are
// suspended and WM_QUIT goes to the main thread, whose message loop then ends the program.
#include <atomic>

#include "platform/win32/types.h"

namespace qy::opc {

class Module {
public:
    static Module& Instance();

    // The running program's main thread; 0 (outside a run) makes the last unlock end nothing.
    void SetMainThread(DWORD threadId) { mainThread_.store(threadId); }
    LONG Lock();
    LONG Unlock();
    LONG LockCount() const { return locks_.load(); }
    // Runs each time the count drops to 0, before the program is told to end (null: nothing). A test sees
    // through it what is still alive at the moment the program would end.
    using LastUnlockObserver = void (*)();
    void SetLastUnlockObserver(LastUnlockObserver observer) { observer_.store(observer); }

private:
    std::atomic<LONG> locks_{0};
    std::atomic<LastUnlockObserver> observer_{nullptr};
    std::atomic<DWORD> mainThread_{0};
};

// One module lock for the life of the object that holds it.
class ModuleLock {
public:
    ModuleLock() { Module::Instance().Lock(); }
    ~ModuleLock() { Module::Instance().Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace qy::opc
