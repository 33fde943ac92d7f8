#include "opc/module/manager_thread.h"

#include <mutex>
#include <vector>

namespace qy::opc {
namespace {

// Threads that ended their manager themselves, joined at exit: by then each has long returned from the sink
// it was in and ended.
class EndedThreads {
public:
    ~EndedThreads() {
        for (std::thread& t : threads_) t.join();
    }
    void Adopt(std::thread thread) {
        std::lock_guard guard(lock_);
        threads_.push_back(std::move(thread));
    }

private:
    std::mutex lock_;
    std::vector<std::thread> threads_;
};

EndedThreads& Ended() {
    static EndedThreads threads;
    return threads;
}

thread_local bool onManagerThread = false;

}  // namespace

bool ManagerThread::IsCurrent() { return onManagerThread; }

void ManagerThread::MarkCurrent() { onManagerThread = true; }

ManagerThread::~ManagerThread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        Ended().Adopt(std::move(thread_));
    } else {
        thread_.join();
    }
}

}  // namespace qy::opc
