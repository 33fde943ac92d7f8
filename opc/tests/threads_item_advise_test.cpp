// Items whose advise keeps delivering while a client deactivates them or reads them from the device.
#include <gtest/gtest.h>

#include <future>

#include "opc/tests/item_probe_fixture.h"

namespace qy::opc::test {
namespace {

constexpr auto kDeadline = std::chrono::seconds(20);  // generous: each round normally takes microseconds

using ItemAdvise = ItemProbeTest;

// Ending an advise waits for its last delivery, which takes the item's locks: the item lock must not be
// held across that wait.
TEST_F(ItemAdvise, DeactivatingAnItemWhileItsDeliveriesArriveEndsItsAdvise) {
    OPCHANDLE handles[] = {AddOne(u"Dev\\Count"), AddOne(u"Dev\\Flag")};
    flood_(TRUE);
    auto toggle = std::async(std::launch::async, [&] {
        for (int round = 0; round < 50; ++round) {
            for (BOOL active : {FALSE, TRUE}) {
                HRESULT* errors = nullptr;
                const HRESULT hr = group_->SetActiveState(2, handles, active, &errors);
                CoTaskMemFree(errors);
                if (hr != S_OK) return hr;
            }
        }
        return S_OK;
    });
    ASSERT_EQ(toggle.wait_for(kDeadline), std::future_status::ready) << "deactivation did not come back";
    EXPECT_EQ(toggle.get(), S_OK);
    flood_(FALSE);
    const ProbeCounters counters = Counters();
    EXPECT_EQ(counters.liveAdvises, 2u);
    EXPECT_EQ(counters.advises, 102u);
    EXPECT_GT(counters.deliveries, 0u);
}

// The advise and the device read each fill a buffer of their own: a read returns what the device held
// when it was read, whatever the advise is doing meanwhile.
TEST_F(ItemAdvise, DeviceReadsWhileTheAdviseDelivers) {
    OPCHANDLE h = AddOne(u"Dev\\Count");
    ComPtr<IOPCSyncIO> io;
    ASSERT_EQ(group_->QueryInterface(IID_IOPCSyncIO, io.ReceiveVoid()), S_OK);
    flood_(TRUE);
    auto reads = std::async(std::launch::async, [&] {
        for (LONG value = 1; value <= 200; ++value) {
            setCell_("Count", value);
            OPCITEMSTATE* states = nullptr;
            HRESULT* errors = nullptr;
            const HRESULT hr = io->Read(OPC_DS_DEVICE, 1, &h, &states, &errors);
            const bool right = hr == S_OK && states[0].vDataValue.vt == VT_I4 && states[0].vDataValue.lVal == value;
            CoTaskMemFree(states);
            CoTaskMemFree(errors);
            if (!right) return value;
        }
        return LONG{0};
    });
    ASSERT_EQ(reads.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(reads.get(), 0) << "the first read that did not give the value just set";
}

}  // namespace
}  // namespace qy::opc::test
