// One file of a folder import: its first line is the file's name as the folder lists it, the rest its
// bytes. The name must clean into a member name that a second cleaning keeps, and the page must come out
// without a script or an event handler as the engine's parser reads it (a ".txt" file without any markup
// of its own) and as a second cleaning leaves it.
#include <gumbo.h>

#include <QFile>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "mainwin/imported_page.h"
#include "store/member_name.h"
#include "store/outside_page.h"

namespace {

bool CleanName(const QString& name) {
    if (name.size() > kMemberNameLength || CleanMemberName(name) != name) return false;
    if (!name.isEmpty() && (name.front() == u' ' || name.back() == u' ')) return false;
    for (const QChar c : name)
        if (QStringLiteral("'%\r\n{}\\").contains(c)) return false;
    return true;
}

// A script element or an event handler anywhere in the page as the standard's parser reads it (a style's
// text that merely spells "<script" is no script).
bool Runs(const QString& page) {
    const QByteArray bytes = page.toUtf8();
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    bool runs = false;
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty() && !runs) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        runs = element.tag == GUMBO_TAG_SCRIPT;
        for (unsigned i = 0; i < element.attributes.length; ++i)
            if (std::string_view(static_cast<const GumboAttribute*>(element.attributes.data[i])->name)
                    .starts_with("on"))
                runs = true;
        for (unsigned i = 0; i < element.children.length; ++i)
            stack.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype line = input.indexOf('\n');
    const QString fileName = QFile::decodeName(line < 0 ? input : input.left(line));
    const QByteArray bytes = line < 0 ? QByteArray() : input.mid(line + 1);

    if (!CleanName(CleanMemberName(fileName))) __builtin_trap();

    const bool plainText = fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const QString page = imported_page::CleanText(imported_page::Decode(bytes), plainText);
    if (Runs(page)) __builtin_trap();
    if (!plainText && imported_page::CleanText(page, false) != page) __builtin_trap();
    const QString inert = outside_page::Cleaned(page, {QStringLiteral("file://_app.path_\\a.jpg")});
    if (outside_page::Cleaned(inert, {QStringLiteral("file://_app.path_\\a.jpg")}) != inert) __builtin_trap();
    if (plainText && QString(page)
                         .remove(QStringLiteral("<br>"))
                         .remove(QStringLiteral("<html><body>"))
                         .remove(QStringLiteral("</body></html>"))
                         .contains(QLatin1Char('<')))
        __builtin_trap();
    return 0;
}
