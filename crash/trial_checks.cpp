/*
 * Starts the trial book, then gathers Findings about it: StartAndCheck prepares the book under the
 * single-copy lock and runs SQLite's quick check on its three databases. It then counts members
 * whose father is no member, and hashes the book's contents, its generation marking and its output
 * files into short SHA-1 digests. After leaving the book it lists work files left behind, and
 * compares the page starts already recorded with those from a fresh copy of the book. LeaveBook
 * closes the data database and releases cached connections between steps, so files can be copied,
 * hashed or removed.
 */
#include "trial_checks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include "app/startup.h"
#include "frame/app_state.h"
#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "platform/bookdir.h"
#include "platform/dao/dao_database.h"
#include "print/print_zp.h"
#include "store/data_ops.h"
#include "store/memory_tree_nodes.h"
#include "store/page_start_store.h"
#include "trial_book.h"

namespace trial_checks {

namespace {

// A null value reads "<null>" and a blob its SHA-1 in hex, so pictures compare by their bytes
// without dumping them; anything else is its text.
QString Cell(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(
            QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex());
    return v.toString();
}

// Each cell is followed by '|' and each row ends with a newline: the row ("a", null) gives
// "a|<null>|\n". No rows give an empty string.
QString Rows(dao::Database& db, const QString& sql) {
    QString text;
    for (dao::Recordset rs = db.OpenRecordset(sql); rs.hasRow(); rs.MoveNext()) {
        for (int i = 0; i < rs.fieldCount(); ++i) text += Cell(rs.value(i)) + QLatin1Char('|');
        text += QLatin1Char('\n');
    }
    return text;
}

QString Digest(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Every member column except flag and generation, matched case-insensitively, quoted and joined by
// commas. Those two are hashed on their own as the marking in StartAndCheck.
QString MemberColumns(dao::Database& db, const QString& schema) {
    QStringList columns;
    for (const QString& c : db.FieldNames(QStringLiteral("本姓成员"), schema))
        if (c.compare(QLatin1String("flag"), Qt::CaseInsensitive) != 0 &&
            c.compare(QLatin1String("generation"), Qt::CaseInsensitive) != 0)
            columns << dao::QuoteIdent(c);
    return columns.join(QLatin1Char(','));
}

// Members, keywords, pictures and pages of a book or a package, in a stable order.
// Without the row ids: a help branch put back after a killed update is the old one under new ids.
QString Contents(dao::Database& db, dao::Database& images, dao::Database& pages) {
    QString members = MemberColumns(db, QStringLiteral("main"));
    // Takes the row id column and its following comma out of the select list.
    members.remove(QRegularExpression(QStringLiteral("\"filial_id\",?")));
    return Rows(db,
                QStringLiteral("SELECT %1 FROM \"本姓成员\" ORDER BY \"filial\", \"father\"").arg(members)) +
           Rows(db, QStringLiteral("SELECT \"filial\", \"page_key\" FROM \"pageindx\" ORDER BY 1, 2")) +
           Rows(images,
                QStringLiteral(
                    "SELECT \"filial\", \"imagepath\", \"myimage\" FROM \"imageylk\" ORDER BY 1, 2, 3")) +
           Rows(pages, QStringLiteral("SELECT \"filial\", \"Hisdescript\" FROM \"story\" ORDER BY 1, 2"));
}

// Files the program writes while it works and removes when it is done.
bool IsWorkFile(const QString& name, const QString& path, const QString& root) {
    static const QRegularExpression pattern(
        QStringLiteral("(\\.part|\\.rewrite~|-journal|-wal|-shm|\\.lck|-mj[0-9A-Fa-f]+)$|^(gmap\\.mdb|gmap\\."
                       "tmp|\\.ebook-.*|"
                       "qentara-import-.*|help_backup\\.mdb.*|qentara\\.work|qentara\\.recut)$"));
    // Anything under the trial's temporary folder counts, whatever its name.
    if (path.startsWith(trial_book::TempDir(root) + QLatin1Char('/'))) return true;
    // Otherwise only the name decides: suffixes of partial writes, rewrites and SQLite journals,
    // or one of the fixed work names.
    return pattern.match(name).hasMatch();
}

void FindWorkFiles(const QString& root, QStringList& faults) {
    // Hidden entries are included so names such as .ebook-* are found. Faults give the path
    // relative to root.
    for (QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (IsWorkFile(it.fileName(), path, root))
            faults << QStringLiteral("work file left: ") + path.mid(root.size());
    }
}

// The starts of each page as the window shows the pages one after another from the first, each page's
// walk checking the starts recorded for the next.
QList<QList<PageStart>> ShownPages(int pages) {
    Cls数据操作 ops;
    MemoryTreeNodes tree;
    // The trial's node count is set before the walk, so pages are cut as the trial cuts them.
    App().NodesPerPage = trial_book::kNodesPerPage;
    ops.Test世祖();
    QList<QList<PageStart>> shown;
    for (int page = 1; page <= pages; ++page) {
        const QList<PageStart> starts = PageStartStore().StartsOf(page);
        // The walk stops at the first page with no recorded starts, so fewer than `pages` lists
        // can come back.
        if (starts.isEmpty()) break;
        shown << starts;
        // The current page is set before it is shown and expanded.
        App().CurrentPage = page;
        ops.显示世祖(tree, trial_book::kNodesPerPage);
        ops.Tree分结点数展开(tree, trial_book::kNodesPerPage);
    }
    return shown;
}

// The data database held in the app state is closed before the reset, so the book's files are free
// to copy or delete.
void LeaveBook() {
    App().DataDb.Close();
    ResetAppState();
    dao::ReleaseAllIdleConnections();
}

void CheckPageStarts(const QString& root, QStringList& faults) {
    // At least 1, so a book with no recorded page still has its first page walked.
    int recorded = 1;
    {
        Cls数据操作 ops;
        recorded = qMax(PageStartStore().HighestPage(), 1);
    }
    const QList<QList<PageStart>> shown = ShownPages(recorded);
    LeaveBook();
    // The same book with nothing recorded, walked afresh.
    const QString fresh = root + QStringLiteral("/fresh");
    QDir().mkpath(fresh);
    // Only the three book files are copied; the copy starts with nothing recorded.
    for (const QString& file :
         {QStringLiteral("zpdata.ctr"), QStringLiteral("zpimage.ctr"), QStringLiteral("descript.ctr")})
        QFile::copy(trial_book::BookDir(root) + QLatin1Char('/') + file, fresh + QLatin1Char('/') + file);
    qputenv("QENTARA_HOME", fresh.toUtf8());
    {
        Cls数据操作 ops;
        // The recorded starts are cleared, then Find世祖 runs before the copy's pages are walked.
        PageStartStore().Clear();
        ops.Find世祖(0, QString());
    }
    // The fresh copy is walked for as many pages as the first walk found.
    const QList<QList<PageStart>> walked = ShownPages(int(shown.size()));
    LeaveBook();
    QDir(fresh).removeRecursively();
    // The current book goes back to the trial book.
    qputenv("QENTARA_HOME", trial_book::BookDir(root).toUtf8());
    // By name: the generation a start carries is a label, renumbered without cutting the pages again.
    const auto names = [](const QList<PageStart>& page) {
        QStringList out;
        for (const PageStart& start : page) out << start.name;
        return out;
    };
    // Runs to the longer list; value(p) past the end is empty, so a page missing on one side shows
    // with 0 members. Only the first differing page is reported.
    for (qsizetype p = 0; p < qMax(shown.size(), walked.size()); ++p)
        if (names(shown.value(p)) != names(walked.value(p))) {
            faults << QStringLiteral("page %1 starts with %2 members, a fresh walk with %3")
                          .arg(p + 1)
                          .arg(shown.value(p).size())
                          .arg(walked.value(p).size());
            break;
        }
}

QString FileDigest(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gets the word "unreadable" in place of a hash.
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
}

// A compiled e-book's bytes differ from build to build (the compiler writes the time into it), but its
// header holds its whole length (the first header section, after its mark): one cut short is told.
bool IsWholeEbook(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(0x48);
    // Shorter than 0x48 bytes, or without the "ITSF" mark, counts as not whole.
    if (head.size() < 0x48 || !head.startsWith("ITSF")) return false;
    // Reads the 8-byte little-endian offset at 0x38. The length is then read 8 bytes past that
    // offset: an offset of 0x60 gives a length at 0x68, which must equal the file size.
    const qint64 section = qFromLittleEndian<qint64>(head.constData() + 0x38);
    if (section < 0 || !f.seek(section + 8)) return false;
    const QByteArray length = f.read(8);
    return length.size() == 8 && qFromLittleEndian<qint64>(length.constData()) == f.size();
}

// A package by what it holds (its bytes differ with every salt), an e-book by being whole, any other file
// by its bytes.
QString Outputs(const QString& root) {
    QString text;
    // Sorted by name, so the digest does not depend on listing order; work files are skipped.
    for (const QFileInfo& file : QDir(trial_book::OutputDir(root)).entryInfoList(QDir::Files, QDir::Name)) {
        if (IsWorkFile(file.fileName(), file.filePath(), root)) continue;
        text += file.fileName() + QLatin1Char(':');
        try {
            // Each output is tried as a package with password "pw". A file that is not one adds
            // the error text instead, so a change in how it fails also changes the digest.
            dao::Database package = dao::Database::Open(file.filePath(), QStringLiteral("pw"));
            text += Contents(package, package, package);
        } catch (const dao::DaoError& e) {
            text += e.Description();
        }
        // Its connections are released so the output file is not held open.
        dao::ReleaseIdleConnections(file.filePath());
    }
    const QString book = trial_book::BookDir(root);
    // The book file adds its byte digest only when it exists.
    if (QFile::exists(clsPrintZp::BookFile()))
        text += QStringLiteral("book:") + FileDigest(clsPrintZp::BookFile());
    for (const QFileInfo& chm :
         QDir(book + QStringLiteral("/chm")).entryInfoList({QStringLiteral("*.chm")}, QDir::Files))
        text += chm.fileName() + QLatin1Char(':') +
                (IsWholeEbook(chm.filePath()) ? QStringLiteral("whole") : QString::number(chm.size()));
    return Digest(text);
}

}  // namespace

Findings StartAndCheck(const QString& root) {
    trial_book::UseTrial(root);
    Findings found;
    try {
        {
            // The lock lives only while the book is prepared. PrepareBook is told whether it was
            // acquired.
            SingleCopyLock lock(GetAppPath());
            MainProc::PrepareBook(lock.acquired());
        }
        for (const QString& path : {DataDbPath(), ImageDbPath(), DescriptDbPath()}) {
            dao::Database db = dao::Database::Open(path, BookDbPassword());
            // Any answer other than "ok" is kept as a fault, with the database's path.
            const QString verdict = db.Scalar(QStringLiteral("PRAGMA quick_check")).toString();
            if (verdict != QLatin1String("ok")) found.faults << path + QStringLiteral(": ") + verdict;
        }
        Cls数据操作 ops;
        dao::Database& db = App().DataDb;
        dao::Database images = dao::Database::Open(ImageDbPath(), BookDbPassword());
        dao::Database pages = dao::Database::Open(DescriptDbPath(), BookDbPassword());
        // A member counts when its father is set, is not 'No_Display', and no member has that
        // filial.
        const qint64 orphans =
            db.Scalar(
                  QStringLiteral("SELECT count(*) FROM \"本姓成员\" m WHERE ifnull(m.\"father\", '')<>'' AND "
                                 "m.\"father\"<>'No_Display' AND NOT EXISTS (SELECT 1 FROM \"本姓成员\" f "
                                 "WHERE f.\"filial\"=m.\"father\")"))
                .toLongLong();
        if (orphans > 0) found.faults << QStringLiteral("%1 members whose father is no member").arg(orphans);
        const QString contents = Contents(db, images, pages);
        found.data = Digest(contents);
        // The generation and flag of every member, ordered by row id, are hashed apart from the
        // contents.
        found.marking =
            Digest(Rows(db, QStringLiteral("SELECT \"filial\", \"generation\", \"flag\" FROM \"本姓成员\" "
                                           "ORDER BY \"filial_id\"")));
        // The full contents text is written to contents.txt under root.
        QFile dump(root + QStringLiteral("/contents.txt"));
        if (dump.open(QIODevice::WriteOnly)) dump.write(contents.toUtf8());
        // Closed before the outputs are read and the book is left.
        images.Close();
        pages.Close();
        found.outputs = Outputs(root);
        LeaveBook();
        // Searched only after the book is left, since an open SQLite database can keep journal
        // files that would count.
        FindWorkFiles(root, found.faults);
        CheckPageStarts(root, found.faults);
    } catch (const dao::DaoError& e) {
        // Errors become faults instead of leaving the function; LeaveBook below runs either way.
        found.faults << QStringLiteral("error %1: %2").arg(e.Number()).arg(e.Description());
    } catch (const std::exception& e) {
        found.faults << QString::fromLocal8Bit(e.what());
    }
    LeaveBook();
    return found;
}

}  // namespace trial_checks
