#pragma once

#include <QString>
#include <functional>
#include <optional>

// A page read as the web engine reads it (the HTML standard's tokenizer and tree builder) and written
// out again from its tree, never from its source text: what two readers of the source could disagree
// on cannot pass through. What is written is the allowlist below, every text and attribute value
// escaped and quoted; every address the allowlist keeps is put to the caller's rule.
//
// Kept: the text and layout elements pages and the editor use (paragraphs, headings, lists, tables,
// font, span, div, b/i/u, br, hr, img, a, media, ...), their plain attributes, a head's title, a style
// that names no address, and a meta only for the page's character set. Dropped with what they hold:
// comments, processing instructions, script, noscript, template, frames, objects, param, base, link,
// every element of SVG or MathML, a style that names an address. Other elements go and leave their
// content. Every attribute not on the list goes, every "on..." among them.
namespace page_tree {

// The reader's edition, raised with every change to what it keeps of a page (the tables of
// tests/store/outside_page_test.cpp show it), so that a page proven the reader's writing by an earlier
// edition (page_proofs) is read again.
constexpr int kEdition = 1;

enum class AddressUse {
    Link,        // a href
    Picture,     // img src
    Background,  // background of body, table, row or cell
    Medium,      // src of embed, audio, video, source
};

struct Address {
    // As the engine reads it: references decoded, blanks and controls at both ends and tabs and line
    // breaks inside dropped.
    QString value;
    AddressUse use;
};

// The value to write for the address, or nullopt when its attribute goes.
using AddressRule = std::function<std::optional<QString>(const Address&)>;

// The page without what the allowlist does not keep, as a whole document. A page larger or deeper
// than the reader takes keeps its text only.
QString Rewritten(const QString& html, const AddressRule& rule);

// The scheme of an address in lower case ("" for none): a letter, then letters, digits, "+", "-", ".",
// up to ":".
QString SchemeOf(const QString& address);

// Whether style text could load or run something: url(), an image function, @import, expression(), an
// old engine's behavior, binding or filter (progid:), however its escapes and comments spell them (a
// comment read as text names them too).
bool StyleNamesAddress(const QString& css);

}  // namespace page_tree
