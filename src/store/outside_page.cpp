/*
 * Rewrites every address of a page from outside through page_tree::Rewritten. KeepsAsWritten
 * passes anchors, web and mail links and inline image data. PlaceholderFile turns a "_app.path_"
 * or "_app.bg_" placeholder into a file below the temp folder, or refuses it when any part climbs.
 * Cleaned keeps a placeholder only when that file is among the page's own pictures. Showable
 * points the kept pictures at the temp folder on the disk, and StoredCleaned runs the same
 * cleaning on scrambled text with StoreKey.
 */
#include "store/outside_page.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include "frame/builtin_seeds.h"
#include "frame/text_scramble.h"
#include "platform/dao/dao_database.h"
#include "platform/vbcompat.h"
#include "store/page_proofs.h"
#include "store/picture_refs.h"

namespace outside_page {

bool KeepsAsWritten(const page_tree::Address& address) {
    const QString& value = address.value;
    const bool link = address.use == page_tree::AddressUse::Link;
    // False here does not drop the address: Cleaned still tries it as a placeholder, which an
    // anchor never is, so a non-link anchor is dropped.
    if (value.startsWith(QLatin1Char('#'))) return link;
    const QString scheme = page_tree::SchemeOf(value);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return link;
    // Inline data stays only as a picture or background and only as an image type, so
    // "data:text/html" anywhere, or any data address in a link, ends up dropped.
    if (scheme == QLatin1String("data"))
        return (address.use == page_tree::AddressUse::Picture ||
                address.use == page_tree::AddressUse::Background) &&
               value.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive);
    return false;
}

QString PlaceholderFile(const QString& address) {
    QStringView rest(address);
    if (rest.startsWith(u"file:", Qt::CaseInsensitive)) {
        rest = rest.mid(5);
        while (rest.startsWith(u'/') || rest.startsWith(u'\\')) rest = rest.mid(1);
    }
    const QStringView marker = rest.startsWith(u"_app.path_") ? u"_app.path_"
                               : rest.startsWith(u"_app.bg_") ? u"_app.bg_"
                                                              : QStringView();
    if (marker.isEmpty()) return QString();
    // A compiler of e-books reads the path as a relative one: no part of it may climb, however spelled,
    // the part right after the marker ("_app.path_..\") included.
    const auto climbs = [](QStringView part) { return part == u"." || part == u".."; };
    // Parts are split at "/" or "\", and i reaches rest.size() so the last part is checked too.
    // For "_app.path_%2e%2e\x.png" the first part decodes to ".." and the address is refused.
    for (qsizetype i = marker.size(), from = i; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != u'/' && rest[i] != u'\\') continue;
        const QStringView part = rest.mid(from, i - from);
        if (climbs(part) || (part.contains(u'%') && climbs(QUrl::fromPercentEncoding(part.toUtf8()))))
            return QString();
        from = i + 1;
    }
    return picture_refs::PictureBelowTemp(QStringLiteral("file://") + rest.toString());
}

QString Cleaned(const QString& html, const QStringList& pictures, const OwnAddress& own) {
    QSet<QString> carried;
    // A page names its pictures as they are stored, mostly: those are known without taking them apart.
    QHash<QString, QString> asStored;
    // Only references that resolve to a file count as carried; a reference that is itself the
    // placeholder of that file is cached so the same spelling in the page skips PlaceholderFile.
    for (const QString& reference : pictures) {
        const QString file = picture_refs::PictureBelowTemp(reference);
        if (file.isEmpty()) continue;
        carried.insert(file);
        if (PlaceholderFile(reference) == file) asStored.insert(reference, file);
    }
    return page_tree::Rewritten(html, [&](const page_tree::Address& address) -> std::optional<QString> {
        if (KeepsAsWritten(address)) return address.value;
        const auto known = asStored.constFind(address.value);
        const QString file = known != asStored.cend() ? *known : PlaceholderFile(address.value);
        // std::nullopt drops the address, so a placeholder for a file below the temp folder that
        // the page did not bring leads nowhere.
        if (file.isEmpty() || !carried.contains(file)) return std::nullopt;
        if (own)
            if (QString written = own(file); !written.isEmpty()) return written;
        return address.value;
    });
}

QString Showable(const QString& html, const QStringList& pictures) {
    // Filled on the first picture and reused for the rest, so the temp folder is looked up at most
    // once per page.
    QString temp;  // asked for only when the page names a picture: the book folder is looked up on the disk
    return Cleaned(html, pictures, [&temp](const QString& fileBelowTemp) {
        if (temp.isEmpty()) temp = QStringLiteral("file://") + picture_refs::TempFolder() + QLatin1Char('/');
        return temp + fileBelowTemp;
    });
}

QString StoredCleaned(const QString& storedPage, const QStringList& storedPicturePaths) {
    QStringList pictures;
    // Each path is trimmed and scrambled with StoreKey before Cleaned uses it as a reference.
    for (const QString& path : storedPicturePaths) pictures << EncodeText(Trim(path), StoreKey());
    const QString plain = DecodeText(storedPage, StoreKey());
    const QString cleaned = Cleaned(plain, pictures);
    page_proofs::Record(cleaned);
    // Records the cleaned page either way, but hands back the stored text itself when nothing
    // changed, so nothing is scrambled again.
    return cleaned == plain ? storedPage : EncodeText(cleaned, StoreKey());
}

QStringList StoredPicturePaths(dao::Database& db, const QString& table, const QString& filial) {
    QStringList paths;
    // The member's key is bound as a parameter, and rowid order keeps the pictures in the order
    // they were stored.
    for (dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT \"imagepath\" FROM ") + table +
                                                  QStringLiteral(" WHERE \"filial\" = ? ORDER BY rowid"),
                                              {filial});
         rs.hasRow(); rs.MoveNext())
        paths << rs.Text(QStringLiteral("imagepath"));
    return paths;
}

}  // namespace outside_page
