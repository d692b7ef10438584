#include "store/page_tree_limits.h"

#include "store/page_tag_kinds.h"

#include <gumbo.h>

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace page_tree_limits {

namespace {

using namespace page_tag_kinds;

// Comparisons of attributes the tree builder may make for each character of the page (one tag's own, a
// formatting element's with those in the list, a repeated html or body tag's with the root's or the
// body's), and beyond that for any page.
constexpr qsizetype kWorkPerChar = 32;
constexpr qsizetype kWorkBase = 1000000;

bool IsLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// An element as the walk tells it: its tag, and for a tag the reader does not know, its name's hash in
// lower case (so that one unknown end tag does not close another).
struct Name {
    GumboTag tag;
    size_t unknown = 0;
    bool operator==(const Name&) const = default;
};

// The scopes the builder looks for an element in: the common one, with a button or a list, or the
// table's (ended by a table or a template alone).
enum class Scope { Default, Button, ListItem, Table };

// The walk follows the page's tags as the tree builder opens and closes elements. It must never close
// more than the builder does (the builder's work on each tag grows with what is open), so where it
// cannot tell, it keeps an element open.
class Walk {
public:
    explicit Walk(QStringView html)
        : s_(html), n_(html.size()), workLeft_(kWorkBase + kWorkPerChar * html.size()) {}

    bool Takes() {
        while (i_ < n_) {
            const qsizetype open = s_.indexOf(u'<', i_);
            if (open != i_ && !Text(i_, open < 0 ? n_ : open)) return false;
            if (open < 0) return true;
            i_ = open + 1;
            if (i_ >= n_) return true;
            const QChar c = s_[i_];
            if (c == u'!') {
                SkipDeclaration();
            } else if (c == u'?') {
                SkipTo(u'>');
            } else if (c == u'/') {
                ++i_;
                if (i_ < n_ && IsLetter(s_[i_])) {
                    const Name name = ReadName();
                    SkipTag(name.tag);
                    if (!End(name)) return false;
                } else {
                    SkipTo(u'>');
                }
            } else if (IsLetter(c)) {
                const Name name = ReadName();
                const std::optional<Tag> tag = SkipTag(name.tag);
                if (!tag || !Built(1) || !Work(tag->count * (tag->count - 1) / 2) || !Start(name, *tag))
                    return false;
            } else if (!Text(i_ - 1, i_)) {  // a "<" that starts no tag is text
                return false;
            }
        }
        return true;
    }

private:
    // A start tag's attributes: how many, a digest of their names and values in any order (for a
    // formatting element, which the builder compares with others), the hashes of their names (for html
    // and body, whose repeated tags the builder merges), and what decides foreign content.
    struct Tag {
        int count = 0;
        size_t digest = 0;
        std::vector<size_t> names;
    };
    // An element open in the walk; serial tells it from the same element opened again.
    struct Element {
        Name name;
        size_t serial;
    };
    // An entry of the builder's list of formatting elements: the element and its tag's attributes, or a
    // fence.
    struct Formatting {
        Name name;
        int count;
        size_t digest;
        size_t serial;
        bool fence = false;
    };

    static size_t Lower(char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; }

    Name ReadName() {
        char bytes[32];
        size_t length = 0;
        size_t hash = 14695981039346656037u;
        while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>') {
            const char16_t u = s_[i_].unicode();
            const char c = u < 0x80 ? char(Lower(u)) : '?';
            if (length < sizeof bytes) bytes[length] = c;
            ++length;
            hash = (hash ^ Lower(u)) * 1099511628211u;
            ++i_;
        }
        const GumboTag tag =
            length <= sizeof bytes ? gumbo_tagn_enum(bytes, unsigned(length)) : GUMBO_TAG_UNKNOWN;
        return {tag, tag == GUMBO_TAG_UNKNOWN ? hash : 0};
    }

    void SkipTo(QChar c) {
        const qsizetype at = s_.indexOf(c, i_);
        i_ = at < 0 ? n_ : at + 1;
    }

    bool At(qsizetype at, QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const {
        return s_.mid(at).startsWith(text, cs);
    }

    void SkipDeclaration() {
        if (At(i_, u"!--")) {
            i_ += 3;
            if (At(i_, u">") || At(i_, u"->")) return SkipTo(u'>');
            const qsizetype end = s_.indexOf(u"--", i_);
            for (qsizetype at = end; at >= 0; at = s_.indexOf(u"--", at + 1)) {
                if (At(at + 2, u">") || At(at + 2, u"!>")) {
                    i_ = at + 2;
                    return SkipTo(u'>');
                }
            }
            i_ = n_;
            return;
        }
        SkipTo(u'>');
    }

    // The attributes up to the end of the tag; nothing past the most a tag may have.
    std::optional<Tag> SkipTag(GumboTag tagName) {
        Tag tag;
        const bool digest = IsFormatting(tagName);
        const bool names = tagName == GUMBO_TAG_HTML || tagName == GUMBO_TAG_BODY;
        // Keyed by the process, so that no page can be made of attributes unlike but alike to this walk.
        const size_t seed = QHashSeed::globalSeed();
        while (i_ < n_) {
            while (i_ < n_ && (IsBlank(s_[i_]) || s_[i_] == u'/')) ++i_;
            if (i_ >= n_) break;
            if (s_[i_] == u'>') {
                ++i_;
                break;
            }
            if (++tag.count > kMaxAttributes) return std::nullopt;
            const qsizetype name = i_++;  // a name may begin with "="
            while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>' && s_[i_] != u'=') ++i_;
            const QStringView attribute = s_.mid(name, i_ - name);
            while (i_ < n_ && IsBlank(s_[i_])) ++i_;
            qsizetype value = i_;
            qsizetype valueEnd = i_;
            if (i_ < n_ && s_[i_] == u'=') {
                ++i_;
                while (i_ < n_ && IsBlank(s_[i_])) ++i_;
                value = i_;
                if (i_ < n_ && (s_[i_] == u'"' || s_[i_] == u'\'')) {
                    const QChar quote = s_[i_++];
                    value = i_;
                    SkipTo(quote);
                    valueEnd = i_ - 1;
                } else {
                    while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'>') ++i_;
                    valueEnd = i_;
                }
            }
            if (digest)  // in any order
                tag.digest += qHash(attribute.toString().toLower(), seed) * 31 +
                              qHash(s_.mid(value, valueEnd - value), seed);
            if (names) tag.names.push_back(qHash(attribute.toString().toLower(), seed));
        }
        return tag;
    }

    // Counts what the builder makes; false past the most the reader takes.
    bool Built(qsizetype elements) {
        built_ += elements;
        return built_ <= kMaxTags;
    }
    bool Work(qsizetype comparisons) {
        workLeft_ -= comparisons;
        return workLeft_ >= 0;
    }

    const Element* Current() const { return open_.empty() ? nullptr : &open_.back(); }
    bool CurrentIs(GumboTag tag) const { return Current() && Current()->name.tag == tag; }

    bool Push(const Name& name) {
        open_.push_back({name, serial_++});
        isOpen_.push_back(true);
        return open_.size() <= size_t(kMaxDepth);
    }

    // A cell, caption or template closes with its fence however it closes; an applet, marquee or object
    // only by its end tag.
    void Pop() {
        const Element& element = open_.back();
        const GumboTag tag = element.name.tag;
        if (IsFormattingFence(tag) && tag != GUMBO_TAG_APPLET && tag != GUMBO_TAG_MARQUEE &&
            tag != GUMBO_TAG_OBJECT)
            ClearToFence();
        isOpen_[element.serial] = false;
        open_.pop_back();
    }
    void ClearToFence() {
        while (!formatting_.empty() && !formatting_.back().fence) formatting_.pop_back();
        if (!formatting_.empty()) formatting_.pop_back();
    }
    void PopTo(qsizetype at) {
        while (qsizetype(open_.size()) > at) Pop();
    }
    // Takes the one element out of the open ones, leaving what was opened inside it.
    void Erase(qsizetype at) {
        isOpen_[open_[size_t(at)].serial] = false;
        open_.erase(open_.begin() + at);
    }

    // The nearest open HTML element of the name in the scope, -1 for none.
    qsizetype Find(const Name& name, Scope scope = Scope::Default) const {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            const Element& element = open_[size_t(at)];
            const GumboTag tag = element.name.tag;
            if (element.name == name) return at;
            if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE) return -1;
            if (scope == Scope::Table) continue;
            if (IsBoundary(tag) || (scope == Scope::Button && tag == GUMBO_TAG_BUTTON) ||
                (scope == Scope::ListItem && (tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL)))
                return -1;
        }
        return -1;
    }
    qsizetype FindInTable(GumboTag tag) const { return Find({tag}, Scope::Table); }
    static bool Special(const Element& element) {
        return page_tag_kinds::IsSpecial(element.name.tag) || IsForeignNamed(element.name.tag);
    }
    bool InList(size_t serial) const {
        for (const Formatting& entry : formatting_)
            if (!entry.fence && entry.serial == serial) return true;
        return false;
    }
    qsizetype OpenAt(size_t serial) const {
        if (!isOpen_[serial]) return -1;
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at)
            if (open_[size_t(at)].serial == serial) return at;
        return -1;
    }

    // The last entry of the name since the last fence, -1 for none.
    qsizetype LastFormatting(const Name& name) const {
        for (qsizetype at = qsizetype(formatting_.size()) - 1; at >= 0 && !formatting_[size_t(at)].fence;
             --at)
            if (formatting_[size_t(at)].name == name) return at;
        return -1;
    }

    bool Text(qsizetype begin, qsizetype end) {
        bool blank = true;
        for (qsizetype at = begin; at < end && blank; ++at) blank = IsBlank(s_[at]);
        if (!blank) framesetOk_ = false;
        if (counting_) return true;
        if (CurrentIs(GUMBO_TAG_COLGROUP) && !blank) Pop();
        // Blanks in a table are kept aside; only other text goes in front of it with what is opened again.
        if (Current() &&
            (Current()->name.tag == GUMBO_TAG_TABLE || IsRowGroup(Current()->name.tag) ||
             Current()->name.tag == GUMBO_TAG_TR || Current()->name.tag == GUMBO_TAG_COLGROUP) &&
            blank)
            return true;
        return Reopen();
    }

    // An svg or math element holding only its own kind of elements, well nested, no element the builder
    // takes out of foreign content or reads as HTML inside it, and closed by its own end tag; or a select
    // holding options alone, closed by its end tag. The builder leaves either where it began, as a span.
    // Whether the page is taken then (the walk moved past it), nullopt where it is not so simple (the walk
    // stays at its start tag).
    std::optional<bool> Simple(GumboTag outer) {
        const qsizetype from = i_;
        if (outer != GUMBO_TAG_SELECT && i_ >= 2 && s_[i_ - 2] == u'/') return true;  // <svg/> closes at once
        std::vector<Name> nested{{outer}};
        qsizetype tags = 0;
        while (i_ < n_ && tags <= kMaxDepth) {
            const qsizetype open = s_.indexOf(u'<', i_);
            if (open < 0 || open + 1 >= n_) break;
            i_ = open + 1;
            const QChar c = s_[i_];
            if (c == u'!') {
                if (At(i_, u"![CDATA[", Qt::CaseSensitive)) break;  // text in foreign content
                SkipDeclaration();
                continue;
            }
            if (c == u'?') {
                SkipTo(u'>');
                continue;
            }
            const bool end = c == u'/';
            if (end) ++i_;
            if (i_ >= n_ || !IsLetter(s_[i_])) {
                if (end) SkipTo(u'>');
                continue;
            }
            const Name name = ReadName();
            const std::optional<Tag> tag = SkipTag(name.tag);
            ++tags;
            if (!tag) break;
            if (outer == GUMBO_TAG_SELECT) {
                if (end && name.tag == GUMBO_TAG_SELECT) return Built(tags) && Work(tags * tags);
                if (name.tag != GUMBO_TAG_OPTION && name.tag != GUMBO_TAG_OPTGROUP &&
                    name.tag != GUMBO_TAG_HR)
                    break;
                continue;
            }
            if (name.tag != GUMBO_TAG_UNKNOWN && name.tag != GUMBO_TAG_SVG && name.tag != GUMBO_TAG_MATH &&
                !(outer == GUMBO_TAG_SVG ? IsSvgOwn(name.tag) : IsMathOwn(name.tag)))
                break;
            if (end) {
                if (!(nested.back() == name)) break;
                nested.pop_back();
                if (nested.empty()) return Built(tags) && Work(tags * tags);
            } else if (s_[i_ - 2] != u'/') {
                nested.push_back(name);
            }
        }
        i_ = from;
        return std::nullopt;
    }
    // Elements of the HTML names that foreign content holds as its own (none that the builder takes out
    // of it or reads as HTML: an svg's title, desc and foreignObject, math's token elements).
    static bool IsSvgOwn(GumboTag tag) {
        switch (tag) {
            case GUMBO_TAG_A:
            case GUMBO_TAG_STYLE:
            case GUMBO_TAG_SCRIPT:
            case GUMBO_TAG_IMAGE:
                return true;
            default:
                return false;
        }
    }
    static bool IsMathOwn(GumboTag tag) { return tag == GUMBO_TAG_MGLYPH || tag == GUMBO_TAG_MALIGNMARK; }

    bool Start(const Name& name, const Tag& tag) {
        if (framesetOk_ && SpoilsFrameset(name.tag)) framesetOk_ = false;
        // An icon or a list to choose from, as web pages hold them, is taken as the builder takes it.
        if (!counting_ &&
            (name.tag == GUMBO_TAG_SVG || name.tag == GUMBO_TAG_MATH || name.tag == GUMBO_TAG_SELECT)) {
            const std::optional<bool> simple = Simple(name.tag);
            if (simple) return *simple && Start({GUMBO_TAG_SPAN}, Tag{}) && End({GUMBO_TAG_SPAN});
        }
        // Past a frameset the builder may have taken for the body, or in foreign content, a select, a
        // template or plain text, the builder's ways are not followed: every start tag after is counted
        // as an element it keeps open, and nothing closes.
        if ((name.tag == GUMBO_TAG_FRAMESET && framesetOk_) || name.tag == GUMBO_TAG_SVG ||
            name.tag == GUMBO_TAG_MATH || name.tag == GUMBO_TAG_SELECT || name.tag == GUMBO_TAG_TEMPLATE ||
            name.tag == GUMBO_TAG_PLAINTEXT)
            counting_ = true;
        if (counting_) return page_tag_kinds::IsVoid(name.tag) || Push(name);
        const GumboTag t = name.tag;
        // A column group holds columns alone; anything else ends it.
        if (CurrentIs(GUMBO_TAG_COLGROUP) && t != GUMBO_TAG_COL && t != GUMBO_TAG_TEMPLATE) Pop();
        switch (t) {
            case GUMBO_TAG_HTML:
                return Merge(htmlNames_, tag);
            case GUMBO_TAG_BODY:
                return Merge(bodyNames_, tag);
            case GUMBO_TAG_HEAD:
            case GUMBO_TAG_FRAMESET:  // one the builder took for the body is counted above
                return true;
            case GUMBO_TAG_LI:
            case GUMBO_TAG_DD:
            case GUMBO_TAG_DT:
                CloseListItem(t);
                break;
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
                if (CurrentIs(GUMBO_TAG_OPTION)) Pop();
                break;
            case GUMBO_TAG_FORM:  // none inside another
                if (formOpen_) return true;
                formOpen_ = true;
                break;
            case GUMBO_TAG_ISINDEX:  // a form of its own, made and closed at once
                if (formOpen_) return true;
                if (const qsizetype at = Find({GUMBO_TAG_P}, Scope::Button); at >= 0) PopTo(at);
                return Built(5);
            case GUMBO_TAG_RP:
            case GUMBO_TAG_RT:
                if (Find({GUMBO_TAG_RUBY}) >= 0)
                    while (Current() && EndsImplied(Current()->name.tag)) Pop();
                break;
            case GUMBO_TAG_A:
                if (LastFormatting(name) >= 0 && !Anchor()) return false;
                break;
            case GUMBO_TAG_NOBR:
                if (!Reopen()) return false;
                if (Find(name) >= 0 && !Adopt(name)) return false;
                break;
            case GUMBO_TAG_BUTTON:
                if (const qsizetype at = Find(name); at >= 0) PopTo(at);
                break;
            case GUMBO_TAG_TABLE:  // a table in a table's own content ends that table first
                if (const qsizetype context = TableContext();
                    context >= 0 && open_[size_t(context)].name.tag != GUMBO_TAG_TD &&
                    open_[size_t(context)].name.tag != GUMBO_TAG_TH &&
                    open_[size_t(context)].name.tag != GUMBO_TAG_CAPTION) {
                    const qsizetype table = FindInTable(GUMBO_TAG_TABLE);
                    if (table < 0) return true;
                    PopTo(table);
                }
                break;
            default:
                break;
        }
        if (page_tag_kinds::ClosesParagraph(t) || t == GUMBO_TAG_XMP)
            if (const qsizetype at = Find({GUMBO_TAG_P}, Scope::Button); at >= 0) PopTo(at);
        if (IsHeading(t) && Current() && IsHeading(Current()->name.tag)) Pop();
        if (IsTablePart(t)) return TablePart(name);
        if (ReopensFormatting(t) && !Reopen()) return false;
        if (page_tag_kinds::IsVoid(t) || t == GUMBO_TAG_ISINDEX) return true;
        if (IsRawText(t)) {
            SkipRawText(t);
            return true;
        }
        const size_t serial = serial_;
        if (!Push(name)) return false;
        if (IsFormattingFence(t)) {
            formatting_.push_back({name, 0, 0, serial, true});
        } else if (IsFormatting(t)) {
            // The builder keeps three alike at most since the last fence, forgetting the earliest; it
            // compares the tag with each of its name.
            qsizetype alike = 0, earliest = -1;
            for (qsizetype at = qsizetype(formatting_.size()) - 1; at >= 0 && !formatting_[size_t(at)].fence;
                 --at) {
                const Formatting& entry = formatting_[size_t(at)];
                if (!(entry.name == name)) continue;
                if (!Work(qMax(1, entry.count) * qMax(1, tag.count))) return false;
                if (entry.count == tag.count && entry.digest == tag.digest) {
                    ++alike;
                    earliest = at;
                }
            }
            if (alike >= 3) formatting_.erase(formatting_.begin() + earliest);
            formatting_.push_back({name, tag.count, tag.digest, serial});
        }
        return true;
    }

    // Where a table's part goes: the nearest table, row group, row, cell, caption, column group or
    // template; -1 outside them all, where the builder takes none.
    qsizetype TableContext() const {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            const GumboTag tag = open_[size_t(at)].name.tag;
            if (tag == GUMBO_TAG_TABLE || IsTablePart(tag)) return at;
        }
        return -1;
    }

    // A table's part, with the rows and groups the builder supplies, after what it ends.
    bool TablePart(const Name& name) {
        const GumboTag t = name.tag;
        const bool cell = t == GUMBO_TAG_TD || t == GUMBO_TAG_TH;
        for (;;) {
            const qsizetype context = TableContext();
            if (context < 0) return true;
            const GumboTag c = open_[size_t(context)].name.tag;
            if (c == GUMBO_TAG_COLGROUP && t == GUMBO_TAG_COL) return true;
            if (c == GUMBO_TAG_TR && cell) {
                PopTo(context + 1);
                return OpenPart(name, false);
            }
            if (IsRowGroup(c) && (t == GUMBO_TAG_TR || cell)) {
                PopTo(context + 1);
                if (t == GUMBO_TAG_TR) return OpenPart(name, false);
                if (!OpenPart({GUMBO_TAG_TR}, true)) return false;
                continue;
            }
            if (c != GUMBO_TAG_TABLE) {  // the cell, caption, columns, row or group end
                PopTo(context);
                continue;
            }
            PopTo(context + 1);
            if (t == GUMBO_TAG_COL) return OpenPart({GUMBO_TAG_COLGROUP}, true);
            if (t == GUMBO_TAG_TR || cell) {
                if (!OpenPart({GUMBO_TAG_TBODY}, true)) return false;
                continue;
            }
            return OpenPart(name, false);
        }
    }
    bool OpenPart(const Name& name, bool implied) {
        const size_t serial = serial_;
        if ((implied && !Built(1)) || !Push(name)) return false;
        if (IsFormattingFence(name.tag)) formatting_.push_back({name, 0, 0, serial, true});
        return true;
    }

    // A list item or term closes the open one of its kind, looking no further than a special element.
    void CloseListItem(GumboTag tag) {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            const Element& element = open_[size_t(at)];
            const GumboTag open = element.name.tag;
            if (tag == GUMBO_TAG_LI ? open == GUMBO_TAG_LI : open == GUMBO_TAG_DD || open == GUMBO_TAG_DT)
                return PopTo(at);
            if (Special(element) && open != GUMBO_TAG_ADDRESS && open != GUMBO_TAG_DIV && open != GUMBO_TAG_P)
                return;
        }
    }

    // What a repeated html or body tag adds to the root's or the body's attributes, each compared with
    // all it has.
    bool Merge(QSet<size_t>& names, const Tag& tag) {
        for (const size_t name : tag.names) {
            if (!Work(qMax<qsizetype>(1, names.size()))) return false;
            names.insert(name);
        }
        return names.size() <= kMaxAttributes;
    }

    bool End(const Name& name) {
        if (counting_) return true;
        const GumboTag t = name.tag;
        switch (t) {
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_BODY:
            case GUMBO_TAG_HEAD:
                return true;
            case GUMBO_TAG_BR:  // read as a line break
                return Reopen() && Built(1);
            case GUMBO_TAG_FORM:  // the form, and paragraphs and items just inside it; what else is open
                                  // stays
                formOpen_ = false;
                if (const qsizetype at = Find(name); at >= 0) {
                    while (EndsImplied(open_.back().name.tag)) Pop();
                    Erase(at);
                }
                return true;
            case GUMBO_TAG_P:
                if (const qsizetype at = Find(name, Scope::Button); at >= 0) {
                    PopTo(at);
                    return true;
                }
                return Reopen() && Built(1);  // a paragraph of its own
            case GUMBO_TAG_LI:
                if (const qsizetype at = Find(name, Scope::ListItem); at >= 0) PopTo(at);
                return true;
            default:
                break;
        }
        if (IsHeading(t)) {  // closes the nearest heading of any level
            qsizetype nearest = -1;
            for (const GumboTag heading :
                 {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6})
                nearest = qMax(nearest, Find({heading}));
            if (nearest >= 0) PopTo(nearest);
            return true;
        }
        if (t == GUMBO_TAG_TABLE || IsTablePart(t)) {
            if (const qsizetype at = FindInTable(t); at >= 0) PopTo(at);
            return true;
        }
        if (IsFormatting(t)) return Adopt(name);
        if (EndsInScope(t)) {
            if (const qsizetype at = Find(name); at >= 0) {
                PopTo(at);
                if (IsFormattingFence(t)) ClearToFence();
            }
            return true;
        }
        // Any other: the nearest of its name, unless a special element comes first. (To this parser every
        // tag it does not know has the same name.)
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            const Element& element = open_[size_t(at)];
            if (element.name.tag == t) {
                PopTo(at);
                return true;
            }
            if (Special(element)) return true;
        }
        return true;
    }

    // The builder's answer to a formatting element closed where it is not the current one: the elements
    // opened inside it up to the first special one are closed with it; a special one is moved out of it,
    // and a copy of it opened inside that one, up to eight times.
    bool Adopt(const Name& name) {
        for (int round = 0; round < 8; ++round) {
            const qsizetype entry = LastFormatting(name);
            if (entry < 0) return true;
            const qsizetype at = OpenAt(formatting_[size_t(entry)].serial);
            if (at < 0) {
                formatting_.erase(formatting_.begin() + entry);
                return true;
            }
            if (Find(name) != at) return true;  // not in scope: the builder leaves it
            qsizetype block = at + 1;
            while (block < qsizetype(open_.size()) && !Special(open_[size_t(block)])) ++block;
            if (block == qsizetype(open_.size())) {
                PopTo(at);
                formatting_.erase(formatting_.begin() + entry);
                return true;
            }
            // Of the three elements below the special one, those not in the list leave what is open; the
            // others are copied in their places.
            qsizetype node = block;
            for (int step = 0; step < 3 && --node > at; ++step) {
                if (InList(open_[size_t(node)].serial)) {
                    if (!Built(1)) return false;
                } else {
                    Erase(node);
                    --block;
                }
            }
            Formatting& moved = formatting_[size_t(entry)];
            if (!Built(1 + moved.count)) return false;
            Element copy = open_[size_t(at)];
            copy.serial = serial_++;
            isOpen_.push_back(true);
            Erase(at);
            open_.insert(open_.begin() + block, copy);  // right after the special one, now at block - 1
            moved.serial = copy.serial;
        }
        return true;
    }

    // A link inside a link: the builder closes the first as it closes a formatting element, then takes it
    // out of what is open whatever it left.
    bool Anchor() {
        if (!Adopt({GUMBO_TAG_A})) return false;
        if (const qsizetype entry = LastFormatting({GUMBO_TAG_A}); entry >= 0) {
            if (const qsizetype at = OpenAt(formatting_[size_t(entry)].serial); at >= 0) Erase(at);
            formatting_.erase(formatting_.begin() + entry);
        }
        return true;
    }

    // The formatting elements closed since they were opened, opened again inside what is open now: each
    // is a new element, with copies of its attributes, and nests one deeper.
    bool Reopen() {
        size_t first = formatting_.size();
        while (first > 0 && !formatting_[first - 1].fence && !isOpen_[formatting_[first - 1].serial]) --first;
        for (size_t at = first; at < formatting_.size(); ++at) {
            Formatting& entry = formatting_[at];
            entry.serial = serial_;
            if (!Built(1 + entry.count) || !Push(entry.name)) return false;
        }
        return true;
    }

    // The text of a raw-text element ends at the first end tag of its name; a script's, not inside what
    // an HTML comment opened and a script start tag after it.
    void SkipRawText(GumboTag tag) {
        const QString end = QStringLiteral("</") + QLatin1String(gumbo_normalized_tagname(tag));
        const auto endsName = [this](qsizetype after) {
            return after >= n_ || IsBlank(s_[after]) || s_[after] == u'/' || s_[after] == u'>';
        };
        if (tag == GUMBO_TAG_SCRIPT) {
            enum { Data, Escaped, DoubleEscaped } state = Data;
            while (i_ < n_) {
                if (state != Data && At(i_, u"-->")) {
                    state = Data;
                    i_ += 3;
                } else if (s_[i_] != u'<') {
                    ++i_;
                } else if (state == Data && At(i_, u"<!--")) {
                    state = Escaped;
                    i_ += 2;  // its dashes may end it at once ("<!-->")
                } else if (At(i_, u"</script", Qt::CaseInsensitive) && endsName(i_ + 8)) {
                    i_ += 8;
                    if (state != DoubleEscaped) return SkipTo(u'>');
                    state = Escaped;
                } else if (state == Escaped && At(i_, u"<script", Qt::CaseInsensitive) && endsName(i_ + 7)) {
                    state = DoubleEscaped;
                    i_ += 7;
                } else {
                    ++i_;
                }
            }
            return;
        }
        for (qsizetype at = s_.indexOf(end, i_, Qt::CaseInsensitive); at >= 0;
             at = s_.indexOf(end, at + 1, Qt::CaseInsensitive)) {
            if (endsName(at + end.size())) {
                i_ = at + end.size();
                SkipTo(u'>');
                return;
            }
        }
        i_ = n_;
    }

    QStringView s_;
    qsizetype n_;
    qsizetype i_ = 0;
    qsizetype built_ = 0;  // start tags, and elements opened again with their attributes
    qsizetype workLeft_;
    bool framesetOk_ = true;  // no content yet that keeps the builder from taking a frameset for the body
    bool counting_ = false;   // every start tag from here on is counted as an open element
    bool formOpen_ = false;   // the builder's form element, which may outlive the form's being open
    std::vector<Element> open_;
    std::vector<Formatting> formatting_;
    std::vector<bool> isOpen_;  // by serial
    size_t serial_ = 0;
    QSet<size_t> htmlNames_;
    QSet<size_t> bodyNames_;
};

}  // namespace

bool Takes(QStringView html) {
    return html.size() <= kMaxChars && Walk(html).Takes();
}

}  // namespace page_tree_limits
