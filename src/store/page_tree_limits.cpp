#include "store/page_tree_limits.h"

#include "store/page_tag_kinds.h"

#include <gumbo.h>

#include <QString>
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

bool IsTablePart(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
            return true;
        default:
            return false;
    }
}

bool IsForeignRoot(GumboTag tag) {
    return tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH;
}

class Walk {
public:
    explicit Walk(QStringView html) : s_(html), n_(html.size()) {}

    bool Takes() {
        qsizetype tags = 0;
        while (i_ < n_) {
            const qsizetype open = s_.indexOf(u'<', i_);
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
                    Close(name);
                } else {
                    SkipTo(u'>');
                }
            } else if (IsLetter(c)) {
                if (++tags > kMaxTags) return false;
                const Name name = ReadName();
                if (!SkipTag()) return false;
                if (name.tag == GUMBO_TAG_PLAINTEXT && foreign_ == 0) return true;  // the rest is text
                if (!Open(name)) return false;
            }
        }
        return true;
    }

private:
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

    // The attributes up to the end of the tag, counted; false past the most a tag may have.
    bool SkipTag() {
        int attributes = 0;
        while (i_ < n_) {
            while (i_ < n_ && (IsBlank(s_[i_]) || s_[i_] == u'/')) ++i_;
            if (i_ >= n_) return true;
            if (s_[i_] == u'>') {
                ++i_;
                return true;
            }
            if (++attributes > kMaxAttributes) return false;
            ++i_;  // a name may begin with "="
            while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>' && s_[i_] != u'=') ++i_;
            while (i_ < n_ && IsBlank(s_[i_])) ++i_;
            if (i_ >= n_ || s_[i_] != u'=') continue;
            ++i_;
            while (i_ < n_ && IsBlank(s_[i_])) ++i_;
            if (i_ < n_ && (s_[i_] == u'"' || s_[i_] == u'\'')) {
                const QChar quote = s_[i_++];
                SkipTo(quote);
            } else {
                while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'>') ++i_;
            }
        }
        return true;
    }

    bool Open(const Name& name) {
        if (page_tag_kinds::IsVoid(name.tag)) return true;
        if (foreign_ == 0 && IsRawText(name.tag)) {
            SkipRawText(name.tag);
            return true;
        }
        if (ClosesItsLike(name.tag))
            if (const qsizetype at = Find(name, true); at >= 0) PopTo(at);
        open_.push_back(name);
        if (IsForeignRoot(name.tag)) ++foreign_;
        return open_.size() <= size_t(kMaxDepth);
    }

    void Close(const Name& name) {
        const qsizetype at = Find(name, !IsTablePart(name.tag));
        if (at < 0) return;
        if (page_tag_kinds::IsFormatting(name.tag)) {
            open_.erase(open_.begin() + at);
            return;
        }
        PopTo(at);
    }

    // The nearest open element of the name, -1 when there is none (or, with boundaries, none before one).
    qsizetype Find(const Name& name, bool boundaries) const {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            if (open_[size_t(at)] == name) return at;
            if (boundaries && IsBoundary(open_[size_t(at)].tag)) return -1;
        }
        return -1;
    }

    void PopTo(qsizetype at) {
        while (qsizetype(open_.size()) > at) {
            if (IsForeignRoot(open_.back().tag)) --foreign_;
            open_.pop_back();
        }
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
    std::vector<Name> open_;
    int foreign_ = 0;
};

}  // namespace

bool Takes(QStringView html) {
    return html.size() <= kMaxChars && Walk(html).Takes();
}

}  // namespace page_tree_limits
