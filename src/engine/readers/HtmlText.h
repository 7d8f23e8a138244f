// The text of a web page, read with libxml2's HTML parser: what a browser
// shows of it, a line for each block (paragraph, heading, item, cell...),
// blanks folded as the page's reader sees them except inside <pre>, entities
// decoded, without scripts, styles and comments.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "DocumentReader.h"

namespace quelvano {

// The character set to read a page in, from its first bytes: a byte order
// mark, else the charset a <meta> (or the XML declaration) declares when ICU
// knows it, else empty (undeclared: UTF-8 when the whole page is, else
// Windows-1252). The mark, when there is one, is as long as markLength says.
std::string DeclaredHtmlCharset(std::string_view head, std::size_t& markLength);

// The most the parser may hold of a page at once: it holds a piece of text,
// a comment or a tag until its end comes, and a hostile page can leave one
// without end.
inline constexpr std::size_t kLongestHtmlPiece = std::size_t{64} << 20;

// A page's text made as its bytes come, in UTF-8.
class THtmlTextMaker {
public:
    // charset: the page's (CharsetForLabel's names; anything else is
    // Windows-1252).
    explicit THtmlTextMaker(const std::string& charset,
                            std::size_t longestPiece = kLongestHtmlPiece);
    ~THtmlTextMaker();
    THtmlTextMaker(const THtmlTextMaker&) = delete;
    THtmlTextMaker& operator=(const THtmlTextMaker&) = delete;

    // Parses the next bytes (last: the page ends with them) and appends the
    // text they finish to text. False once the parser would have to hold
    // more than longestPiece bytes: the rest of the page is not read. The
    // page's title, which is no paragraph of it, is its text's last line; a
    // line break (<br>) inside a paragraph is a "\v".
    bool Feed(std::string_view bytes, bool last, std::string& text);
    // The page's <title>, blanks folded, as far as it was read.
    const std::string& Title() const;
    // The lines of the page's text so far, the title not counted.
    std::uint64_t BodyLines() const;
    // Leaves the title out of the text (a book's content documents, whose
    // titles no reader shows).
    void LeaveTitleOut();

    struct TState;

private:
    std::unique_ptr<TState> state_;
};

// A whole page held in memory; charset as DeclaredHtmlCharset and the
// page's bytes decide, unless the page came with a character set of its own
// (charsetLabel: a message part's "charset") that ICU knows. False when a
// piece of it was too long (text holds what came before).
bool HtmlToText(std::string_view html, std::string& text, std::string* title = nullptr,
                std::size_t longestPiece = kLongestHtmlPiece, std::string_view charsetLabel = {});

// A page, read as it is parsed; the reason says why it could not be read (or
// that a piece of it was too long); the result's title is the page's. Its
// place is the line of the text above: the paragraph (none in the title).
TReadResult ReadHtml(const TReadRequest& request);

}  // namespace quelvano
