#include "mainwin/page_save_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include "platform/bookdir.h"
#include "store/outside_page.h"
#include "store/page_tree.h"
#include "store/picture_refs.h"

namespace page_save {

namespace {

using page_tree::Address;
using page_tree::AddressUse;

// As the page reader writes a declaration: the stored page is then its writing, proven so and printed
// without a reading (page_proofs).
const QString kCharsetMeta = QStringLiteral("<meta charset=\"GB18030\">");

enum class Kinds { FilesOnly, FilesAndWeb };

// The address SaveAnyImage reads for a page address: "file://" + a local path, or the web address;
// "" for an address with "?", an anchor, another scheme, or a relative one without a document.
QString SourceOf(const QString& address, const QString& documentPath, Kinds kinds) {
    if (address.isEmpty() || address.contains(QLatin1Char('?'))) return QString();
    const qsizetype cut = address.indexOf(QLatin1String("//"));
    if (cut >= 0) {
        const QString scheme = address.left(cut);
        if (scheme.compare(QLatin1String("file:"), Qt::CaseInsensitive) == 0) return address;
        return kinds == Kinds::FilesAndWeb && picture_refs::IsWebAddress(address) ? address : QString();
    }
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    if (colon >= 0 && (slash < 0 || colon < slash)) return QString();  // mailto:, data:, about:
    if (address.startsWith(QLatin1Char('#'))) return QString();
    if (address.startsWith(QLatin1Char('/'))) return QStringLiteral("file://") + address;
    if (documentPath.isEmpty()) return QString();
    return QStringLiteral("file://") +
           QDir::cleanPath(QFileInfo(documentPath).absoluteDir().filePath(address));
}

// The file below the temp folder that an address of the page on display names ("family/x.png"): the
// page shows its pictures there, or still by their placeholder. "" for any other address.
QString BelowTemp(const QString& address, const QString& documentPath) {
    if (const QString file = outside_page::PlaceholderFile(address); !file.isEmpty()) return file;
    const QString source = SourceOf(address, documentPath, Kinds::FilesOnly);  // "file://" and a path
    if (source.isEmpty()) return QString();
    const QString file = QDir::cleanPath(ToLocalSeparators(source.mid(7)));
    const QString temp = picture_refs::TempFolder() + QLatin1Char('/');
    return file.startsWith(temp) ? file.mid(temp.size()) : QString();
}

// The file inside the folder that a local address of the page names, "" for none: as written, or
// percent-encoded as a browser saves a page. Only a path inside the folder is looked at, and only kept
// when its resolved path is inside the resolved folder: a link in the folder does not lead out of it.
QString FileInFolder(const QString& address, const QString& documentPath, const QString& folder) {
    const QString source = SourceOf(address, documentPath, Kinds::FilesOnly);
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    if (source.isEmpty() || root.size() == 1) return QString();
    const QString path = QDir::cleanPath(ToLocalSeparators(source.mid(7)));
    for (const QString& candidate : {path, QUrl::fromPercentEncoding(path.toUtf8())}) {
        if (!candidate.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')) && !candidate.startsWith(root))
            continue;
        const QFileInfo file(candidate);
        if (const QString real = file.canonicalFilePath(); file.isFile() && real.startsWith(root))
            return real;
    }
    return QString();
}

// The rule the page is written again with: what each address becomes, or nullopt when it goes.
class Builder {
public:
    Builder(const DomFacts& facts, const QStringList& ownPictures) : facts_(facts) {
        for (const QString& reference : ownPictures)
            if (const QString below = picture_refs::PictureBelowTemp(reference); !below.isEmpty())
                own_.insert(below, reference);
        for (const QString& address : facts.putIn) putIn_.insert(AddressKey(address));
    }

    std::optional<QString> operator()(const Address& address) {
        const QString& value = address.value;
        if (outside_page::KeepsAsWritten(address)) return value;
        if (const auto own = own_.constFind(BelowTemp(value, facts_.documentPath)); own != own_.cend()) {
            if (!plan_.kept.contains(*own)) plan_.kept << *own;
            return *own;
        }
        const QString key = AddressKey(value);
        if (facts_.heldAtOpen.contains(key) && !putIn_.contains(key)) return held(address);
        return taken(SourceOf(value, facts_.documentPath,
                              address.use == AddressUse::Link ? Kinds::FilesOnly : Kinds::FilesAndWeb),
                     address.use == AddressUse::Background);
    }
    Plan& plan() { return plan_; }

private:
    // What the page held is never read, but for what the user chose with a page of his own.
    std::optional<QString> held(const Address& address) {
        if (facts_.userFolder.isEmpty() || address.use == AddressUse::Link) return std::nullopt;
        const QString file = FileInFolder(address.value, facts_.documentPath, facts_.userFolder);
        if (!file.isEmpty())
            if (auto reference =
                    taken(QStringLiteral("file://") + file, address.use == AddressUse::Background))
                return reference;
        if (!address.value.isEmpty() && !leftOut_.contains(address.value)) {
            leftOut_.insert(address.value);
            plan_.leftOut << address.value;
        }
        return std::nullopt;
    }
    std::optional<QString> taken(const QString& source, bool background) {
        if (source.isEmpty()) return std::nullopt;
        const QString reference = picture_refs::StoredReference(source, background);
        if (reference.isEmpty()) return std::nullopt;
        if (const PageFileSource file{source, background}; !plan_.files.contains(file))
            plan_.files.append(file);
        return reference;
    }

    const DomFacts& facts_;
    QHash<QString, QString> own_;  // below the temp folder -> stored reference
    QSet<QString> putIn_;
    QSet<QString> leftOut_;
    Plan plan_;
};

}  // namespace

QString AddressKey(const QString& address) {
    QString key;
    key.reserve(address.size());
    for (const QChar c : address)
        if (c.unicode() > 0x20 && c.category() != QChar::Other_Control) key += c;
    return key;
}

Plan BuildPageSave(const DomFacts& facts, const QStringList& ownPictures) {
    Builder builder(facts, ownPictures);
    Plan& plan = builder.plan();
    plan.html = WithCharsetDeclaration(
        page_tree::Rewritten(facts.html, [&builder](const Address& address) { return builder(address); }));
    return plan;
}

QString WithCharsetDeclaration(const QString& html) {
    static const QRegularExpression declared(QStringLiteral("charset\\s*=\\s*[\"']?\\s*gb"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (declared.match(html).hasMatch()) return html;
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression root(QStringLiteral("<html\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    if (const QRegularExpressionMatch m = head.match(out); m.hasMatch()) {
        out.insert(m.capturedEnd(), kCharsetMeta);
        return out;
    }
    const QString ownHead = QStringLiteral("<head>") + kCharsetMeta + QStringLiteral("</head>");
    if (const QRegularExpressionMatch m = root.match(out); m.hasMatch())
        out.insert(m.capturedEnd(), ownHead);
    else
        out.prepend(ownHead);
    return out;
}

QString InsertMediaBeforeBodyEnd(const QString& html, const QString& file) {
    static const QRegularExpression bodyEnd(QStringLiteral("</body\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString media = QStringLiteral("<embed  src='") + file + QStringLiteral("'>");
    QString out = html;
    const QRegularExpressionMatch m = bodyEnd.match(out);
    out.insert(m.hasMatch() ? m.capturedStart() : out.size(), media);
    return out;
}

}  // namespace page_save
