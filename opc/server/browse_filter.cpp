/*
 * Matches a name against a wildcard filter in two stages. Both texts are first turned into whole
 * code points and the filter into a list of tokens; MatchBrowseFilter then walks name and tokens
 * side by side, going back to the last star when a character does not fit.
 */
#include "opc/server/browse_filter.h"

#include <string>
#include <vector>

namespace qy::opc {

namespace {

std::u32string CodePoints(std::u16string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // Joins a surrogate pair into one value: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex).
        // A surrogate without its partner is kept as a character of its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct Token {
    enum Kind { Star, Any, Digit, List, Literal };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool Matches(char32_t c) const {
        switch (kind) {
            case Any: return true;
            case Digit: return c >= U'0' && c <= U'9';
            case Literal: return c == literal;
            case List: {
                // With no ranges nothing is held, so "[]" matches no character and "[!]" matches
                // any one.
                bool held = false;
                for (const auto& [low, high] : ranges) held = held || (c >= low && c <= high);
                return held != negated;
            }
            // MatchBrowseFilter handles a star before it calls Matches, so a star takes no
            // character here.
            case Star: break;
        }
        return false;
    }
};

// False when a list lacks its closing bracket: such a filter matches nothing.
bool Tokenise(const std::u32string& filter, std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < filter.size(); ++i) {
        const char32_t c = filter[i];
        if (c == U'*') {
            tokens.emplace_back(Token::Star);
        } else if (c == U'?') {
            tokens.emplace_back(Token::Any);
        } else if (c == U'#') {
            tokens.emplace_back(Token::Digit);
        } else if (c == U'[') {
            Token list(Token::List);
            std::size_t j = i + 1;
            if (j < filter.size() && filter[j] == U'!') {
                list.negated = true;
                ++j;
            }
            for (; j < filter.size() && filter[j] != U']'; ++j) {
                // A range needs an end before the bracket: "[a-cx]" gives a-c and x, while "[a-]"
                // gives the single characters a and "-". Wildcards inside a list stand for
                // themselves.
                if (j + 2 < filter.size() && filter[j + 1] == U'-' && filter[j + 2] != U']') {
                    list.ranges.emplace_back(filter[j], filter[j + 2]);
                    j += 2;
                } else {
                    list.ranges.emplace_back(filter[j], filter[j]);
                }
            }
            if (j >= filter.size()) return false;
            tokens.push_back(std::move(list));
            i = j;
        } else {
            Token literal(Token::Literal);
            literal.literal = c;
            tokens.push_back(std::move(literal));
        }
    }
    return true;
}

}  // namespace

bool MatchBrowseFilter(std::u16string_view nameText, std::u16string_view filterText) {
    std::vector<Token> tokens;
    if (!Tokenise(CodePoints(filterText), tokens)) return false;
    const std::u32string name = CodePoints(nameText);
    // Every token but the star takes exactly one character, so the usual greedy match with a return to
    // the last star is exact and linear in practice.
    std::size_t n = 0, t = 0;
    // The last star and the first name position after the run it has taken so far. For "a*c" on
    // "abcbc" the star first takes "b" and c matches, but "b" is left over; the run then grows to
    // "bcb" and the last c ends the match.
    std::size_t starToken = std::u32string::npos, starName = 0;
    while (n < name.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && tokens[t].Matches(name[n])) {
            ++t;
            ++n;
        } else if (starToken != std::u32string::npos) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Star) ++t;
    // Tokens left over mean the name was too short. An empty filter therefore matches only an
    // empty name.
    return t == tokens.size();
}

}  // namespace qy::opc
