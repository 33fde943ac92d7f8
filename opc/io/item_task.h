#pragma once
// One read, advise or write task of an item as the device server sees it. The user data that travels
// with the task is this record's own id (completion_targets.h), and the task's buffer is this record's
// staging buffer: the device server writes it on its threads, and only the completion, on the callback
// thread, copies it into the item (under the item's callback lock). No two tasks ever share a buffer.
//
// Lifetime: Create registers the record; the completion table and the starter hold it. Retire, once the
// device server has let the task go (Clear succeeded) or never started it, unregisters it. A task that
// could not be cleared is never retired: its buffer stays valid for as long as the device server may
// write it.
#include <array>
#include <atomic>
#include <memory>

#include "opc/io/completion_targets.h"
#include "platform/win32/types.h"

namespace qy::opc {

class COPCItem;

class ItemTask : public CompletionTarget {
public:
    // The largest value a task carries (the VARIANT's data part); see value_sizes.h.
    static constexpr DWORD kMaxSize = 8;

    // size: bytes of the staging buffer, at most kMaxSize. Null when the completion table has no id left.
    static std::shared_ptr<ItemTask> Create(std::shared_ptr<COPCItem> item, DWORD size);
    // Only Create makes one (it registers the record under its id).
    class Key {
        friend class ItemTask;
        Key() = default;
    };
    ItemTask(Key, std::shared_ptr<COPCItem> item, DWORD size);
    ~ItemTask() override = default;

    DWORD UserData() const { return id_; }
    void* Buffer() { return staging_.data(); }
    DWORD Size() const { return size_; }
    // The device server's handle of the task; 0 until started.
    DWORD Handle() const { return handle_; }
    void SetHandle(DWORD handle) { handle_ = handle; }
    // The completion's result; E_FAIL until the first completion arrives.
    HRESULT Result() const { return result_.load(); }

    void OnReadCompleted(HRESULT result, WORD quality, const FILETIME* time) override;
    void OnWriteCompleted(HRESULT result) override;

    void Retire();

private:
    const std::shared_ptr<COPCItem> item_;
    DWORD id_ = 0;  // set once by Create, before the record is shared with any other thread
    const DWORD size_;
    DWORD handle_ = 0;
    std::array<BYTE, kMaxSize> staging_{};
    std::atomic<HRESULT> result_{E_FAIL};
    std::atomic<bool> retired_{false};
};

}  // namespace qy::opc
