#include "store/page_tree.h"

#include <gumbo.h>

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "store/page_allowlist.h"
#include "store/page_rereading.h"
#include "store/page_tag_kinds.h"
#include "store/page_tree_limits.h"

namespace page_tree {

namespace {

using page_allowlist::AddressAttribute;
using page_allowlist::Element;
using page_allowlist::ElementOf;
using page_allowlist::Fate;
using page_allowlist::Group;
using page_allowlist::KeepsPlainAttribute;
using page_allowlist::ShapesContent;
using page_rereading::PlacedAgainstItsTags;
using page_tree_limits::kMaxDepth;

// The end of a body the reader supplied itself (written only when its tag was).
const char kImpliedBodyEnd[] = "(body)";

// The parser's memory, freed at once when the page is written: a tree is never taken apart node by node
// (the parser's own way recurses as deep as the tree). Past its budget or its time, or when the system
// has no more, it gives none: Take jumps back to where the parse began (see Parse), leaving the parser's
// frames, which hold nothing but this arena's memory. The parser asks for memory for every token, so the
// time is looked at often enough: whatever the walk before the parse could not foresee, a page costs at
// most its time. The time is the thread's own, so that a busy machine changes no page's reading.
class Arena {
public:
    Arena(size_t budget, std::chrono::nanoseconds time) : budget_(budget), deadline_(ThreadTime() + time) {}
    ~Arena() {
        for (void* block : blocks_) std::free(block);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* Take(size_t size) {
        size = (size + 15) & ~size_t(15);
        taken_ += size;
        if (taken_ > budget_) std::longjmp(spent_, 1);
        if (++calls_ % 64 == 0 && ThreadTime() > deadline_) std::longjmp(spent_, 1);
        if (size > kBlock / 4) return Keep(std::malloc(size));
        if (size > left_) {
            at_ = static_cast<char*>(Keep(std::malloc(kBlock)));
            left_ = kBlock;
        }
        void* taken = at_;
        at_ += size;
        left_ -= size;
        return taken;
    }
    static void* Allocate(void* arena, size_t size) { return static_cast<Arena*>(arena)->Take(size); }
    static void Release(void*, void*) {}

    std::jmp_buf spent_;

private:
    static constexpr size_t kBlock = 256 * 1024;
    void* Keep(void* block) {
        if (!block) std::longjmp(spent_, 1);
        blocks_.push_back(block);
        return block;
    }
    std::vector<void*> blocks_;
    char* at_ = nullptr;
    size_t left_ = 0;
    size_t taken_ = 0;
    size_t budget_;
    size_t calls_ = 0;
    std::chrono::nanoseconds deadline_;

    static std::chrono::nanoseconds ThreadTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};

// What the parser may take for a page: a page's tree takes up to about a hundred times its bytes (a
// tag of four bytes is a node of two hundred); one whose builder goes far beyond (formatting elements
// opened again by the thousand) keeps its text.
size_t ParseBudget(qsizetype bytes) {
    return size_t(64) * 1024 * 1024 + size_t(bytes) * 128;
}

// A whole cleaning, of which the parse is a part, takes about 25 ns a byte for long paragraphs (46 MB in
// about a second) and 200 ns for 96,000 elements in 2 MB, the most a page may hold (0.4 s): the parse gets
// several times that, so that no page a family writes meets it, while one made to keep the builder busy
// keeps its text within a second or so of the thread's time.
std::chrono::nanoseconds ParseTime(qsizetype bytes) {
    return std::chrono::milliseconds(500) + std::chrono::nanoseconds(500) * bytes;
}

// The parser's reading of a page, within its budget: no output when the parser would take more.
class Parse {
public:
    explicit Parse(QByteArray bytes)
        : bytes_(std::move(bytes)), arena_(ParseBudget(bytes_.size()), ParseTime(bytes_.size())) {
        options_.allocator = &Arena::Allocate;
        options_.deallocator = &Arena::Release;
        options_.userdata = &arena_;
        options_.max_errors = 0;
        output_ = Run(arena_, options_, bytes_);
    }
    const GumboOutput* output() const { return output_; }

private:
    // Nothing here may need its destructor run: the arena jumps back into this frame.
    static const GumboOutput* Run(Arena& arena, const GumboOptions& options, const QByteArray& bytes) {
        if (setjmp(arena.spent_) != 0) return nullptr;
        return gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
    }

    const QByteArray bytes_;  // the output's original texts point into it
    Arena arena_;
    GumboOptions options_ = kGumboDefaultOptions;
    const GumboOutput* output_ = nullptr;
};

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// What a reader of styles may pass over inside a word: blanks, controls, format characters (U+200B...)
// and what stands for a character it could not read (an escaped NUL).
bool PassedOver(QChar c) {
    return c.isSpace() || c.unicode() == 0xFFFD || c.category() == QChar::Other_Control ||
           c.category() == QChar::Other_Format;
}

// Words written in compatibility forms (full-width letters, "ｅｘｐｒｅｓｓｉｏｎ"), which an old engine read
// as the plain ones, read as those.
QString Folded(const QString& words) {
    const bool plain = std::all_of(words.cbegin(), words.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (plain) return words;
    QString folded;
    for (const QChar c : words.normalized(QString::NormalizationForm_KC))
        if (!PassedOver(c)) folded += c.toLower();
    return folded;
}

// Style text as readers of styles take its words: escapes decoded, blanks and what PassedOver tells
// dropped, folded and in lower case. A comment splits no word (an old engine reads "expr/**/ession(" as
// the function): read withoutComments, comments go as a style's reader finds them (outside strings,
// before escapes); otherwise they are read as the rest is, so that nothing a reader might take out of
// one passes either.
QString StyleWords(const QString& css, bool withoutComments) {
    QString plain;
    plain.reserve(css.size());
    const qsizetype n = css.size();
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = css[i];
        if (withoutComments && quote.isNull() && c == u'/' && i + 1 < n && css[i + 1] == u'*') {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c != u'\\') {
            if (quote.isNull() && (c == u'"' || c == u'\''))
                quote = c;
            else if (c == quote || c == u'\n')
                quote = QChar();
            if (!PassedOver(c)) plain += c.toLower();
            continue;
        }
        if (i + 1 >= n) break;
        qsizetype at = i + 1;
        char32_t code = 0;
        int digits = 0;
        for (int d; at < n && digits < 6 && (d = HexDigit(css[at])) >= 0; ++at, ++digits)
            code = code * 16 + char32_t(d);
        if (digits > 0) {
            if (at < n && css[at].isSpace()) ++at;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
            for (const QChar decoded : QString::fromUcs4(&code, 1))
                if (!PassedOver(decoded)) plain += decoded.toLower();
            i = at - 1;
        } else if (css[at] != u'\n') {
            if (!PassedOver(css[at])) plain += css[at].toLower();
            i = at;
        } else {
            i = at;
        }
    }
    return Folded(plain);
}

// What the parser read, as text. QString::fromUtf8 takes a leading byte order mark for the encoding's
// and drops it; in a text or an attribute it is a character of the page.
QString FromParser(const char* utf8) {
    if (std::strncmp(utf8, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(utf8);  // the common case, faster
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(utf8);
}

// An address as the URL parser takes it: C0 controls and blanks at both ends, tabs and line breaks
// anywhere, dropped.
QString AddressValue(const char* value) {
    QString address = FromParser(value);
    address.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    qsizetype from = 0;
    qsizetype to = address.size();
    while (from < to && address[from].unicode() <= 0x20) ++from;
    while (to > from && address[to - 1].unicode() <= 0x20) --to;
    return address.mid(from, to - from);
}

// A character-set name as a declaration may carry it; "" when it is none.
QString CharsetName(QStringView text) {
    QString name;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'-' || u == u'_' || u == u'.' || u == u':';
        if (!plain) break;
        name += c;
    }
    return name.size() <= 40 ? name : QString();
}

const char* AttributeValue(const GumboElement& element, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : nullptr;
}

// The character set a meta declares, "" when it declares none (a refresh, a description...).
QString DeclaredCharset(const GumboElement& element) {
    if (const char* charset = AttributeValue(element, "charset"))
        return CharsetName(QString::fromUtf8(charset).trimmed());
    const char* equiv = AttributeValue(element, "http-equiv");
    const char* content = AttributeValue(element, "content");
    if (!equiv || !content ||
        QString::fromUtf8(equiv).trimmed().compare(u"content-type", Qt::CaseInsensitive))
        return QString();
    const QString text = QString::fromUtf8(content);
    const qsizetype at = text.indexOf(QLatin1String("charset"), 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    QStringView rest = QStringView(text).mid(at + 7).trimmed();
    if (!rest.startsWith(u'=')) return QString();
    rest = rest.mid(1).trimmed();
    if (rest.startsWith(u'"') || rest.startsWith(u'\'')) rest = rest.mid(1);
    return CharsetName(rest);
}

// Characters the parser reads as another: a control (NUL too, which reaches a page kept as text alone)
// or a noncharacter as U+FFFD, a carriage return as a line feed.
bool ReadAsAnother(char32_t c) {
    return c <= 0x8 || c == 0xB || (c >= 0xE && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
           (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

void AppendEscaped(QString& out, QStringView text, bool attribute) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1String escape;
        const char16_t c = text[i].unicode();
        switch (c) {
            case u'&':
                escape = QLatin1String("&amp;");
                break;
            case u'<':
                escape = QLatin1String("&lt;");
                break;
            case u'>':
                escape = QLatin1String("&gt;");
                break;
            case u'"':
                if (!attribute) continue;
                escape = QLatin1String("&quot;");
                break;
            case 0xA0:
                escape = QLatin1String("&nbsp;");
                break;
            case u'\r':
                escape = QLatin1String("&#13;");
                break;
            default: {
                char32_t code = c;
                qsizetype width = 1;
                if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
                    width = 2;
                }
                if (!ReadAsAnother(code)) {
                    i += width - 1;
                    continue;
                }
                out += text.mid(from, i - from);
                out += QChar(0xFFFD);
                from = i + width;
                i += width - 1;
                continue;
            }
        }
        out += text.mid(from, i - from);
        out += escape;
        from = i + 1;
    }
    out += text.mid(from);
}

void AppendEscaped(QString& out, const char* utf8, bool attribute) {
    AppendEscaped(out, FromParser(utf8), attribute);
}

void AppendAttribute(QString& out, std::string_view name, QStringView value) {
    out += QLatin1Char(' ');
    out += QLatin1String(name.data(), qsizetype(name.size()));
    out += QLatin1String("=\"");
    AppendEscaped(out, value, true);
    out += QLatin1Char('"');
}

// The text a style element holds, whole.
QString SheetText(const GumboElement& element) {
    QString text;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
            text += FromParser(child->v.text.text);
    }
    return text;
}

class Writer {
public:
    Writer(const AddressRule& rule, bool quirks) : rule_(rule), open_(quirks) {}

    // false when the tree is deeper or larger than the reader takes (the builder may make more elements
    // than the page has tags): written out, it would keep its text alone at the next reading.
    bool Write(const GumboOutput& output, qsizetype sizeHint) {
        out_.reserve(sizeHint + sizeHint / 8 + 64);
        const GumboDocument& document = output.document->v.document;
        if (document.doc_type_quirks_mode == GUMBO_DOCTYPE_NO_QUIRKS)
            out_ += QLatin1String("<!DOCTYPE html>");
        else if (document.doc_type_quirks_mode == GUMBO_DOCTYPE_LIMITED_QUIRKS)
            out_ += QLatin1String(
                "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                "\"http://www.w3.org/TR/html4/loose.dtd\">");
        blanksDropAt_ = out_.size();
        // Children to visit, and end tags to write once a kept element's content is done.
        struct Step {
            const GumboNode* node;
            const char* endTag;  // not null: write this end tag
            int depth;
        };
        std::vector<Step> stack;
        stack.push_back({output.root, nullptr, 0});
        while (!stack.empty()) {
            const Step step = stack.back();
            stack.pop_back();
            if (step.endTag == kImpliedBodyEnd) {
                if (impliedBodyWritten_) out_ += QLatin1String("</body>");
                impliedBodyAt_ = -1;
                continue;
            }
            if (step.endTag) {
                open_.Close();
                out_ += QLatin1String("</");
                out_ += QLatin1String(step.endTag);
                out_ += QLatin1Char('>');
                continue;
            }
            if (step.depth > kMaxDepth || written_ > page_tree_limits::kMaxTags) return false;
            const GumboNode* node = step.node;
            if (PlacedAgainstItsTags(*node)) reshaped_ = true;
            switch (node->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA: {
                    const char* text = node->v.text.text;
                    // Where the next reader is still placing the root, the head or the body, blanks are
                    // no text to it.
                    if (out_.size() == blanksDropAt_) text += std::strspn(text, " \t\n\f\r");
                    if (text[std::strspn(text, " \t\n\f\r")] != '\0' && open_.TextMoves()) reshaped_ = true;
                    // The parser drops one line break right after a pre's start tag: one written first
                    // keeps the text's own.
                    if (out_.size() == preStartsAt_ && text[0] == '\n') out_ += QLatin1Char('\n');
                    AppendEscaped(out_, text, false);
                    break;
                }
                case GUMBO_NODE_ELEMENT:
                    Visit(node->v.element, step.depth, stack);
                    break;
                default:  // comments, templates and the document node itself
                    break;
            }
        }
        return true;
    }

    QString Take() { return std::move(out_); }

    // What a head holds, written where nothing of a body the reader supplied stands before it, would go
    // into the head at the next reading: the body is written after all.
    void KeepInBody() {
        if (impliedBodyAt_ < 0 || impliedBodyWritten_) return;
        for (qsizetype i = impliedBodyAt_; i < out_.size(); ++i)
            if (!QStringView(u" \t\n\f\r").contains(out_[i])) return;
        out_.insert(impliedBodyAt_, QLatin1String("<body>"));
        impliedBodyWritten_ = true;
    }
    // Whether an element went that the parser reads its content by (a scope or a marker of its own):
    // without it the same content may read as another tree.
    bool Reshaped() const { return reshaped_; }

private:
    template <typename Stack>
    void PushChildren(const GumboElement& element, int depth, Stack& stack) {
        for (unsigned i = element.children.length; i-- > 0;)
            stack.push_back({static_cast<const GumboNode*>(element.children.data[i]), nullptr, depth + 1});
    }

    template <typename Stack>
    void Visit(const GumboElement& element, int depth, Stack& stack) {
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
        const Element kind = ElementOf(element.tag);
        if (kind.fate == Fate::Drop) return;
        if (kind.fate == Fate::Unwrap) {
            if (element.children.length > 0 && ShapesContent(element.tag)) reshaped_ = true;
            PushChildren(element, depth, stack);
            return;
        }
        const char* name = gumbo_normalized_tagname(element.tag);
        if (element.tag == GUMBO_TAG_META || element.tag == GUMBO_TAG_TITLE || element.tag == GUMBO_TAG_STYLE)
            KeepInBody();
        if (element.tag == GUMBO_TAG_META) {
            const QString charset = DeclaredCharset(element);
            if (!charset.isEmpty()) {
                out_ += QLatin1String("<meta charset=\"");
                out_ += charset;
                out_ += QLatin1String("\">");
            }
            return;
        }
        QString sheet;
        if (element.tag == GUMBO_TAG_STYLE) {
            sheet = SheetText(element);
            if (StyleNamesAddress(sheet) || sheet.contains(QLatin1String("</"))) return;
        }
        const qsizetype start = out_.size();
        ++written_;
        out_ += QLatin1Char('<');
        out_ += QLatin1String(name);
        const qsizetype named = out_.size();
        WriteAttributes(element, kind.group);
        // The root, head and body the reader supplied itself are supplied again by the next reader: a
        // page written without them stays so.
        if (element.original_tag.length == 0 && out_.size() == named &&
            (element.tag == GUMBO_TAG_HTML || element.tag == GUMBO_TAG_HEAD ||
             element.tag == GUMBO_TAG_BODY)) {
            out_.truncate(start);
            blanksDropAt_ = start;
            if (element.tag == GUMBO_TAG_BODY) {
                impliedBodyAt_ = start;
                stack.push_back({nullptr, kImpliedBodyEnd, depth});
            }
            PushChildren(element, depth, stack);
            return;
        }
        out_ += QLatin1Char('>');
        if (element.tag == GUMBO_TAG_HTML) blanksDropAt_ = out_.size();
        if (open_.StartMoves(element.tag)) reshaped_ = true;
        if (page_tag_kinds::IsVoid(element.tag)) return;
        if (element.tag == GUMBO_TAG_STYLE) {
            out_ += sheet;  // raw text: escapes would be read as written
            out_ += QLatin1String("</style>");
            return;
        }
        if (element.tag == GUMBO_TAG_PRE) preStartsAt_ = out_.size();
        open_.Open(element.tag);
        stack.push_back({nullptr, name, depth});
        PushChildren(element, depth, stack);
    }

    void WriteAttributes(const GumboElement& element, Group group) {
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
            const std::string_view name(attribute->name);
            if (const std::optional<AddressUse> use = AddressAttribute(element.tag, name)) {
                if (const std::optional<QString> kept = rule_({AddressValue(attribute->value), *use}))
                    AppendAttribute(out_, name, *kept);
            } else if (name == "style") {
                const QString style = FromParser(attribute->value);
                if (!StyleNamesAddress(style)) AppendAttribute(out_, name, style);
            } else if (KeepsPlainAttribute(name, group)) {
                AppendAttribute(out_, name, FromParser(attribute->value));
            }
        }
    }

    const AddressRule& rule_;
    page_rereading::OpenElements open_;
    QString out_;
    qsizetype blanksDropAt_ = 0;    // where text written next would lose its leading blanks at a reading
    qsizetype preStartsAt_ = -1;    // where the content of the pre written last begins
    qsizetype impliedBodyAt_ = -1;  // where a body the reader supplied begins, while it is written
    qsizetype written_ = 0;         // elements written, at most what the next reading takes
    bool impliedBodyWritten_ = false;
    bool reshaped_ = false;
};

// A page of text alone: every character escaped, so nothing in it is markup, whatever it held.
QString TextOnlyPage(QStringView text) {
    QString out = QStringLiteral("<html><head></head><body><pre>");
    if (text.startsWith(u'\n')) out += QLatin1Char('\n');  // the line break the parser drops
    AppendEscaped(out, text, false);
    out += QLatin1String("</pre></body></html>");
    return out;
}

// The text nodes of a parsed tree, outside what never shows.
QString TreeText(const GumboNode* root) {
    QString text;
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
            text += FromParser(node->v.text.text);
        } else if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboElement& element = node->v.element;
            if (element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE) continue;
            for (unsigned i = element.children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(element.children.data[i]));
        }
    }
    return text;
}

// The text of a page the reader does not build, without what reads as tags, its references read as the
// parser reads them: left without a "<", it builds no element.
QString TextOnly(QStringView html) {
    QString text = QStringLiteral("<body>");
    text.reserve(html.size() + text.size());
    bool inTag = false;
    for (const QChar c : html) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>' && inTag)
            inTag = false;
        else if (!inTag)
            text += c;
    }
    const Parse parse(text.toUtf8());
    return TextOnlyPage(parse.output() ? TreeText(parse.output()->root) : QString());
}

// One reading and writing; reshaped tells that a second reading may differ.
QString OnePass(const QString& html, const AddressRule& rule, bool& reshaped) {
    if (!page_tree_limits::Takes(html)) return TextOnly(html);
    const Parse parse(html.toUtf8());
    const GumboOutput* output = parse.output();
    if (!output) return TextOnly(html);
    Writer writer(rule, output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS);
    if (!writer.Write(*output, html.size())) return TextOnlyPage(TreeText(output->root));
    reshaped = writer.Reshaped();
    return writer.Take();
}

}  // namespace

QString Rewritten(const QString& html, const AddressRule& rule) {
    bool reshaped = false;
    QString page = OnePass(html, rule, reshaped);
    if (!reshaped) return page;
    // Read again what was written until it reads as it was written (the addresses are decided already);
    // a page that will not settle keeps the text of its last reading.
    const AddressRule asWritten = [](const Address& address) {
        return std::optional<QString>(address.value);
    };
    for (int pass = 0; pass < 4; ++pass) {
        bool again = false;
        QString next = OnePass(page, asWritten, again);
        if (next == page) return page;
        page = std::move(next);
    }
    const Parse last(page.toUtf8());
    bool again = false;
    return OnePass(TextOnlyPage(last.output() ? TreeText(last.output()->root) : QString()), asWritten, again);
}

QString SchemeOf(const QString& address) {
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon <= 0) return QString();
    for (qsizetype i = 0; i < colon; ++i) {
        const char16_t c = address[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (letter) continue;
        if (i == 0) return QString();
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')) return QString();
    }
    return address.left(colon).toLower();
}

bool StyleNamesAddress(const QString& css) {
    // Everything that loads or runs is a function or an at-rule, however it is spelled: in plain characters
    // without "(", "@" or a backslash a style holds neither (other characters may fold into them).
    if (std::none_of(css.cbegin(), css.cend(),
                     [](QChar c) { return c.unicode() >= 0x80 || c == u'(' || c == u'@' || c == u'\\'; }))
        return false;
    // As a reader of styles takes it, with its comments read as text, and with comments its escapes spell.
    const QString asText = StyleWords(css, false);
    QString spelled;
    spelled.reserve(asText.size());
    for (qsizetype i = 0; i < asText.size(); ++i) {
        if (asText[i] != u'/' || i + 1 >= asText.size() || asText[i + 1] != u'*') {
            spelled += asText[i];
            continue;
        }
        const qsizetype end = asText.indexOf(QLatin1String("*/"), i + 2);
        i = end < 0 ? asText.size() : end + 1;
    }
    for (const QString& words : {StyleWords(css, true), asText, spelled}) {
        for (const char* mark : {"url(", "image(", "image-set(", "cross-fade(", "element(", "src(", "@import",
                                 "expression", "behavior", "-moz-binding", "progid:"})
            if (words.contains(QLatin1String(mark))) return true;
    }
    return false;
}

}  // namespace page_tree
