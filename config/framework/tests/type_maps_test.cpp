// The data-type maps both ways, as an item dialog uses them.
#include <gtest/gtest.h>

#include "config/framework/type_maps.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {
namespace {

TEST(TypeMapsTest, EveryDisplayNameRoundTripsThroughItsVartypeName) {
    const std::pair<const char*, const char*> table[] = {
        {"Boolean", "VT_BOOL"},    {"1-byte UInt", "VT_UI1"}, {"2-byte UInt", "VT_UI2"}, {"4-byte UInt", "VT_UI4"},
        {"1-byte Int", "VT_I1"},   {"2-byte Int", "VT_I2"},   {"4-byte Int", "VT_I4"},   {"4-byte Real", "VT_R4"},
        {"8-byte Real", "VT_R8"},  {"String", "VT_BSTR"},
    };
    // Each row is checked in both directions through the number: "2-byte UInt" gives VT_UI2 and
    // then "VT_UI2", and that name leads back to the display name. Reverse lookups return the
    // first name with a number, so a second name for the same type could break a row.
    for (const auto& [display, vtName] : table) {
        EXPECT_EQ(LookupVTName(LookupDataTypeByName(display)), vtName) << display;
        EXPECT_EQ(LookupDataTypeName(LookupVTType(vtName)), display) << vtName;
    }
}

TEST(TypeMapsTest, NamesOutsideTheMapsGiveTheirNeutralAnswers) {
    EXPECT_EQ(LookupDataTypeName(LookupVTType("VT_UI8")), "") << "stored but not shown in the dialogs";
    EXPECT_EQ(LookupVTName(14), "") << "VT_DECIMAL has no name in the map";
    // VT_ERROR marks a name that was not found, while a failed reverse lookup gives an empty
    // string.
    EXPECT_EQ(LookupDataTypeByName("Float"), VT_ERROR);
    EXPECT_EQ(LookupVTType("vt_ui2"), VT_ERROR) << "VARTYPE names match exactly";
    EXPECT_EQ(LookupElementSize(VT_R8), 8u);
}

}  // namespace
}  // namespace qy::cfg
