#pragma once
// Per-thread records in place of a library's thread attach and detach notifications, which a shared library
// does not get on Linux. A library keeps one ThreadRecords (or the typed PerThreadRecord) for the records it
// wants per calling thread: a thread's record is created the first time that thread asks for it and deleted
// when the thread ends. The owner drops every record at unload (DropAll, or destroying the registry) so that
// no record outlives the code that deletes it.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace qy {

namespace detail {
struct ThreadRecordState;
}

// Type-erased registry. Thread-safe. The factory and each record's deleter run on the calling thread and
// never under the registry's lock, so they may take locks of their own (a record may add itself to a
// global list). Destroying the registry waits for any factory or deleter still running on another thread,
// deletes every record left, and leaves nothing that a thread ending later could touch.
class ThreadRecords {
public:
    // Makes the calling thread's record; the shared_ptr carries its deleter. May throw; then no record.
    using Factory = std::function<std::shared_ptr<void>()>;

    explicit ThreadRecords(Factory factory);
    ~ThreadRecords();
    ThreadRecords(const ThreadRecords&) = delete;
    ThreadRecords& operator=(const ThreadRecords&) = delete;

    // The calling thread's record, created on first use (null only when the factory made none).
    void* Get();
    // The calling thread's record, or null when it has none.
    void* Find() const;
    // Deletes the calling thread's record now (a detach before the thread ends).
    void DropCurrent();
    // Deletes every thread's record (unload). Threads that ask again afterwards get a new one.
    void DropAll();
    std::size_t Count() const;

private:
    std::shared_ptr<detail::ThreadRecordState> state_;
};

// Typed form: one T per calling thread, made by the factory (default: T's default constructor).
template <class T>
class PerThreadRecord {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    PerThreadRecord() : PerThreadRecord([] { return std::make_unique<T>(); }) {}
    explicit PerThreadRecord(Factory factory)
        : records_([f = std::move(factory)]() -> std::shared_ptr<void> { return std::shared_ptr<T>(f()); }) {}

    T* Get() { return static_cast<T*>(records_.Get()); }
    T* Find() const { return static_cast<T*>(records_.Find()); }
    void DropCurrent() { records_.DropCurrent(); }
    void DropAll() { records_.DropAll(); }
    std::size_t Count() const { return records_.Count(); }

private:
    ThreadRecords records_;
};

}  // namespace qy
