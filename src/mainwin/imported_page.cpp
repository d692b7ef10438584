#include "mainwin/imported_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "store/data_ops.h"
#include "store/outside_page.h"
#include "store/own_file.h"
#include "store/page_tree.h"
#include "store/picture_refs.h"

namespace imported_page {

namespace {

// How far into the file a <meta> declaration is looked for.
constexpr qsizetype kMetaSearchBytes = 4096;

QString DecodeWith(const char* name, const QByteArray& bytes) {
    QStringDecoder decoder(name);
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString();
}

// The character set named by a <meta> near the start, "" when none.
QByteArray DeclaredCharset(const QByteArray& bytes) {
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([a-z0-9_:.\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = meta.match(QString::fromLatin1(bytes.left(kMetaSearchBytes)));
    if (!m.hasMatch()) return {};
    QByteArray name = m.captured(1).toLatin1().toLower();
    // GB18030 reads every GB2312 and GBK text, and pages that say gb2312 often hold GBK characters.
    if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "cp936") name = "GB18030";
    return name;
}

QString Escaped(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    html.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>\r\n"));
    return html;
}

bool Inside(const QString& path, const QString& folder) {
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The bytes of a plain file that resolves inside the (resolved) folder; false for anything else. A file
// the folder holds may be a link out of it ("家训.txt -> /proc/self/environ"), or be swapped for one
// while the import runs: the file judged is the one opened, by the path its descriptor has. Neither a
// named pipe nor a device is opened to wait or read without end.
bool ReadInside(const QString& path, const QString& canonicalRoot, QByteArray& bytes) {
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || canonicalRoot.isEmpty() || !Inside(real, canonicalRoot)) return false;
    const int fd =
        ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).canonicalFilePath() != real)
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// The picture file a src value names, "" when it is not a file inside the root folder: addresses on
// the web, data and anything outside stay as the page has them.
QString PictureInside(const QString& src, const QString& fileFolder, const QString& canonicalRoot) {
    QString value = src.trimmed();
    if (value.isEmpty() || value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) ||
        value.startsWith(QLatin1String("//")))
        return QString();
    QStringList candidates;
    if (value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        candidates << QUrl(value).toLocalFile();
    } else {
        if (value.contains(QLatin1String("://"))) return QString();
        value.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype cut = value.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut >= 0) value.truncate(cut);
        // Written as it is named, or percent-encoded as an address.
        candidates << QDir(fileFolder).filePath(value)
                   << QDir(fileFolder).filePath(QUrl::fromPercentEncoding(value.toUtf8()));
    }
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (!file.isFile()) continue;
        const QString real = file.canonicalFilePath();
        if (Inside(real, canonicalRoot)) return real;
    }
    return QString();
}

// A picture of the folder as the member's own: only one the engine shows, by its bytes.
bool StorePicture(Cls数据操作& ops, const AttachedSideFiles& side, const QString& member, const QString& file,
                  const QString& canonicalRoot, QStringList& unread, QStringList& notPictures) {
    QByteArray bytes;
    if (!ReadInside(file, canonicalRoot, bytes) || bytes.isEmpty()) {
        if (!unread.contains(file)) unread << file;
        return false;
    }
    if (own_file::TypeOf(bytes).kind != own_file::Kind::Picture) {
        if (!notPictures.contains(file)) notPictures << file;
        return false;
    }
    return ops.StorePictureIn(side, QStringLiteral("file://") + file, bytes, member);
}

// The page of an HTML file as it is kept, its head emptied (a head of the member's page is the page
// editor's); each address the page keeps goes to the rule. Written from its tree, the page holds its
// head as "<head>...</head>" and no other text can read as one. The file's blanks at both ends go, and so
// do those the kept page ends with (text before a tag it drops), which its next reading would lose.
QString KeptPage(const QString& text, const page_tree::AddressRule& rule) {
    QString page = page_tree::Rewritten(text.trimmed(), rule).trimmed();
    const qsizetype head = page.indexOf(QLatin1String("<head>"));
    const qsizetype headEnd = page.indexOf(QLatin1String("</head>"));
    if (head >= 0 && headEnd > head) page.remove(head + 6, headEnd - head - 6);
    return page;
}

// Written by the page reader, as every stored page is (page_proofs).
QString PlainTextPage(const QString& text) {
    return page_tree::Rewritten(
        QStringLiteral("<html><body>") + Escaped(text.trimmed()) + QStringLiteral("</body></html>"),
        [](const page_tree::Address&) { return std::nullopt; });
}

}  // namespace

QString Decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return DecodeWith("UTF-8", bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) return DecodeWith("UTF-16LE", bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) return DecodeWith("UTF-16BE", bytes.mid(2));
    if (const QByteArray declared = DeclaredCharset(bytes); !declared.isEmpty()) {
        QStringDecoder decoder(declared.constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return DecodeWith("GB18030", bytes);
}

QString CleanText(const QString& text, bool plainText) {
    if (plainText) return PlainTextPage(text);
    return KeptPage(text, [](const page_tree::Address& address) -> std::optional<QString> {
        if (outside_page::KeepsAsWritten(address)) return address.value;
        return std::nullopt;
    });
}

bool Store(Cls数据操作& ops, const AttachedSideFiles& side, const QString& member, const QString& filePath,
           const QString& rootFolder, QStringList& unread, QStringList& notPictures) {
    const QString root = QFileInfo(rootFolder).canonicalFilePath();
    QByteArray bytes;
    if (!ReadInside(filePath, root, bytes)) {
        unread << filePath;
        return false;
    }
    const QFileInfo info(filePath);
    QString html;
    if (info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
        html = PlainTextPage(Decode(bytes));
    } else {
        QHash<QString, QString> stored;  // file -> its stored reference, "" when it could not be stored
        // Its pictures inside the folder become the member's own; what else it names beyond them was not
        // the user's choice: nothing leads outside.
        html = KeptPage(Decode(bytes), [&](const page_tree::Address& address) -> std::optional<QString> {
            if (outside_page::KeepsAsWritten(address)) return address.value;
            if (address.use != page_tree::AddressUse::Picture) return std::nullopt;
            const QString file = PictureInside(address.value, info.absolutePath(), root);
            if (file.isEmpty()) return std::nullopt;
            if (!stored.contains(file)) {
                const bool saved = StorePicture(ops, side, member, file, root, unread, notPictures);
                stored.insert(file,
                              saved ? picture_refs::StoredReference(QStringLiteral("file://") + file, false)
                                    : QString());
            }
            const QString reference = stored.value(file);
            return reference.isEmpty() ? std::nullopt : std::optional<QString>(reference);
        });
    }
    ops.SaveAnyHtmlIn(side, html, member);
    return true;
}

}  // namespace imported_page
