// The copy of an I/O point that a unit's CloneIOPoint makes: every field of the source under a handle of its
// own, found by lookups and destroyable as any point made by CreateIOPoint.
#include <gtest/gtest.h>

#include "framework/objects/object_manager.h"
#include "framework/base/status_codes.h"
#include "framework/tests/scripted_unit.h"
#include "platform/com/oleauto.h"

namespace qy::test {
namespace {

class ClonablePoint : public CIOPoint {
public:
    ClonablePoint(const std::string& device, DWORD count, VARTYPE type) : CIOPoint(device, "C1", count, type) {
        itemAddress_ = "C1";
    }
    ClonablePoint(const ClonablePoint& source) = default;

    // What a unit's constructor may set beyond the base's defaults.
    void Configure(double rate, SHORT onChange, DWORD access, VARTYPE requested) {
        rate_ = rate;
        onChange_ = onChange;
        access_ = access;
        requestedType_ = requested;
        madeByCreateIOPoint_ = 0;
    }
};

using IOPointCopy = EngineTest;

TEST_F(IOPointCopy, CopiesEveryFieldUnderAHandleOfItsOwn) {
    ScriptedDevice* device = Device("PLC");
    auto* source = NewObject<ClonablePoint>("PLC", 3, VT_UI1);
    source->Configure(250.0, -1, 2, VT_UI2);
    source->SetAttribute1(7);
    source->SetBufferCount(4);

    auto* copy = NewObject<ClonablePoint>(*source);
    EXPECT_NE(copy->Handle(), source->Handle());
    EXPECT_EQ(CWZObjectMgr::Global().LookupAs<CIOPoint>(copy->Handle()).get(), copy);
    EXPECT_EQ(copy->GetDevice(), device);
    EXPECT_EQ(copy->GetItemString(), "C1");
    EXPECT_EQ(copy->GetNativeType(), VT_UI1);
    EXPECT_EQ(copy->GetRequestedType(), VT_UI2);
    EXPECT_EQ(copy->GetAccess(), 2);
    EXPECT_EQ(copy->GetElementCount(), 3u);
    EXPECT_EQ(copy->DataSize(), 6u);
    EXPECT_EQ(copy->GetRate(), 250.0);
    EXPECT_EQ(copy->GetOnChange(), -1);
    EXPECT_FALSE(copy->IsMadeByCreateIOPoint());
    EXPECT_EQ(copy->GetAttribute1(), 7u);
    EXPECT_EQ(copy->GetBufferCount(), 4u);
    EXPECT_EQ(copy->PendingCount(), 0u) << "the source's tasks stay the source's";

    // A copy of a point made by CreateIOPoint is one too, and goes as such a point goes.
    auto* created = NewObject<ClonablePoint>("PLC", 1, VT_UI2);
    auto* createdCopy = NewObject<ClonablePoint>(*created);
    EXPECT_TRUE(createdCopy->IsMadeByCreateIOPoint());
    const DWORD handle = createdCopy->Handle();
    EXPECT_EQ(DestroyIOPointHandle(handle), status::kSuccess);
    EXPECT_FALSE(CWZObjectMgr::Global().Lookup(handle));
    EXPECT_EQ(DestroyIOPointHandle(copy->Handle()), status::kTagNotDestroyable);
}

}  // namespace
}  // namespace qy::test
