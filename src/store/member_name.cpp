#include "store/member_name.h"

#include <algorithm>

#include "platform/vbcompat.h"

namespace {

bool IsMarkup(QChar c) {
    switch (c.unicode()) {
        case u'\'':
        case u'%':
        case u'{':
        case u'}':
        case u'\\':
            return true;
        default:
            return false;
    }
}

// The text without the hidden characters and those `drop` names, read by whole characters: a hidden
// character outside the basic plane goes with both of its halves.
template <typename Drop>
QString WithoutHidden(const QString& text, Drop drop) {
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (!IsHiddenInName(QChar::surrogateToUcs4(c, text[i + 1]))) {
                name += c;
                name += text[i + 1];
            }
            ++i;
        } else if (!IsHiddenInName(c.unicode()) && !drop(c)) {
            name += c;
        }
    }
    return name;
}

}  // namespace

bool IsHiddenInName(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return false;
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

QString CleanMemberName(const QString& text, qsizetype maxLength) {
    QString name = Trim(WithoutHidden(text, IsMarkup));
    if (maxLength < 0 || name.size() <= maxLength) return name;
    name.truncate(maxLength);
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    // A cut may end on a blank: kept, it would make a second cleaning give another name.
    return Trim(name);
}

QString CleanSingleMemberName(const QString& text, qsizetype maxLength) {
    QString name = text;
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char(';'));
    return CleanMemberName(name, maxLength);
}

QString CleanOutsideMemberName(const QString& text) {
    // Most names hold nothing to drop and keep their text.
    const bool clean = std::none_of(text.begin(), text.end(),
                                    [](QChar c) { return c.isSurrogate() || IsHiddenInName(c.unicode()); });
    if (clean) return Trim(text);
    return Trim(WithoutHidden(text, [](QChar) { return false; }));
}
