#pragma once
// CRSLINXMgr: the one communication manager of the Allen-Bradley server. Every device, whatever its
// resource name, is bound to it (the hooks hand out one instance). Its worker takes due tasks from the queue
// and starts each as an asynchronous transfer of dtl32.dll (ordinals 94 and 95) under one of the 40
// transaction ids, keeps up to 40 outstanding, and completes each task when the library has ended its
// transfer.
//
// Transactions. The library writes a read's data into, and reads a write's data from, a buffer that belongs
// to the transaction, not to the task, and names the transaction to its completion procedure by a serial
// number, never by an address. The completion procedure (a library thread) only records the status and
// signals the id; the worker moves the data into the task's slot. So a transaction the worker had to end
// without its callback (at stop, or one the library left unanswered past its time limit plus a margin) keeps
// its buffer alive until the callback has run or the library is uninitialised (ordinal 75), and a callback
// for an ended transaction finds it retired and changes nothing.
//
// Waiting. The worker never waits on the library alone: a completion nudges the queue's wait and sets an
// event, so the worker sees new tasks, completions and the stop at once; every wait is bounded by the
// nearest deadline of an outstanding transaction.
//
// Threads: the worker runs Run and everything it calls (the item's transfers, the device's PrepareTask);
// completion procedures run on library threads; OpenDriver runs in the loading thread. The transaction table
// has its own lock, taken last and never held while a task, device or queue lock is taken.
#include <array>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/managers/comm_mgr.h"
#include "framework/managers/request_queue.h"
#include "platform/win32/sync.h"
#include "servers/vendor/allen-bradley/protocol/dtl_api.h"

namespace qy::wenlow {

// The process's hold on dtl32.dll (the hooks load it at start).
ab::DtlLibrary& Dtl();

// One transfer handed to the library.
struct Transaction {
    DWORD serial = 0;  // the completion procedure's parameter
    DWORD id = 0;      // 1 to 40
    std::vector<BYTE> buffer;
    // Under the table's lock:
    DWORD libraryStatus = 0;
    bool ended = false;      // the callback ran
    bool abandoned = false;  // the worker ended the task without the callback
};

// Transactions by serial: those the library may still call back for. Process-wide, so a callback that comes
// after its manager is gone still finds where its buffer lives.
class TransactionTable {
public:
    // A new transaction with a serial that no live one has (never 0) and a zeroed buffer of bytes.
    std::shared_ptr<Transaction> Open(DWORD id, std::size_t bytes);
    // The completion procedure: records the status and signals the id, or, for an abandoned transaction,
    // forgets it (its buffer is written no more).
    void Ended(DWORD serial, DWORD libraryStatus);
    // The worker has taken the result of an ended transaction, or the transfer never started.
    void Close(DWORD serial);
    // The worker ends the task without the callback: true when the callback has run meanwhile (the result
    // is there to take), else the transaction is kept, abandoned, until its callback or ForgetAbandoned.
    bool Abandon(Transaction& t);
    // After ordinal 75 returned: no callback follows, abandoned buffers go.
    void ForgetAbandoned();
    std::size_t Abandoned();
    // The manager whose worker a completion wakes (nullptr: none now).
    void Attach(class CRSLINXMgr* manager);

private:
    std::mutex mutex_;
    class CRSLINXMgr* manager_ = nullptr;
    std::map<DWORD, std::shared_ptr<Transaction>> live_;
    DWORD nextSerial_ = 1;
};
TransactionTable& Transactions();

// The completion procedures given to ordinals 94 and 95.
void DtlReadCompletion(DWORD serial, DWORD status);
void DtlWriteCompletion(DWORD serial, DWORD status);

class CRSLINXRequestQueue : public CCommRsrcRequestQueue {};

class CRSLINXMgr : public CCommMgr {
public:
    static constexpr DWORD kMaxOutstanding = ab::kMaxTransactionIds;
    // A transaction the library has not ended this long after its time limit is ended with 32828.
    static constexpr DWORD kUnansweredMarginMs = 1000;
    // At stop, each wait for transfers still ending.
    static constexpr DWORD kStopWaitMs = 1000;

    // Lists the drivers (ordinal 137, 2000 ms): a failure is thrown as its mapped status.
    explicit CRSLINXMgr(std::string resourceName);
    // Closes every listed driver (failures ignored).
    ~CRSLINXMgr() override;

    // The index of the driver named name (exact, case counts), opened when it is not open yet (a failure is
    // thrown mapped); -1 when the table has no such name. The loading thread.
    LONG OpenDriver(const std::string& name);
    const std::vector<std::string>& DriverNames() const noexcept { return drivers_; }

    // The worker, while an item's transfer starts: the transaction of task (set before Execute).
    Transaction* TransactionOf(const CTask& task);

    // Transactions outstanding now (the worker's count; read from any thread for tests and statistics).
    DWORD Outstanding() const noexcept { return outstandingSeen_.load(std::memory_order_relaxed); }

    DWORD Run() override;
    void OnStopRequested() override;

    // A completion procedure's wake of the worker.
    void CompletionArrived();

private:
    struct Slot {
        TaskRef task;
        std::shared_ptr<Transaction> transaction;
        bool write = false;
        std::int64_t deadline = 0;  // counter ticks
    };

    // Starts task as a transaction under a free id.
    void Begin(CTask* task);
    // Ends every transaction whose id the library has signalled and every one past its deadline; the
    // number ended. wait: how long the library's wait may take.
    int Harvest(DWORD waitMs, bool stopping);
    // Ends the transaction under id: its result into the task's slot, the id freed, the task completed.
    // withoutData: the transfer never ran or was abandoned (quality 2, the data left alone).
    void End(DWORD id, DWORD status, bool stopping, bool withoutData);
    void FreeId(DWORD id, CTask* task);
    // Milliseconds until the nearest deadline of an outstanding transaction (INFINITE when none).
    DWORD UntilNearestDeadline() const;
    void StopTransactions();
    // Starts the held tasks whose devices may start a transaction now.
    void StartHeld();
    // The task's device may not start a transaction now.
    static bool MustWait(CTask& task);

    const ab::DtlApi& api_;
    std::array<bool, kMaxOutstanding + 1> idInUse_{};
    ab::DtlMask waitMask_;
    ab::DtlMask resultMask_;
    DWORD outstanding_ = 0;
    std::atomic<DWORD> outstandingSeen_{0};
    std::array<Slot, kMaxOutstanding + 1> byId_{};
    std::vector<BYTE> driverTable_;
    std::vector<std::string> drivers_;
    std::array<LONG, ab::kMaxDrivers> openCount_{};
    Event completed_{Event::Kind::ManualReset};
    // Taken from the queue while their device may start no transaction (CABDevice::MayStartTransaction):
    // started, in order, once it may.
    std::deque<TaskRef> held_;
};

}  // namespace qy::wenlow
