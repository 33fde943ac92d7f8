#pragma once
// The thread of a per-process worker manager (the asynchronous-I/O and update-scan managers). The manager
// is destroyed by whoever drops its last use, and that can be its own thread: a sink called on that thread
// may remove the last group. A thread cannot join itself, so it is then handed to a process-wide list and
// joined when the process ends; no thread is ever left detached to run on while the process tears down.
#include <thread>
#include <utility>

namespace qy::opc {

class ManagerThread {
public:
    template <typename Body>
    explicit ManagerThread(Body&& body)
        : thread_([body = std::forward<Body>(body)]() mutable {
              MarkCurrent();
              body();
          }) {}
    // Joins the thread; on the thread itself, hands it to the process-wide list instead. The caller has told
    // the thread to stop, and the thread's state must outlive this object (the body owns it).
    ~ManagerThread();
    ManagerThread(const ManagerThread&) = delete;
    ManagerThread& operator=(const ManagerThread&) = delete;

    // True on the thread of any worker manager: work queued for that manager cannot run while this
    // thread waits, so nothing on it may wait for such work (see COPCGroup::DeleteGroup).
    static bool IsCurrent();

private:
    static void MarkCurrent();

    std::thread thread_;
};

}  // namespace qy::opc
