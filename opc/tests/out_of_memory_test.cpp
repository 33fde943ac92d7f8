// Item calls that cannot allocate the error array they hand back: they fail with E_OUTOFMEMORY and leave
// every item as it was; and a data advise that cannot be made. This program puts its own CoTaskMemAlloc and
// operator new in front of the platform's and the library's, so that one allocation on the calling thread
// can be made to fail.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <utility>

#include "opc/datachange/stream_formats.h"
#include "opc/tests/item_probe_fixture.h"
#include "platform/com/dispatch.h"
#include "tests/opcclient/advise_sink.h"

namespace {
thread_local bool failNextTaskAlloc = false;
thread_local bool failNextNew = false;
}  // namespace

// The throwing form only; the memory comes from the next definition (the sanitizer's or the library's), so
// the matching operator delete stays theirs.
void* operator new(std::size_t size) {
    using New = void* (*)(std::size_t);
    static const auto next = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
    if (failNextNew) {
        failNextNew = false;
        throw std::bad_alloc();
    }
    return next(size);
}

void* CoTaskMemAlloc(std::size_t size) {
    using Alloc = void* (*)(std::size_t);
    static const auto platform = reinterpret_cast<Alloc>(dlsym(RTLD_NEXT, "_Z14CoTaskMemAllocm"));
    if (failNextTaskAlloc) {
        failNextTaskAlloc = false;
        return nullptr;
    }
    return platform(size);
}

namespace qy::opc::test {
namespace {

using OutOfMemory = ItemProbeTest;

TEST_F(OutOfMemory, ItemCallsThatCannotAllocateTheirErrorsLeaveTheAdvisesRunning) {
    const OPCHANDLE item = AddOne(u"Dev\\Count");
    ASSERT_NE(item, 0u);
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    const std::pair<const char*, std::function<HRESULT(OPCHANDLE*, HRESULT**)>> calls[] = {
        {"RemoveItems", [&](OPCHANDLE* h, HRESULT** e) { return group_->RemoveItems(1, h, e); }},
        {"SetActiveState", [&](OPCHANDLE* h, HRESULT** e) { return group_->SetActiveState(1, h, FALSE, e); }},
    };
    LONG value = 10;
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        OPCHANDLE handle = item;
        HRESULT* errors = reinterpret_cast<HRESULT*>(1);
        failNextTaskAlloc = true;
        EXPECT_EQ(call(&handle, &errors), E_OUTOFMEMORY);
        failNextTaskAlloc = false;
        EXPECT_EQ(errors, nullptr);
        EXPECT_EQ(Counters().liveAdvises, 1u);

        // The item still advises: a new value reaches its cache.
        setCell_("Count", ++value);
        deliver_();
        OPCITEMSTATE* states = nullptr;
        ASSERT_EQ(io->Read(OPC_DS_CACHE, 1, &handle, &states, &errors), S_OK);
        EXPECT_EQ(states[0].wQuality, OPC_QUALITY_GOOD);
        EXPECT_EQ(states[0].vDataValue.vt, VT_I4);
        EXPECT_EQ(states[0].vDataValue.lVal, value);
        VariantClear(&states[0].vDataValue);
        CoTaskMemFree(states);
        CoTaskMemFree(errors);
    }
}

class CountingSink : public ComObject<AdviseSinkAnswers> {
public:
    void OnDataChange(FORMATETC*, STGMEDIUM*) override { ++calls; }
    // The references held on the sink, its creator's included.
    ULONG References() {
        AddRef();
        return Release();
    }
    std::atomic<int> calls{0};
};

// The connection is refused with E_OUTOFMEMORY and nothing of it stays: no id, no reference on the sink,
// and the next advise is made as if it had never been tried.
TEST_F(OutOfMemory, ADataAdviseThatCannotBeMadeKeepsNothingOfTheSink) {
    // Inactive: no update scan holds a reference on the sink while it counts them.
    const ComPtr<IOPCItemMgt> idle = AddGroup(u"idle", FALSE);
    ASSERT_TRUE(idle);
    auto data = As<IDataObject>(idle.Get(), IID_IDataObject);
    auto sink = ComPtr<CountingSink>::Adopt(new CountingSink);
    FORMATETC format{OpcStreamFormats().data, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    DWORD connection = 7;
    failNextNew = true;
    EXPECT_EQ(data->DAdvise(&format, 0, sink.Get(), &connection), E_OUTOFMEMORY);
    failNextNew = false;
    EXPECT_EQ(connection, 0u);
    EXPECT_EQ(sink->References(), 1u);
    EXPECT_EQ(sink->calls.load(), 0);

    ASSERT_EQ(data->DAdvise(&format, 0, sink.Get(), &connection), S_OK);
    EXPECT_NE(connection, 0u);
    EXPECT_EQ(sink->References(), 2u);
    EXPECT_EQ(data->DUnadvise(connection), S_OK);
    EXPECT_EQ(sink->References(), 1u);
}

}  // namespace
}  // namespace qy::opc::test
