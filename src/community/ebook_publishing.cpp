/*
 * Supports publishing a genealogy database as a library e-book. InspectPackage rejects a RAR
 * archive by its signature, copies the chosen file into a work folder, opens the copy exclusively,
 * compacts it and reads its strong-password record and member count. The network helpers then
 * check the upload: the caller's address as the server sees it, a check page's size for the file,
 * and a header-only probe through clsDownLoad. Publish finally sends the publication as one GET
 * query with the installation's headers.
 */
#include "community/ebook_publishing.h"

#include <QFile>
#include <QFileInfo>

#include "community/cls_download.h"
#include "community/ebook_tables.h"
#include "community/soft_no.h"
#include "frame/app_state.h"
#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "frame/http_procedures.h"
#include "frame/text_scramble.h"
#include "frame/translated.h"
#include "platform/bookdir.h"
#include "platform/dao/dao_database.h"
#include "platform/http/http_client.h"
#include "platform/work_copy_folder.h"
#include "store/data_ops.h"

namespace ebook_publishing {

namespace {

QString NumberText(double value) {
    // Up to 15 significant digits with no trailing zeros: 12 gives "12", 1234567.5 gives
    // "1234567.5".
    return QString::number(value, 'g', 15);
}

bool IsRarArchive(const QString& path) {
    QFile file(path);
    // A file that cannot be opened or has fewer than four bytes is not taken for RAR; the copy and
    // open steps then judge it.
    return file.open(QIODevice::ReadOnly) && file.read(4) == "Rar!";
}

PackageInfo Refused(const QString& message) {
    PackageInfo info;
    info.message = message;
    return info;
}

// Reads the strong-password record and the member count of the (compacted) copy.
void ReadContents(const QString& copy, PackageInfo& info) {
    dao::Database db = dao::Database::Open(copy, QString::fromLatin1(kEbookDbPassword));
    if (db.TableExists(QStringLiteral("mystrgpswd"))) {
        dao::Recordset rs =
            db.OpenRecordset(QStringLiteral("SELECT * FROM \"mystrgpswd\" ORDER BY rowid LIMIT 1"));
        if (rs.hasRow()) info.strongRecord = rs.Text(QStringLiteral("Pswd"));
    }
    info.members = db.Scalar(QStringLiteral("SELECT count(*) AS tnum FROM \"本姓成员\"")).toLongLong();
}

}  // namespace

Address SplitAddress(const QString& url) {
    const qsizetype slash = url.lastIndexOf(u'/');
    return {url.left(slash + 1), url.mid(slash + 1)};
}

QString LibraryAddress(qint32 id) {
    EnsureEbookTables();
    const QVariant stored = App().DataDb.Scalar(
        QStringLiteral(
            "SELECT \"save_path\" FROM \"newdown_eb\" WHERE \"ebook_id\" = ? ORDER BY rowid LIMIT 1"),
        {id});
    return stored.isNull() ? QString() : EncodeText(stored.toString(), EbookListKey());
}

PackageInfo InspectPackage(const QString& path) {
    const QString shown = QFileInfo(path).fileName();
    if (IsRarArchive(path))
        return Refused(
            Translated(
                QStringLiteral("“%1”是 RAR 压缩文件，不能直接打开；请先解压出其中的族谱数据库，再选择它。"))
                .arg(shown));
    // The look works on a copy where the next start clears what a killed run left: the chosen file is
    // only read and gets no lock file beside it.
    const WorkCopyFolder folder;
    const QString copy = folder.path() + QStringLiteral("/ebook.mdb");
    if (folder.CopyIn(path, QStringLiteral("ebook.mdb")) != CopyFailure::None)
        return Refused(Translated(QStringLiteral("不能读取文件“%1”。")).arg(path));

    PackageInfo info;
    QString description;
    // The exclusive open only tests the copy: it is closed and its idle connections released right
    // after, before the compaction works on the same file.
    const qint32 opened = TryOpenDbExclusive(copy, QString::fromLatin1(kEbookDbPassword), &description);
    App().ExclusiveDb.Close();
    dao::ReleaseIdleConnections(copy);
    // A wrong password has its own message; other open failures carry the open's description.
    if (opened == dao::kErrWrongPassword) return Refused(Translated(QStringLiteral("数据库密码必须是：586")));
    if (opened != 0)
        return Refused(Translated(QStringLiteral("文件“%1”不能打开：")).arg(shown) + description);
    // Compaction and reading share one handler, so a database error in either refuses the file
    // with that error's description.
    try {
        Cls数据操作().Dao修复压缩(copy, GetAppPath() + QStringLiteral("gmap.tmp"),
                                  QString::fromLatin1(kEbookDbPassword));
        ReadContents(copy, info);
    } catch (const dao::DaoError& e) {
        dao::ReleaseIdleConnections(copy);
        return Refused(Translated(QStringLiteral("文件“%1”不是可以发布的族谱数据库：")).arg(shown) +
                       e.Description());
    }
    dao::ReleaseIdleConnections(copy);
    // Measured after compaction, so this is the size of the compacted copy.
    info.bytes = QFileInfo(copy).size();
    info.ok = true;
    return info;
}

QString SizeText(qint64 bytes) {
    // 1572864 bytes give "1.50M".
    return QString::number(double(bytes) / 1024 / 1024, 'f', 2) + u'M';
}

QString NetSizeText(qint64 bytes) {
    return QString::number(bytes) + QStringLiteral(" Byte");
}

QString BookNameOf(const QString& fileName) {
    return fileName.section(u'.', 0, 0);
}

QString CallerAddress() {
    const QString reply = HttpGetText(GetServerBaseUrl() + QStringLiteral("/littlep/ipseek.asp")).left(15);
    return LeadingNumber(reply) == 0 ? QStringLiteral("0.0.0.0") : reply;
}

qint64 CheckWithPage(const QString& command, const QString& netpath) {
    // With no check page given, the size is 0 and no request is made.
    if (command.trimmed().isEmpty()) return 0;
    const QString fileName = netpath.mid(netpath.lastIndexOf(u'/') + 1);
    return LeadingWhole(HttpGetText(command.trimmed() + PercentEncodeQueryValue(fileName)));
}

qint64 ProbeNetFile(const QString& url, QString* error) {
    clsDownLoad tg;
    QString failure;
    QObject::connect(&tg, &clsDownLoad::ErrMassage, [&failure](const QString& text) { failure = text; });
    tg.setURL(url.trimmed());
    // Only Execute runs, so just the headers are read and nothing is written; the CloseAll below
    // ends a header probe and is not a cancel.
    tg.Execute();
    qint64 result = 0;
    // A response whose status is not OK gives 0 with no error text, since bad statuses are
    // reported only by StartDownLoad.
    if (tg.StatusOk()) {
        const qint64 length = tg.ContentLength();
        result = length < 0 ? 1 : length;
    }
    tg.CloseAll();
    if (error) *error = failure;
    return result;
}

QList<QPair<QString, QString>> PublishQuery(const Publication& p) {
    // Only the installation number is encoded here, with the settings key; the id and size go
    // through NumberText, and bk_right is always "0".
    return {{QStringLiteral("soft_no"), EncodeText(p.softNo, SettingsKey())},
            {QStringLiteral("strgpswd"), p.strongRecord},
            {QStringLiteral("netpath"), p.netpath},
            {QStringLiteral("bk_name"), p.name},
            {QStringLiteral("bk_org"), p.author},
            {QStringLiteral("bk_e"), p.compiler},
            {QStringLiteral("bk_key"), p.description},
            {QStringLiteral("bk_odklj"), p.category},
            {QStringLiteral("bk_id"), NumberText(LeadingNumber(p.replacedId))},
            {QStringLiteral("bk_right"), QStringLiteral("0")},
            {QStringLiteral("bk_size"), NumberText(LeadingNumber(p.size))},
            {QStringLiteral("ip"), p.ip},
            {QStringLiteral("netcard"), p.netcard}};
}

bool Publish(const Publication& publication, QString* refusal) {
    // The installation's numbers are its own before anything goes under them.
    ClaimInstallationNumbers(publication.softNo);
    const QUrl url =
        BuildUrl(GetServerBaseUrl(), QStringLiteral("/flsh2/ebPublication3.asp"), PublishQuery(publication));
    // The installation's secret proves the installation number; a logged-on user's credential ties the
    // entry to the account as well.
    int status = 0;
    // status receives the HTTP status, used only to explain an empty refusal.
    const QString reply = HttpGetTextAsUser(url.toString(QUrl::FullyEncoded), InstallationHeaders(), &status);
    if (refusal) {
        *refusal = PageRefusal(reply);
        // The door's own refusal has no words of the server's: a request line longer than it takes.
        if (refusal->isEmpty() && status == 414)
            *refusal = Translated(QStringLiteral("发布的内容太长，服务器拒收。"));
    }
    // Success depends on the reply alone, whatever *refusal was set to.
    return PublishReplyOk(reply);
}

bool PublishReplyOk(const QString& reply) {
    // A reply whose leading number is zero counts as refused.
    return LeadingNumber(reply) != 0;
}

}  // namespace ebook_publishing
