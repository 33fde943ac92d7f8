// Items of a group against the item probe: adding and validating, advises that follow item and group
// activity, synchronous reads and writes with their per-item errors, the item-attributes enumerator, and
// what removing a group leaves behind.
#include <gtest/gtest.h>

#include "opc/tests/item_probe_fixture.h"
#include "platform/com/dispatch.h"

namespace qy::opc::test {
namespace {

// Places a device status in the low 16 bits of a failing HRESULT: 32819 is 0x8033, which gives
// 0x80048033.
constexpr HRESULT DeviceError(DWORD status) { return static_cast<HRESULT>(0x80040000u | status); }

// One item's share of a synchronous read, copied out of the server's arrays so that it outlives
// them.
struct ReadEntry {
    HRESULT error;
    OPCHANDLE client;
    WORD quality;
    FILETIME time;
    ComVariant value;
};

struct ReadOutcome {
    HRESULT hr;
    std::vector<ReadEntry> entries;
};

// Calls Read and turns its two parallel arrays into entries that own their values. If the call
// fails and leaves the arrays null, entries stays empty and only hr tells what happened. The
// handles come by value because Read wants a pointer it could write through.
ReadOutcome SyncRead(IOPCSyncIO* io, OPCDATASOURCE source, std::vector<OPCHANDLE> handles) {
    OPCITEMSTATE* states = nullptr;
    HRESULT* errors = nullptr;
    ReadOutcome out{io->Read(source, static_cast<DWORD>(handles.size()), handles.data(), &states, &errors), {}};
    if (states && errors) {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            ComVariant value;
            *value.Receive() = states[i].vDataValue;  // taken over, freed with the entry
            out.entries.push_back(
                {errors[i], states[i].hClient, states[i].wQuality, states[i].ftTimeStamp, std::move(value)});
        }
    }
    // Frees only the array itself. Strings inside its variants now belong to the entries, so
    // clearing the variants here would free them twice.
    CoTaskMemFree(states);
    CoTaskMemFree(errors);
    return out;
}

// Calls Write and returns the overall result with a copy of the per-item errors, which is empty if
// the server returned no array.
std::pair<HRESULT, std::vector<HRESULT>> SyncWrite(IOPCSyncIO* io, std::vector<OPCHANDLE> handles,
                                                   std::vector<ComVariant> values) {
    // These are shallow copies: a string in raw is still owned by values, which lives until the
    // call is over. For that reason raw is not cleared.
    std::vector<VARIANT> raw;
    for (ComVariant& v : values) raw.push_back(v.get());
    HRESULT* errors = nullptr;
    const HRESULT hr = io->Write(static_cast<DWORD>(handles.size()), handles.data(), raw.data(), &errors);
    std::vector<HRESULT> copy;
    if (errors) copy.assign(errors, errors + handles.size());
    CoTaskMemFree(errors);
    return {hr, copy};
}

ComVariant I4(LONG value) {
    ComVariant v;
    v.get().vt = VT_I4;
    v.get().lVal = value;
    return v;
}

ComVariant Text(const char16_t* text) {
    ComVariant v;
    v.get().vt = VT_BSTR;
    v.get().bstrVal = SysAllocString(text);
    return v;
}

using ItemMgt = ItemProbeTest;

// Adds good and bad items in a single call, so one refused entry must neither stop the others nor
// shift their results. It then removes them all, refused ones included.
TEST_F(ItemMgt, AddItemsSplitsAtTheLastBackslashAndRefusesWhatItCannotCarry) {
    // The item part is 512 bytes long, one more than a part may have. The string is a variable of
    // its own because the table keeps only a pointer into it.
    const std::u16string longItem = u"Dev\\" + std::u16string(512, u'x');
    struct Case {
        const char16_t* id;
        HRESULT error;
        VARTYPE canonical;
        DWORD rights;
    } const cases[] = {
        {u"Dev\\Count", S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},
        {u"Plant\\Dev\\Count", S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},  // the device name keeps its backslash
        {u"Dev\\Level", S_OK, VT_R8, OPC_READABLE},
        {u"Dev\\Single", S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},  // a configured tag of one element
        {u"Count", DeviceError(32819), VT_EMPTY, 0},                  // no backslash: two empty parts
        {u"Dev\\Nothing", DeviceError(32819), VT_EMPTY, 0},
        {u"Dev\\Label", OPC_E_BADTYPE, VT_EMPTY, 0},  // a string has no fixed size to read into
        {u"Dev\\Stamp", OPC_E_BADTYPE, VT_EMPTY, 0},
        {u"Dev\\Pair", OPC_E_BADTYPE, VT_EMPTY, 0},  // a tag of two elements would overrun one value
        {longItem.c_str(), OPC_E_INVALIDITEMID, VT_EMPTY, 0},
    };
    std::vector<OPCITEMDEF> defs;
    for (const Case& c : cases) defs.push_back(Def(c.id));
    const Added added = Add(defs);
    // S_FALSE says that the call worked but at least one item failed; the errors array tells
    // which.
    EXPECT_EQ(added.hr, S_FALSE);
    ASSERT_EQ(added.errors.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(added.errors[i], c.error);
        EXPECT_EQ(added.results[i].vtCanonicalDataType, c.canonical);
        EXPECT_EQ(added.results[i].dwAccessRights, c.rights);
        // A non-zero server handle is given exactly to the accepted items.
        EXPECT_EQ(added.handles[i] != 0, SUCCEEDED(c.error));
    }
    // Points made by CreateIOPoint: the three plain items; the refused ones left nothing behind.
    EXPECT_EQ(Counters().livePoints, 3u);

    // The zero handles of the refused items are kept, so that the positions still match the table.
    std::vector<OPCHANDLE> handles;
    for (OPCHANDLE h : added.handles) handles.push_back(h);
    const auto removed = Errors(DWORD(handles.size()), [&](HRESULT** e) {
        return group_->RemoveItems(DWORD(handles.size()), handles.data(), e);
    });
    EXPECT_EQ(removed.first, S_FALSE);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(removed.second[i], handles[i] ? S_OK : OPC_E_INVALIDHANDLE) << i;
    }
    // Removal must release each point that adding created; one left over would show here.
    EXPECT_EQ(Counters().livePoints, 0u);
}

// Validation reports the type and error that adding would give, but makes no point, no advise and
// no handle. A requested string type passes, while VT_DISPATCH is refused.
TEST_F(ItemMgt, ValidateItemsCreatesNothingAndChecksTheRequestedType) {
    std::vector<OPCITEMDEF> defs{Def(u"Dev\\Count"), Def(u"Dev\\Count", TRUE, 0, VT_BSTR),
                                 Def(u"Dev\\Count", TRUE, 0, VT_DISPATCH), Def(u"Dev\\None")};
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    ASSERT_EQ(group_->ValidateItems(DWORD(defs.size()), defs.data(), FALSE, &results, &errors), S_FALSE);
    EXPECT_EQ(errors[0], S_OK);
    // No item exists after validation, so there is no handle to report.
    EXPECT_EQ(results[0].hServer, 0u);
    EXPECT_EQ(results[0].vtCanonicalDataType, VT_I4);
    EXPECT_EQ(errors[1], S_OK);
    EXPECT_TRUE(FAILED(errors[2]));
    EXPECT_EQ(errors[3], DeviceError(32819));
    CoTaskMemFree(results);
    CoTaskMemFree(errors);
    EXPECT_EQ(Counters().livePoints, 0u);
    EXPECT_EQ(Counters().advises, 0u);
}

// An item advises at the device server exactly while it and its group are both active.
TEST_F(ItemMgt, AdvisesFollowItemAndGroupActivity) {
    // Activity is set in two places: the group's through this interface and each item's through
    // group_, which is the same object.
    auto state = As<IOPCGroupStateMgt>(group_.Get(), IID_IOPCGroupStateMgt);
    DWORD revised = 0;
    BOOL off = FALSE, on = TRUE;
    // Switched off first, so that adding an active item starts no advise and the counts below
    // begin at zero.
    ASSERT_EQ(state->SetState(nullptr, &revised, &off, nullptr, nullptr, nullptr, nullptr), S_OK);
    OPCHANDLE a = AddOne(u"Dev\\Count");
    OPCHANDLE b = AddOne(u"Dev\\Flag", FALSE);
    auto setActive = [&](OPCHANDLE h, BOOL active) {
        return Errors(1, [&](HRESULT** e) { return group_->SetActiveState(1, &h, active, e); }).first;
    };
    // Each step gives the advises running after it and the number started since the test began.
    // The second number tells an advise left alone from one stopped and started again, where the
    // first stays the same. The steps build on each other, so their order matters.
    struct Step {
        const char* what;
        std::function<HRESULT()> act;
        DWORD live;
        DWORD started;
    } const steps[] = {
        {"items added to an inactive group", [] { return S_OK; }, 0, 0},
        {"group activated", [&] { return state->SetState(nullptr, &revised, &on, nullptr, nullptr, nullptr, nullptr); },
         1, 1},
        {"second item activated", [&] { return setActive(b, TRUE); }, 2, 2},
        {"first item deactivated", [&] { return setActive(a, FALSE); }, 1, 2},
        {"first item deactivated again", [&] { return setActive(a, FALSE); }, 1, 2},
        {"rate changed",
         [&] {
             // Only the second item advises at this point. The running count stays at 1 while the
             // started count goes from 2 to 3: a new rate replaces the advise.
             DWORD rate = 250;
             return state->SetState(&rate, &revised, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         1, 3},
        {"group deactivated",
         [&] { return state->SetState(nullptr, &revised, &off, nullptr, nullptr, nullptr, nullptr); }, 0, 3},
        {"first item activated in the inactive group", [&] { return setActive(a, TRUE); }, 0, 3},
        {"group activated again",
         [&] { return state->SetState(nullptr, &revised, &on, nullptr, nullptr, nullptr, nullptr); }, 2, 5},
        {"active item removed",
         [&] { return Errors(1, [&](HRESULT** e) { return group_->RemoveItems(1, &b, e); }).first; }, 1, 5},
    };
    // The counters are read once after each action, so both numbers describe the same moment.
    for (const Step& step : steps) {
        EXPECT_EQ(step.act(), S_OK) << step.what;
        const ProbeCounters counters = Counters();
        EXPECT_EQ(counters.liveAdvises, step.live) << step.what;
        EXPECT_EQ(counters.advises, step.started) << step.what;
    }
    // Later SetState calls passed no rate, and so left the value from the rate change in place.
    EXPECT_EQ(revised, 250u);
}

// The client still holds the group in other, so the clean-up must come from the removal and not
// from the last release.
TEST_F(ItemMgt, RemovingTheGroupEndsItsAdvisesAndReleasesItsPoints) {
    OPCHANDLE groupHandle = 0;
    auto other = AddGroup(u"other", TRUE, &groupHandle);
    // Three points but only two advises, because the third item is added inactive.
    ASSERT_EQ(Add({Def(u"Dev\\Count"), Def(u"Dev\\Flag"), Def(u"Dev\\Small", FALSE)}, other.Get()).hr, S_OK);
    EXPECT_EQ(Counters().liveAdvises, 2u);
    EXPECT_EQ(server_->RemoveGroup(groupHandle, TRUE), S_OK);
    EXPECT_EQ(Counters().liveAdvises, 0u);
    EXPECT_EQ(Counters().livePoints, 0u);
}

// Removal without force also stops the advises at once, although the client keeps its reference.
TEST_F(ItemMgt, CallsOnAGroupRemovedWithoutForceFail) {
    OPCHANDLE groupHandle = 0;
    auto other = AddGroup(u"other", TRUE, &groupHandle);
    // Zero is no valid item handle, yet the calls below answer E_FAIL for the call as a whole and
    // not an error for the item: the removed group is noticed first.
    OPCHANDLE h = 0;
    ASSERT_EQ(Add({Def(u"Dev\\Count")}, other.Get()).hr, S_OK);
    EXPECT_EQ(server_->RemoveGroup(groupHandle, FALSE), S_OK);
    EXPECT_EQ(Counters().liveAdvises, 0u);
    std::vector<OPCITEMDEF> defs{Def(u"Dev\\Count")};
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    EXPECT_EQ(other->AddItems(1, defs.data(), &results, &errors), E_FAIL);
    EXPECT_EQ(other->SetActiveState(1, &h, TRUE, &errors), E_FAIL);
    // Asking for another interface still works on a removed group; only its methods fail.
    auto io = As<IOPCSyncIO>(other.Get(), IID_IOPCSyncIO);
    OPCITEMSTATE* states = nullptr;
    EXPECT_EQ(io->Read(OPC_DS_CACHE, 1, &h, &states, &errors), E_FAIL);
}

TEST_F(ItemMgt, SyncReadFromTheDeviceGivesEachItemItsOwnResult) {
    // Both items are inactive, which must not matter to a read from the device.
    const OPCHANDLE count = AddOne(u"Dev\\Count", FALSE, 11);
    const OPCHANDLE fail = AddOne(u"Dev\\Fail", FALSE, 12);
    setCell_("Count", 42);
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    // The unknown handle sits in the middle, so a result that slipped by one place would show in
    // the entries around it.
    const ReadOutcome read = SyncRead(io.Get(), OPC_DS_DEVICE, {count, 0xDEAD, fail});
    EXPECT_EQ(read.hr, S_FALSE);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].error, S_OK);
    EXPECT_EQ(read.entries[0].client, 11u);
    EXPECT_EQ(read.entries[0].quality, OPC_QUALITY_GOOD);
    EXPECT_EQ(read.entries[0].value.vt(), VT_I4);
    EXPECT_EQ(read.entries[0].value.get().lVal, 42);
    // Any time that was really filled in has a non-zero high half; an untouched FILETIME would be
    // zero.
    EXPECT_NE(read.entries[0].time.dwHighDateTime, 0u);
    // An entry for a handle not in the group is initialised, not left as it was.
    EXPECT_EQ(read.entries[1].error, OPC_E_INVALIDHANDLE);
    EXPECT_EQ(read.entries[1].client, 0u);
    EXPECT_EQ(read.entries[1].value.vt(), VT_EMPTY);
    EXPECT_EQ(read.entries[1].quality, OPC_QUALITY_BAD);
    EXPECT_EQ(read.entries[2].error, DeviceError(kProbeFailStatus));
    EXPECT_EQ(read.entries[2].value.vt(), VT_EMPTY);
    EXPECT_EQ(read.entries[2].quality, OPC_QUALITY_BAD);
    // The item that fails still costs a device read, while the unknown handle costs none.
    EXPECT_EQ(Counters().reads, 2u);
}

// Device traffic must not use up numbers from the sequence that server handles come from. After
// three reads, three writes and a delivery, the next item still gets the handle right after the
// first.
TEST_F(ItemMgt, DeviceReadsWritesAndAdvisesSpendNoIdAClientSees) {
    const OPCHANDLE first = AddOne(u"Dev\\Count");
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SyncRead(io.Get(), OPC_DS_DEVICE, {first}).hr, S_OK);
        EXPECT_EQ(SyncWrite(io.Get(), {first}, {I4(i)}).first, S_OK);
    }
    deliver_();
    // Server handles come from the same numbers as the task records used to: none was taken meanwhile.
    EXPECT_EQ(AddOne(u"Dev\\Flag"), first + 1);
}

// Compares an advised item, whose cache follows deliveries, with an idle one, whose cache holds
// what a device read last left there.
TEST_F(ItemMgt, SyncReadFromTheCache) {
    const OPCHANDLE advised = AddOne(u"Dev\\Count");
    const OPCHANDLE idle = AddOne(u"Dev\\Small", FALSE);
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    setCell_("Small", 5);
    // This device read puts 5 in the idle item's cache and is the only one the test makes.
    ASSERT_EQ(SyncRead(io.Get(), OPC_DS_DEVICE, {idle}).entries.at(0).value.get().cVal, 5);
    setCell_("Count", 7);
    // Changed after the device read and not advised, so the cache must go on answering 5.
    setCell_("Small", 6);
    // Brings the new value of the advised item into the group; setting the cell alone does not
    // reach the cache.
    deliver_();
    const ReadOutcome read = SyncRead(io.Get(), OPC_DS_CACHE, {advised, idle});
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.entries.at(0).quality, OPC_QUALITY_GOOD);
    EXPECT_EQ(read.entries.at(0).value.get().lVal, 7);
    // Not advised: the value last read, out of service.
    EXPECT_EQ(read.entries.at(1).quality, OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_EQ(read.entries.at(1).value.vt(), VT_I1);
    EXPECT_EQ(read.entries.at(1).value.get().cVal, 5);
    // Still one: reading from the cache does not go to the device.
    EXPECT_EQ(Counters().reads, 1u);
}

TEST_F(ItemMgt, AReadInTheRequestedTypeThatCannotBeConvertedIsNotGood) {
    const OPCHANDLE h = AddOne(u"Dev\\Count");
    // Too large for the unsigned byte asked for below, which ends at 255, but no problem as text.
    setCell_("Count", 300);
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    auto setType = [&](VARTYPE type) {
        // SetDatatypes takes a pointer to non-const handles, hence the cast; the handle itself is
        // only passed in.
        return Errors(1, [&](HRESULT** e) { return group_->SetDatatypes(1, const_cast<OPCHANDLE*>(&h), &type, e); });
    };
    ASSERT_EQ(setType(VT_UI1).first, S_OK);
    ReadOutcome read = SyncRead(io.Get(), OPC_DS_DEVICE, {h});
    EXPECT_EQ(read.hr, S_FALSE);
    EXPECT_TRUE(FAILED(read.entries.at(0).error));
    EXPECT_EQ(read.entries.at(0).quality, OPC_QUALITY_BAD);
    // After a failed conversion the entry carries neither the unconverted number nor a cut-off
    // one.
    EXPECT_EQ(read.entries.at(0).value.vt(), VT_EMPTY);

    // The same item recovers with a type that fits: the failed read leaves nothing behind that
    // would spoil the next one.
    ASSERT_EQ(setType(VT_BSTR).first, S_OK);
    read = SyncRead(io.Get(), OPC_DS_DEVICE, {h});
    EXPECT_EQ(read.hr, S_OK);
    ASSERT_EQ(read.entries.at(0).value.vt(), VT_BSTR);
    EXPECT_EQ(std::u16string(read.entries.at(0).value.get().bstrVal), u"300");

    // An unknown handle is reported in the item's error, and the call itself still returns
    // S_FALSE.
    VARTYPE type = VT_R8;
    OPCHANDLE missing = 0xBAD;
    const auto bad = Errors(1, [&](HRESULT** e) { return group_->SetDatatypes(1, &missing, &type, e); });
    EXPECT_EQ(bad.first, S_FALSE);
    EXPECT_EQ(bad.second.at(0), OPC_E_INVALIDHANDLE);
}

// Sends seven writes in one call, each with its own outcome, and checks both the errors and what
// reached the device.
TEST_F(ItemMgt, SyncWriteReportsEachItemAndWritesOnlyWhatItMay) {
    const OPCHANDLE count = AddOne(u"Dev\\Count");
    const OPCHANDLE level = AddOne(u"Dev\\Level");
    const OPCHANDLE flag = AddOne(u"Dev\\Flag");
    const OPCHANDLE small = AddOne(u"Dev\\Small");
    const OPCHANDLE fail = AddOne(u"Dev\\Fail");
    setCell_("Level", 9);
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    ComVariant yes;
    yes.get().vt = VT_BOOL;
    yes.get().boolVal = VARIANT_TRUE;
    // The text "1234" is converted to the item's integer type, 300 does not fit the one-byte item,
    // and "abc" is no number. Level can only be read, so its 5 is refused before any conversion
    // problem could arise. The last entry is valid and fails at the device.
    const auto written = SyncWrite(io.Get(), {count, 0xBAD, level, flag, small, small, fail},
                                   {Text(u"1234"), I4(1), I4(5), yes, I4(300), Text(u"abc"), I4(1)});
    EXPECT_EQ(written.first, S_FALSE);
    const std::vector<HRESULT> expected{S_OK,
                                        OPC_E_INVALIDHANDLE,
                                        OPC_E_BADRIGHTS,
                                        S_OK,
                                        DISP_E_OVERFLOW,
                                        DISP_E_TYPEMISMATCH,
                                        DeviceError(kProbeFailStatus)};
    EXPECT_EQ(written.second, expected);
    EXPECT_EQ(cell_("Count"), 1234);
    // Set to 9 before the call, so a write that slipped past the rights check would show as 5.
    EXPECT_EQ(cell_("Level"), 9);
    EXPECT_EQ(cell_("Flag"), 0xFFFF);  // two bytes of VARIANT_TRUE, nothing beyond them
    EXPECT_EQ(cell_("Small"), 0);
    EXPECT_EQ(Counters().writes, 3u);  // Count, Flag and Fail; nothing for the refused entries
}

// Repeated handles are neither merged nor refused. Both writes go out, and the final 2 shows that
// they kept the order of the arrays.
TEST_F(ItemMgt, AHandleNamedTwiceInOneWriteIsWrittenTwiceInOrder) {
    const OPCHANDLE h = AddOne(u"Dev\\Count");
    auto io = As<IOPCSyncIO>(group_.Get(), IID_IOPCSyncIO);
    const auto written = SyncWrite(io.Get(), {h, h}, {I4(1), I4(2)});
    EXPECT_EQ(written.first, S_OK);
    EXPECT_EQ(written.second, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_EQ(Counters().writes, 2u);
    EXPECT_EQ(cell_("Count"), 2);
}

// Covers the enumerator from an empty group to a clone, and checks that a client handle changed by
// SetClientHandles is what it reports.
TEST_F(ItemMgt, ClientHandlesAndTheAttributesEnumerator) {
    // With no items the call gives S_FALSE and no object, so a caller has to test the pointer and
    // not just look for a failure code.
    ComPtr<IUnknown> none;
    EXPECT_EQ(group_->CreateEnumerator(IID_IEnumOPCItemAttributes, none.Receive()), S_FALSE);
    EXPECT_FALSE(none);
    const OPCHANDLE a = AddOne(u"Dev\\Count", TRUE, 1);
    const OPCHANDLE b = AddOne(u"Plant\\Dev\\Level", FALSE, 2);
    OPCHANDLE handles[] = {b, 0xBAD};
    OPCHANDLE clients[] = {22, 33};
    const auto set = Errors(2, [&](HRESULT** e) { return group_->SetClientHandles(2, handles, clients, e); });
    EXPECT_EQ(set.first, S_FALSE);
    EXPECT_EQ(set.second, (std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE}));
    // The group has items by now, so this error comes from the interface asked for.
    EXPECT_EQ(group_->CreateEnumerator(IID_IEnumUnknown, none.Receive()), E_INVALIDARG);

    ComPtr<IEnumOPCItemAttributes> items;
    ASSERT_EQ(group_->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<IUnknown**>(items.Receive())),
              S_OK);
    OPCITEMATTRIBUTES* got = nullptr;
    ULONG fetched = 0;
    // Asks for one more than there are: S_FALSE marks the short answer, and fetched gives the
    // number of valid entries.
    ASSERT_EQ(items->Next(3, &got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(Take(got[0].szItemID), u"Dev\\Count");
    EXPECT_EQ(got[0].hServer, a);
    EXPECT_EQ(got[0].hClient, 1u);
    EXPECT_EQ(got[0].bActive, TRUE);
    EXPECT_EQ(got[0].vtRequestedDataType, VT_I4);  // VT_EMPTY asked: the canonical type
    EXPECT_EQ(Take(got[1].szItemID), u"Plant\\Dev\\Level");
    EXPECT_EQ(got[1].hClient, 22u);
    EXPECT_EQ(got[1].bActive, FALSE);
    EXPECT_EQ(got[1].dwAccessRights, OPC_READABLE);
    // The strings are allocations of their own, which freeing the array would not release. The
    // item IDs were taken above, so the access paths are what remains.
    for (ULONG i = 0; i < fetched; ++i) Take(got[i].szAccessPath);
    CoTaskMemFree(got);

    EXPECT_EQ(items->Reset(), S_OK);
    // Skipping exactly to the end is still a full success; one step further gives S_FALSE.
    EXPECT_EQ(items->Skip(2), S_OK);
    EXPECT_EQ(items->Skip(1), S_FALSE);
    ComPtr<IEnumOPCItemAttributes> clone;
    ASSERT_EQ(items->Reset(), S_OK);
    ASSERT_EQ(items->Skip(1), S_OK);
    // Taken after one item was skipped, so the clone must copy the position as well as the items.
    ASSERT_EQ(items->Clone(clone.Receive()), S_OK);
    // The count pointer may be null here because a single item is requested.
    ASSERT_EQ(clone->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got[0].hServer, b);
    Take(got[0].szItemID);
    Take(got[0].szAccessPath);
    CoTaskMemFree(got);
}

// An item's own active flag is copied unchanged even though the new group is inactive, so
// activating the clone later would bring back the same choice of items.
TEST_F(ItemMgt, CloneGroupCopiesTheItemsIntoAnInactiveGroup) {
    AddOne(u"Dev\\Count", TRUE, 5);
    AddOne(u"Dev\\Flag", FALSE, 6);
    auto state = As<IOPCGroupStateMgt>(group_.Get(), IID_IOPCGroupStateMgt);
    ComPtr<IOPCItemMgt> clone;
    ASSERT_EQ(state->CloneGroup(u"copy", IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(clone.Receive())), S_OK);
    EXPECT_EQ(Counters().liveAdvises, 1u) << "the clone is inactive: only the original advises";
    ComPtr<IEnumOPCItemAttributes> items;
    ASSERT_EQ(clone->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<IUnknown**>(items.Receive())), S_OK);
    OPCITEMATTRIBUTES* got = nullptr;
    ULONG fetched = 0;
    // Exactly as many as there are, hence S_OK; the items come in the order in which they were
    // added to the source.
    ASSERT_EQ(items->Next(2, &got, &fetched), S_OK);
    EXPECT_EQ(Take(got[0].szItemID), u"Dev\\Count");
    EXPECT_EQ(got[0].hClient, 5u);
    EXPECT_EQ(got[0].bActive, TRUE);
    EXPECT_EQ(Take(got[1].szItemID), u"Dev\\Flag");
    EXPECT_EQ(got[1].hClient, 6u);
    EXPECT_EQ(got[1].bActive, FALSE);
    Take(got[0].szAccessPath);
    Take(got[1].szAccessPath);
    CoTaskMemFree(got);
}

}  // namespace
}  // namespace qy::opc::test
