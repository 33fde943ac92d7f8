/*
 * Turns query text into a QueryPlan in two passes, or gives nullopt as soon as either one fails.
 * Tokenize splits the whole text first, so a character outside the language rejects the query
 * before any grammar is looked at. Parser then walks the tokens once from left to right, with one
 * token of lookahead and no backing up. Texts and numbers land in their condition and a "?" is
 * only counted, so the values stay apart from the names.
 */
#include "platform/msi/query_plan.h"

#include <cctype>
#include <charconv>

namespace qy::msi {

namespace {

struct Token {
    // End is the default so that an empty token can close the list.
    enum class Kind { Word, Quoted, Text, Number, Symbol, End } kind = Kind::End;
    std::string text;
};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Words, `quoted names`, 'texts' (no escapes: the language has none), numbers and the symbols * , . = ?
std::optional<std::vector<Token>> Tokenize(std::string_view q) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < q.size()) {
        const char c = q[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '`' || c == '\'') {
            // Only the same quote character closes the token, so a backquote may stand inside a
            // text and an apostrophe inside a quoted name.
            const std::size_t end = q.find(c, i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            tokens.push_back({c == '`' ? Token::Kind::Quoted : Token::Kind::Text, std::string(q.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && i + 1 < q.size() && std::isdigit(static_cast<unsigned char>(q[i + 1])))) {
            // A minus belongs to the number only when a digit follows: "-5" is one token, a lone
            // "-" is refused below. Digits are tried before words, so "12ab" splits into 12 and
            // ab.
            std::size_t end = i + 1;
            while (end < q.size() && std::isdigit(static_cast<unsigned char>(q[end]))) ++end;
            tokens.push_back({Token::Kind::Number, std::string(q.substr(i, end - i))});
            i = end;
        } else if (IsWordChar(c)) {
            std::size_t end = i;
            while (end < q.size() && IsWordChar(q[end])) ++end;
            tokens.push_back({Token::Kind::Word, std::string(q.substr(i, end - i))});
            i = end;
        } else if (c == '*' || c == ',' || c == '.' || c == '=' || c == '?') {
            tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
            ++i;
        } else {
            // One foreign character, such as ";" or "(", fails the whole query.
            return std::nullopt;
        }
    }
    // No rule steps past this End token, so Peek needs no bounds check.
    tokens.push_back({});
    return tokens;
}

bool SameWord(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Keyword, Symbol and Name take the current token when it fits and leave it in place when it does
// not, which lets the rules try alternatives in turn.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    std::optional<QueryPlan> Parse() {
        QueryPlan plan;
        if (!Keyword("SELECT")) return std::nullopt;
        plan.distinct = Keyword("DISTINCT");
        if (Symbol("*")) {
            plan.allColumns = true;
        } else {
            do {
                auto column = Column();
                if (!column) return std::nullopt;
                plan.columns.push_back(*column);
            } while (Symbol(","));
        }
        if (!Keyword("FROM")) return std::nullopt;
        do {
            auto table = Name();
            // The size is tested before the push, so a fifth table is refused while four pass.
            if (!table || plan.tables.size() == QueryPlan::kMaxTables) return std::nullopt;
            plan.tables.push_back(*table);
        } while (Symbol(","));
        if (Keyword("WHERE")) {
            do {
                auto condition = ParseCondition(plan);
                if (!condition) return std::nullopt;
                plan.conditions.push_back(*condition);
            } while (Keyword("AND"));
        }
        // Leftover tokens reject the query; without this "WHERE a = 1 OR 1 = 1" would pass as its
        // first condition alone.
        if (Peek().kind != Token::Kind::End) return std::nullopt;
        return plan;
    }

private:
    const Token& Peek() const { return t_[pos_]; }
    bool Keyword(std::string_view word) {
        if (Peek().kind == Token::Kind::Word && SameWord(Peek().text, word)) return ++pos_, true;
        return false;
    }
    bool Symbol(std::string_view s) {
        if (Peek().kind == Token::Kind::Symbol && Peek().text == s) return ++pos_, true;
        return false;
    }
    // Keeps "SELECT FROM Feature" from reading FROM as a column. A quoted name skips this test, so
    // `Select` can still name a column.
    static bool Reserved(const std::string& word) {
        for (const char* k : {"SELECT", "DISTINCT", "FROM", "WHERE", "AND", "OR", "IS", "NOT", "NULL"})
            if (SameWord(word, k)) return true;
        return false;
    }
    std::optional<std::string> Name() {
        const Token& t = Peek();
        if (t.kind == Token::Kind::Quoted && !t.text.empty()) return ++pos_, t.text;
        if (t.kind == Token::Kind::Word && !Reserved(t.text)) return ++pos_, t.text;
        return std::nullopt;
    }
    std::optional<ColumnRef> Column() {
        auto first = Name();
        if (!first) return std::nullopt;
        if (!Symbol(".")) return ColumnRef{{}, *first};
        auto second = Name();
        if (!second) return std::nullopt;
        return ColumnRef{*first, *second};
    }
    std::optional<Condition> ParseCondition(QueryPlan& plan) {
        Condition c;
        auto left = Column();
        if (!left) return std::nullopt;
        c.left = *left;
        if (Keyword("IS")) {
            // NOT is optional and is consumed here when present; NULL must follow in both cases.
            c.kind = Keyword("NOT") ? Condition::Kind::IsNotNull : Condition::Kind::IsNull;
            if (!Keyword("NULL")) return std::nullopt;
            return c;
        }
        if (!Symbol("=")) return std::nullopt;
        // The reference stays valid while pos_ moves, because t_ does not change after
        // construction.
        const Token& t = Peek();
        if (t.kind == Token::Kind::Text) {
            c.kind = Condition::Kind::EqualsText;
            c.text = t.text;
            ++pos_;
        } else if (t.kind == Token::Kind::Number) {
            c.kind = Condition::Kind::EqualsNumber;
            const auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), c.number);
            // A number that does not fit long long rejects the query instead of being cut.
            if (ec != std::errc() || ptr != t.text.data() + t.text.size()) return std::nullopt;
            ++pos_;
        } else if (Symbol("?")) {
            c.kind = Condition::Kind::EqualsParameter;
            // The condition stores no index: the order of the conditions is the order of the
            // parameters.
            ++plan.parameterCount;
        } else {
            auto right = Column();
            if (!right) return std::nullopt;
            c.kind = Condition::Kind::EqualsColumn;
            c.right = *right;
        }
        return c;
    }

    std::vector<Token> t_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<QueryPlan> ParseQuery(std::string_view query) {
    auto tokens = Tokenize(query);
    if (!tokens) return std::nullopt;
    return Parser(std::move(*tokens)).Parse();
}

}  // namespace qy::msi
