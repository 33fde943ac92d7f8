/*
 * Runs MatchBrowseFilter over a table of filters, names and expected answers.
 */
#include <gtest/gtest.h>

#include "opc/server/browse_filter.h"

namespace qy::opc {
namespace {

// Case counts: `a?` refuses A1. An unclosed bracket matches neither the letter in it nor its own
// text. `?` takes a whole character, so it matches U+1F600 although that is two UTF-16 units.
TEST(BrowseFilter, MatchesWholeNamesAgainstWholeFilters) {
    struct Case {
        const char16_t* filter;
        const char16_t* name;
        bool matches;
    } const cases[] = {
        {u"*", u"", true},
        {u"*", u"Anything", true},
        {u"A?", u"A1", true},
        {u"A?", u"AB", true},
        {u"A?", u"A", false},
        {u"A?", u"A12", false},
        {u"a?", u"A1", false},
        {u"[!A]*", u"B7", true},
        {u"[!A]*", u"A7", false},
        {u"[!A]*", u"", false},
        {u"#*", u"7up", true},
        {u"#*", u"up7", false},
        {u"[A-C]x", u"Bx", true},
        {u"[A-C]x", u"Dx", false},
        {u"[AC-E]", u"D", true},
        {u"[-A]", u"-", true},
        {u"[A", u"A", false},
        {u"[A", u"[A", false},
        {u"*.*", u"a.b.c", true},
        {u"*b*b", u"abab", true},
        {u"*b*b", u"abba", false},
        {u"T??", u"Tä€", true},
        {u"?", u"\U0001F600", true},
        {u"Ta*k", u"Tank", true},
        {u"Ta*k", u"Tanks", false},
    };
    // The failure message gives the zero-based row: case 6 is `a?` against A1.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(MatchBrowseFilter(cases[i].name, cases[i].filter), cases[i].matches) << "case " << i;
    }
}

}  // namespace
}  // namespace qy::opc
