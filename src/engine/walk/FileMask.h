// File-name masks: "*" for any run of characters, "?" for exactly one
// character, "[...]" for one character of a set ("[!...]" or "[^...]" for one
// outside it, "a-z" for a range). ASCII letters match without regard to case.
// Characters are UTF-8 code points; a byte that is not part of well-formed
// UTF-8 stands for itself.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// Raised when a mask holds a bracketed set that is not closed or has a range
// running backwards.
class TMaskError : public std::runtime_error {
public:
    explicit TMaskError(const std::string& mask);
    const std::string& Mask() const { return mask_; }

private:
    std::string mask_;
};

class TFileMask {
public:
    explicit TFileMask(std::string_view mask);  // throws TMaskError
    bool Matches(std::string_view name) const;

private:
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    struct Range {
        char32_t Low, High;
    };
    struct Token {
        explicit Token(Kind kind) : TokenKind(kind) {}
        Kind TokenKind;
        char32_t Literal = 0;  // upper-cased
        bool Negated = false;
        std::vector<Range> Ranges;
    };
    bool TokenMatches(const Token& token, char32_t c) const;

    std::vector<Token> tokens_;
};

// The masks of one text separated by ";"; empty pieces are left out.
class TFileMaskList {
public:
    TFileMaskList() = default;
    explicit TFileMaskList(std::string_view masks);  // throws TMaskError
    bool Matches(std::string_view name) const;
    bool Empty() const { return masks_.empty(); }

private:
    std::vector<TFileMask> masks_;
};

}  // namespace quelvano
