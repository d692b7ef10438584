#include "store/page_tree_limits.h"

#include "store/page_tag_kinds.h"

#include <gumbo.h>

#include <QHashFunctions>
#include <QString>
#include <optional>
#include <vector>

namespace page_tree_limits {

namespace {

bool IsLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// An element as the walk tells it: its tag, and for a tag the reader does not know, its name's hash (so
// that one unknown end tag does not close another).
struct Name {
    GumboTag tag;
    size_t unknown = 0;
    bool operator==(const Name&) const = default;
};

bool IsRawText(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOSCRIPT:
            return true;
        default:
            return false;
    }
}

// A start tag of these closes an open one of the same name.
bool ClosesItsLike(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_A:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_BUTTON:
            return true;
        default:
            return false;
    }
}

// Elements an end tag does not reach past.
bool IsBoundary(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH:
            return true;
        default:
            return false;
    }
}

bool IsForeignRoot(GumboTag tag) {
    return tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH;
}

// Whether the tree builder, before it opens the element, opens again the formatting elements that an
// element closed before took with it. Every text does, and every start tag but those that close a
// paragraph, those of the head and the document, tables and their parts, and some of raw text; tags it
// does not know do.
bool ReopensFormatting(GumboTag tag) {
    if (page_tag_kinds::ClosesParagraph(tag) || page_tag_kinds::IsTablePart(tag)) return false;
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RTC:
            return false;
        default:
            return true;
    }
}

// Elements that fence off the formatting elements opened before them: what is opened again stops there,
// and their end forgets what was opened inside them.
bool IsFormattingFence(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TEMPLATE:
            return true;
        default:
            return false;
    }
}

class Walk {
public:
    explicit Walk(QStringView html) : s_(html), n_(html.size()) {}

    bool Takes() {
        while (i_ < n_) {
            const qsizetype open = s_.indexOf(u'<', i_);
            if (open != i_ && !Reopen()) return false;  // text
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
                    SkipTag();
                    if (!Close(name)) return false;
                } else {
                    SkipTo(u'>');
                }
            } else if (IsLetter(c)) {
                const Name name = ReadName();
                const std::optional<Attributes> attributes = SkipTag(page_tag_kinds::IsFormatting(name.tag));
                if (!attributes || !Built(1)) return false;
                if (name.tag == GUMBO_TAG_PLAINTEXT && foreign_ == 0) return true;  // the rest is text
                if (!Open(name, *attributes)) return false;
            } else if (!Reopen()) {  // a "<" that starts no tag is text
                return false;
            }
        }
        return true;
    }

private:
    // The attributes of a tag: how many, and a digest of their names and values in any order.
    struct Attributes {
        int count = 0;
        size_t digest = 0;
    };
    // An element open in the walk; serial tells it from the same element opened again.
    struct Element {
        Name name;
        size_t serial;
    };
    // An entry of the builder's list of formatting elements: the element and the tag it was opened
    // with, or a fence.
    struct Formatting {
        Name name;
        Attributes attributes;
        size_t serial;
        bool fence = false;
    };

    Name ReadName() {
        char bytes[32];
        size_t length = 0;
        size_t hash = 14695981039346656037u;
        while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>') {
            const char16_t u = s_[i_].unicode();
            const char c = u < 0x80 ? char(u >= 'A' && u <= 'Z' ? u + 32 : u) : '?';
            if (length < sizeof bytes) bytes[length] = c;
            ++length;
            hash = (hash ^ size_t(u)) * 1099511628211u;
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

    void SkipDeclaration() {
        if (s_.mid(i_).startsWith(u"!--")) {
            i_ += 3;
            if (s_.mid(i_).startsWith(u">") || s_.mid(i_).startsWith(u"->")) return SkipTo(u'>');
            const qsizetype end = s_.indexOf(u"--", i_);
            for (qsizetype at = end; at >= 0; at = s_.indexOf(u"--", at + 1)) {
                if (s_.mid(at + 2).startsWith(u">") || s_.mid(at + 2).startsWith(u"!>")) {
                    i_ = at + 2;
                    return SkipTo(u'>');
                }
            }
            i_ = n_;
            return;
        }
        SkipTo(u'>');
    }

    // The attributes up to the end of the tag, their digest only for a formatting element's (the builder
    // compares those); nothing past the most a tag may have.
    std::optional<Attributes> SkipTag(bool digest = false) {
        Attributes attributes;
        // Keyed by the process, so that no page can be made of attributes unlike but alike to this walk.
        const size_t seed = QHashSeed::globalSeed();
        while (i_ < n_) {
            while (i_ < n_ && (IsBlank(s_[i_]) || s_[i_] == u'/')) ++i_;
            if (i_ >= n_) break;
            if (s_[i_] == u'>') {
                ++i_;
                break;
            }
            if (++attributes.count > kMaxAttributes) return std::nullopt;
            const qsizetype name = i_++;  // a name may begin with "="
            while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>' && s_[i_] != u'=') ++i_;
            const qsizetype nameEnd = i_;
            while (i_ < n_ && IsBlank(s_[i_])) ++i_;
            qsizetype value = i_;
            if (i_ < n_ && s_[i_] == u'=') {
                ++i_;
                while (i_ < n_ && IsBlank(s_[i_])) ++i_;
                value = i_;
                if (i_ < n_ && (s_[i_] == u'"' || s_[i_] == u'\'')) {
                    const QChar quote = s_[i_++];
                    SkipTo(quote);
                } else {
                    while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'>') ++i_;
                }
            }
            if (digest)  // in any order
                attributes.digest += qHash(s_.mid(name, nameEnd - name).toString().toLower(), seed) * 31 +
                                     qHash(s_.mid(value, i_ - value), seed);
        }
        return attributes;
    }

    // Counts what the builder makes; false past the most the reader takes.
    bool Built(qsizetype elements) {
        built_ += elements;
        return built_ <= kMaxTags;
    }

    bool Push(const Name& name) {
        open_.push_back({name, serial_});
        isOpen_.push_back(true);
        ++serial_;
        if (IsForeignRoot(name.tag)) ++foreign_;
        return open_.size() <= size_t(kMaxDepth);
    }

    bool Open(const Name& name, const Attributes& attributes) {
        if (ClosesItsLike(name.tag)) {
            if (const qsizetype at = Find(name, true); at >= 0) PopTo(at);
            if (page_tag_kinds::IsFormatting(name.tag)) Forget(name);
        }
        if (ReopensFormatting(name.tag) && !Reopen()) return false;
        if (page_tag_kinds::IsVoid(name.tag)) return true;
        if (foreign_ == 0 && IsRawText(name.tag)) {
            SkipRawText(name.tag);
            return true;
        }
        const size_t serial = serial_;
        if (!Push(name)) return false;
        if (IsFormattingFence(name.tag)) {
            formatting_.push_back({name, {}, serial, true});
        } else if (page_tag_kinds::IsFormatting(name.tag)) {
            // The builder keeps three alike at most since the last fence, forgetting the earliest.
            qsizetype alike = 0, earliest = -1;
            for (qsizetype at = qsizetype(formatting_.size()) - 1; at >= 0 && !formatting_[size_t(at)].fence;
                 --at) {
                const Formatting& entry = formatting_[size_t(at)];
                if (entry.name == name && entry.attributes.count == attributes.count &&
                    entry.attributes.digest == attributes.digest) {
                    ++alike;
                    earliest = at;
                }
            }
            if (alike >= 3) formatting_.erase(formatting_.begin() + earliest);
            formatting_.push_back({name, attributes, serial});
        }
        return true;
    }

    bool Close(const Name& name) {
        if (name.tag == GUMBO_TAG_BR) return Reopen();  // read as a line break
        const bool ofTable = name.tag == GUMBO_TAG_TABLE || page_tag_kinds::IsTablePart(name.tag);
        const qsizetype at = Find(name, !ofTable);
        if (page_tag_kinds::IsFormatting(name.tag)) {
            Forget(name);
            if (at >= 0) {
                isOpen_[open_[size_t(at)].serial] = false;
                open_.erase(open_.begin() + at);
            }
            return true;
        }
        if (at >= 0) PopTo(at);
        return true;
    }

    // The nearest open element of the name, -1 when there is none (or, with boundaries, none before one).
    qsizetype Find(const Name& name, bool boundaries) const {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            if (open_[size_t(at)].name == name) return at;
            if (boundaries && IsBoundary(open_[size_t(at)].name.tag)) return -1;
        }
        return -1;
    }

    void PopTo(qsizetype at) {
        while (qsizetype(open_.size()) > at) {
            const Element& element = open_.back();
            if (IsForeignRoot(element.name.tag)) --foreign_;
            if (IsFormattingFence(element.name.tag)) {
                while (!formatting_.empty() && !formatting_.back().fence) formatting_.pop_back();
                if (!formatting_.empty()) formatting_.pop_back();
            }
            isOpen_[element.serial] = false;
            open_.pop_back();
        }
    }

    // The last formatting element of the name since the last fence is no longer one the builder opens
    // again.
    void Forget(const Name& name) {
        for (qsizetype at = qsizetype(formatting_.size()) - 1; at >= 0 && !formatting_[size_t(at)].fence;
             --at) {
            if (formatting_[size_t(at)].name == name) {
                formatting_.erase(formatting_.begin() + at);
                return;
            }
        }
    }

    // The formatting elements closed since they were opened, opened again inside what is open now: each
    // is a new element, with copies of its attributes, and nests one deeper.
    bool Reopen() {
        size_t first = formatting_.size();
        while (first > 0 && !formatting_[first - 1].fence && !isOpen_[formatting_[first - 1].serial]) --first;
        for (size_t at = first; at < formatting_.size(); ++at) {
            Formatting& entry = formatting_[at];
            entry.serial = serial_;
            if (!Built(1 + entry.attributes.count) || !Push(entry.name)) return false;
        }
        return true;
    }

    // The text of a raw-text element ends at the first end tag of its name.
    void SkipRawText(GumboTag tag) {
        const QString end = QStringLiteral("</") + QLatin1String(gumbo_normalized_tagname(tag));
        for (qsizetype at = s_.indexOf(end, i_, Qt::CaseInsensitive); at >= 0;
             at = s_.indexOf(end, at + 1, Qt::CaseInsensitive)) {
            const qsizetype after = at + end.size();
            if (after >= n_ || IsBlank(s_[after]) || s_[after] == u'/' || s_[after] == u'>') {
                i_ = after;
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
    std::vector<Element> open_;
    std::vector<Formatting> formatting_;
    std::vector<bool> isOpen_;  // by serial
    size_t serial_ = 0;
    int foreign_ = 0;
};

}  // namespace

bool Takes(QStringView html) {
    return html.size() <= kMaxChars && Walk(html).Takes();
}

}  // namespace page_tree_limits
