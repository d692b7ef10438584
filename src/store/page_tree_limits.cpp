#include "store/page_tree_limits.h"

#include <QString>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace page_tree_limits {

namespace {

bool IsLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsVoid(std::string_view name) {
    return OneOf(name, {"area",     "base", "basefont", "bgsound", "br",    "col",    "embed",
                        "frame",    "hr",   "image",    "img",     "input", "keygen", "link",
                        "menuitem", "meta", "param",    "source",  "track", "wbr"});
}

bool IsRawText(std::string_view name) {
    return OneOf(
        name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"});
}

// A start tag of these closes an open one of the same name.
bool ClosesItsLike(std::string_view name) {
    return OneOf(name, {"p",        "li",      "dt", "dd",   "option", "optgroup", "tr",    "td",
                        "th",       "rb",      "rt", "rp",   "rtc",    "tbody",    "thead", "tfoot",
                        "colgroup", "caption", "a",  "nobr", "form",   "button"});
}

// An end tag of these takes just that element out of the open ones: what was opened inside it stays open.
bool IsFormatting(std::string_view name) {
    return OneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                        "tt", "u"});
}

// Elements an end tag does not reach past.
bool IsBoundary(std::string_view name) {
    return OneOf(name, {"table", "td", "th", "caption", "applet", "object", "marquee", "template", "button",
                        "svg", "math"});
}

bool IsTablePart(std::string_view name) {
    return OneOf(name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"});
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
                    const std::string name = Name();
                    SkipTag();
                    Close(name);
                } else {
                    SkipTo(u'>');
                }
            } else if (IsLetter(c)) {
                if (++tags > kMaxTags) return false;
                const std::string name = Name();
                if (!SkipTag()) return false;
                if (name == "plaintext" && foreign_ == 0) return true;  // the rest is text
                if (!Open(name)) return false;
            }
        }
        return true;
    }

private:
    std::string Name() {
        std::string name;
        while (i_ < n_ && !IsBlank(s_[i_]) && s_[i_] != u'/' && s_[i_] != u'>') {
            const char16_t u = s_[i_].unicode();
            name += u < 0x80 ? char(u >= 'A' && u <= 'Z' ? u + 32 : u) : '?';
            ++i_;
        }
        return name;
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

    bool Open(const std::string& name) {
        if (IsVoid(name)) return true;
        if (foreign_ == 0 && IsRawText(name)) {
            SkipRawText(name);
            return true;
        }
        if (ClosesItsLike(name))
            if (const qsizetype at = Find(name, true); at >= 0) PopTo(at);
        open_.push_back(name);
        if (name == "svg" || name == "math") ++foreign_;
        return open_.size() <= size_t(kMaxDepth);
    }

    void Close(const std::string& name) {
        const qsizetype at = Find(name, !IsTablePart(name));
        if (at < 0) return;
        if (IsFormatting(name)) {
            open_.erase(open_.begin() + at);
            return;
        }
        PopTo(at);
    }

    // The nearest open element of the name, -1 when there is none (or, with boundaries, none before one).
    qsizetype Find(const std::string& name, bool boundaries) const {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            if (open_[size_t(at)] == name) return at;
            if (boundaries && IsBoundary(open_[size_t(at)])) return -1;
        }
        return -1;
    }

    void PopTo(qsizetype at) {
        while (qsizetype(open_.size()) > at) {
            if (open_.back() == "svg" || open_.back() == "math") --foreign_;
            open_.pop_back();
        }
    }

    // The text of a raw-text element ends at the first end tag of its name.
    void SkipRawText(const std::string& name) {
        const QString end = QStringLiteral("</") + QString::fromStdString(name);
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
    std::vector<std::string> open_;
    int foreign_ = 0;
};

}  // namespace

bool Takes(QStringView html) {
    return html.size() <= kMaxChars && Walk(html).Takes();
}

}  // namespace page_tree_limits
