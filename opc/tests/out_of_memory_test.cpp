// Item calls that cannot allocate the error array they hand back: they fail with E_OUTOFMEMORY and leave
// every item as it was. This program puts its own CoTaskMemAlloc in front of the platform's, so that one
// allocation on the calling thread can be made to fail.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "opc/tests/item_probe_fixture.h"
#include "platform/com/dispatch.h"

namespace {
thread_local bool failNextTaskAlloc = false;
}  // namespace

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

}  // namespace
}  // namespace qy::opc::test
