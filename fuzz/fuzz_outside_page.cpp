// A page from outside, as any sender may write it (the bytes as UTF-8). Cleaned, it must read back, by the
// same standard parser the engine follows, as nothing but what a page from outside may keep: no element
// that runs, frames, loads or is foreign, no attribute outside a short list, no address but an anchor, a
// web or mail link, a picture written into the page or the one picture the member brings, no style that
// loads, no comment. A second cleaning changes nothing.
#include <gumbo.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "store/outside_page.h"  // Cleaned alone: the check reads addresses its own way

namespace {

const QStringList kBrought{QStringLiteral("file://_app.path_\\a.jpg")};

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names)
        if (n == name) return true;
    return false;
}

// Whether the address is the member's brought picture as a kept placeholder spells it: "file:" and
// slashes or none, the marker, then a.jpg alone among separators. Anything else there ("..", ".",
// another name, an encoding) may lead elsewhere.
bool BroughtPicture(QString value) {
    static const QStringList kName{QStringLiteral("a.jpg")};
    if (value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) value.remove(0, 5);
    value.replace(u'\\', u'/');
    while (value.startsWith(u'/')) value.remove(0, 1);
    for (const QLatin1String marker : {QLatin1String("_app.path_"), QLatin1String("_app.bg_")})
        if (value.startsWith(marker))
            return value.mid(marker.size()).split(u'/', Qt::SkipEmptyParts) == kName;
    return false;
}

// What an address may be where it stands; value as the URL parser reads it.
bool AllowedAddress(std::string_view element, std::string_view attribute, QString value) {
    value.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    value = value.trimmed();
    const QString lower = value.toLower();
    if (element == "a" && attribute == "href")
        return lower.startsWith(u'#') || lower.startsWith(QLatin1String("http:")) ||
               lower.startsWith(QLatin1String("https:")) || lower.startsWith(QLatin1String("mailto:")) ||
               BroughtPicture(value);
    if (lower.startsWith(QLatin1String("data:image/"))) return attribute != "href";
    return BroughtPicture(value);
}

// Style text as its reader takes it (escapes decoded, case and blanks aside, comments read as text or
// gone) loads and runs nothing: no function or at-rule that does.
bool QuietStyle(const QString& css) {
    QString plain;
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css[i] != u'\\') {
            if (!css[i].isSpace()) plain += css[i].toLower();
            continue;
        }
        qsizetype end = i + 1;
        while (end < css.size() && end - i <= 6 && isxdigit(css[end].toLatin1())) ++end;
        if (end > i + 1) {
            const char32_t code = css.mid(i + 1, end - i - 1).toUInt(nullptr, 16);
            plain += QString::fromUcs4(&code, 1).toLower();
            i = end < css.size() && css[end].isSpace() ? end : end - 1;
        } else if (end < css.size()) {
            plain += css[end].toLower();  // any other character stands for itself
            i = end;
        }
    }
    if (!plain.contains(u'(') && !plain.contains(u'@')) return true;
    QString uncommented = plain;
    for (qsizetype at = uncommented.indexOf(QLatin1String("/*")); at >= 0;
         at = uncommented.indexOf(QLatin1String("/*"), at)) {
        const qsizetype end = uncommented.indexOf(QLatin1String("*/"), at + 2);
        uncommented.remove(at, end < 0 ? uncommented.size() - at : end + 2 - at);
    }
    for (const QString& read : {plain, uncommented})
        for (const char* mark : {"url(", "image(", "image-set(", "cross-fade(", "@import", "expression",
                                 "src(", "element(", "behavior", "-moz-binding", "progid:"})
            if (read.contains(QLatin1String(mark))) return false;
    return true;
}

bool AllowedElement(std::string_view name) {
    return OneOf(
        name,
        {"html",     "head",    "body",       "title",   "meta",    "style",   "p",       "div",  "span",
         "font",     "center",  "blockquote", "pre",     "address", "h1",      "h2",      "h3",   "h4",
         "h5",       "h6",      "hr",         "br",      "wbr",     "b",       "i",       "u",    "s",
         "strike",   "em",      "strong",     "small",   "big",     "sub",     "sup",     "tt",   "code",
         "kbd",      "samp",    "var",        "cite",    "q",       "abbr",    "acronym", "dfn",  "ins",
         "del",      "mark",    "nobr",       "bdo",     "bdi",     "ruby",    "rt",      "rp",   "rb",
         "rtc",      "ul",      "ol",         "li",      "dl",      "dt",      "dd",      "dir",  "menu",
         "table",    "caption", "thead",      "tbody",   "tfoot",   "tr",      "td",      "th",   "col",
         "colgroup", "a",       "img",        "article", "section", "header",  "footer",  "nav",  "aside",
         "main",     "figure",  "figcaption", "hgroup",  "details", "summary", "time",    "data", "embed",
         "audio",    "video",   "source"});
}

// What the cleaned page holds that it must not, null when nothing.
const char* Fault(const GumboNode* root) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_COMMENT || node->type == GUMBO_NODE_CDATA ||
            node->type == GUMBO_NODE_TEMPLATE)
            return "a comment, a CDATA section or a template";
        if (node->type == GUMBO_NODE_DOCUMENT) {
            for (unsigned i = 0; i < node->v.document.children.length; ++i)
                stack.push_back(static_cast<const GumboNode*>(node->v.document.children.data[i]));
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return "a foreign element";
        const std::string_view name = gumbo_normalized_tagname(element.tag);
        if (!AllowedElement(name)) return "an element outside the list";
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const std::string_view key(attribute->name);
            const QString value = QString::fromUtf8(attribute->value);
            if (key.substr(0, 2) == "on" || attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
                return "a handler or a foreign attribute";
            if (OneOf(key, {"href", "src", "background"})) {
                if (!AllowedAddress(name, key, value)) return "an address";
            } else if (key == "style") {
                if (!QuietStyle(value)) return "a style attribute that loads";
            } else if (OneOf(key,
                             {"srcset",     "poster", "data",     "action",  "formaction", "cite", "longdesc",
                              "lowsrc",     "dynsrc", "codebase", "archive", "usemap",     "ping", "content",
                              "http-equiv", "srcdoc", "target",   "rel",     "manifest",   "icon"})) {
                return "an attribute that names an address";
            }
        }
        if (element.tag == GUMBO_TAG_STYLE) {
            for (unsigned i = 0; i < element.children.length; ++i) {
                const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT && !QuietStyle(QString::fromUtf8(child->v.text.text)))
                    return "a style sheet that loads";
            }
        }
        for (unsigned i = 0; i < element.children.length; ++i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString cleaned = outside_page::Cleaned(page, kBrought);
    if (outside_page::Cleaned(cleaned, kBrought) != cleaned) __builtin_trap();
    const QByteArray bytes = cleaned.toUtf8();
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    const char* fault = Fault(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (fault) {
        std::fprintf(stderr, "the cleaned page holds %s\n", fault);
        __builtin_trap();
    }
    return 0;
}
