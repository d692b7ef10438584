#include "store/member_name.h"

#include <algorithm>

#include "frame/text_utils.h"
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

bool IsDropped(QChar c) {
    return c.isSurrogate() || IsHiddenInName(c.unicode()) || IsMarkup(c);
}

// The text without the hidden characters and the markup, read by whole characters: a hidden character
// outside the basic plane goes with both of its halves.
QString WithoutHiddenOrMarkup(const QString& text) {
    // Most names hold nothing to drop: their text is kept without a copy.
    if (std::none_of(text.begin(), text.end(), IsDropped)) return text;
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
        } else if (!IsHiddenInName(c.unicode()) && !IsMarkup(c)) {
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
    QString name = Trim(WithoutHiddenOrMarkup(text));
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

QString IncomingMemberName(const QString& text) {
    return RTrim(StripBracketSuffix(CleanMemberName(text, -1)));
}

QString UnnamedMember() {
    return QStringLiteral("无名");
}
