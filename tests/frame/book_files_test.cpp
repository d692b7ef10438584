/*
 * Checks the three book files the fixture makes: that they are encrypted, hold the expected
 * tables, column defaults, pick lists and settings record, and that a missing, damaged, foreign or
 * swapped file is refused with a numbered description while its bytes stay as they were. Each test
 * starts from BookFixture with the data file opened under the book password, so db() works at
 * once. Tests that check the files as on a fresh start first call ResetAppState and
 * ReleaseAllIdleConnections, so no handle keeps a file open or hides what is on disk. ErrorOf and
 * DescriptionOf turn a thrown dao::DaoError into its number, or its number and text, for the
 * assertions.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "frame/app_state.h"
#include "frame/book_schema.h"
#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "frame/text_scramble.h"
#include "platform/bookdir.h"
#include "support/book_fixture.h"

namespace {

class BookFiles : public BookFixture {
protected:
    void SetUp() override {
        BookFixture::SetUp();
        // Opening here is what the tests that read db() rely on; tests that need the files closed
        // undo it themselves.
        OpenDataDb(DataDbPath(), BookDbPassword());
    }
    dao::Database& db() { return App().DataDb; }
};

// Returns 0 when f throws nothing, so success cannot be told from an error numbered 0; only
// dao::DaoError is caught, and any other exception reaches the test.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const dao::DaoError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

TEST_F(BookFiles, FolderAndFilesAreMadeEncrypted) {
    EXPECT_EQ(GetAppPath(), book_.path());
    for (const QString& path : {DataDbPath(), ImageDbPath(), DescriptDbPath()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        // An unencrypted SQLite file begins with this header, so its absence shows the first page
        // is scrambled.
        EXPECT_FALSE(f.read(16).startsWith("SQLite format 3")) << path.toStdString();
        // No file with the .part suffix may be left beside a made file.
        EXPECT_FALSE(QFileInfo::exists(path + ".part"));
        // An empty password must be refused as a wrong password, not opened and not reported as
        // damage.
        EXPECT_EQ(ErrorOf([&] { dao::Database::Open(path, ""); }), dao::kErrWrongPassword);
    }
    EXPECT_EQ(BookDbPassword(), StoreKey().left(11));
}

TEST_F(BookFiles, EveryTableIsInItsFile) {
    const QStringList data = db().TableNames();
    // These are the data file's tables only; imageylk and story live in the other two files and
    // are checked after opening those.
    for (const char* t : {"本姓成员", "外戚成员", "temp世祖", "temp", "tempflag", "pageindx", "tempinfo",
                          "rowcolctrl", "pswdylk", "skrslt", "temp_px"})
        EXPECT_TRUE(data.contains(QString::fromUtf8(t))) << t;
    OpenImageDb(ImageDbPath(), BookDbPassword());
    EXPECT_EQ(App().ImageDb.FieldNames("imageylk"),
              QStringList({"filial", "myimage", "imagepath", "image_id", "flag"}));
    OpenDescriptDb(DescriptDbPath(), BookDbPassword());
    EXPECT_EQ(App().DescriptDb.FieldNames("story"), QStringList({"filial", "Hisdescript", "flag"}));
    const QStringList px = db().FieldNames("temp_px");
    // The count and the three positions pin the column order of temp_px, not just the set of
    // names.
    ASSERT_EQ(px.size(), 41);
    EXPECT_EQ(px.first(), "boy1");
    EXPECT_EQ(px[20], "r_boy1");
    EXPECT_EQ(px.last(), "tmp_id");
}

TEST_F(BookFiles, MemberColumnDefaultsAndNameRules) {
    // Only filial and father are given, so every other column read below shows its declared
    // default; father is an empty string here, not NULL.
    db().Execute("INSERT INTO \"本姓成员\" (filial, father) VALUES (?, ?)",
                 {QStringLiteral("Wang大"), QString("")});
    auto rs = db().OpenRecordset("SELECT * FROM \"本姓成员\" WHERE filial=?", {QStringLiteral("wANG大")});
    ASSERT_TRUE(rs.hasRow());  // names compare without regard to case
    // -9999 is the same value the marking commands write back when a generation number is cleared.
    EXPECT_EQ(rs.Long("generation"), -9999);
    EXPECT_EQ(rs.Long("flag"), -9);
    EXPECT_EQ(rs.Long("boy_sort"), 0);
    EXPECT_EQ(rs.Long("mysql_id"), 0);
    EXPECT_EQ(rs.Long("myacc_id"), 0);
    EXPECT_EQ(rs.Long("filial_protect"), 0);
    EXPECT_TRUE(rs.Bool("Boy_Sex"));
    EXPECT_TRUE(rs.Bool("boy_active"));
    EXPECT_TRUE(rs.Bool("Mother_active"));
    // filial_id is filled in by the database, so only its being positive can be checked.
    EXPECT_GT(rs.Long("filial_id"), 0);
    rs.Close();
    // The name differs from the stored one only in case and the key compares without case, so this
    // insert fails as a duplicate.
    EXPECT_EQ(ErrorOf([&] {
                  db().Execute("INSERT INTO \"本姓成员\" (filial) VALUES (?)", {QStringLiteral("WANG大")});
              }),
              dao::kErrDuplicateKey);
}

TEST_F(BookFiles, ShippedPickListsAndSettingsRecord) {
    // ORDER BY rowid checks the order the entries were shipped in, not just that 汉族 is among them.
    EXPECT_EQ(db().Scalar("SELECT count(*) FROM tempinfo WHERE pageflag=1").toInt(), 56);
    EXPECT_EQ(db().Scalar("SELECT msgName FROM tempinfo WHERE pageflag=1 ORDER BY rowid LIMIT 1").toString(),
              QStringLiteral("汉族"));
    EXPECT_GT(db().Scalar("SELECT count(*) FROM tempinfo WHERE pageflag=2").toInt(), 5);
    EXPECT_GT(db().Scalar("SELECT count(*) FROM tempinfo WHERE pageflag=8").toInt(), 0);
    // Position titles are numbered from 1 (an approved member) up to the founder's title.
    QStringList titles;
    // The recordset is the loop variable: hasRow ends the loop once MoveNext passes the last row.
    for (auto rs =
             db().OpenRecordset("SELECT msg_id, msgName FROM tempinfo WHERE pageflag=5 ORDER BY msg_id");
         rs.hasRow(); rs.MoveNext())
        titles << QString::number(rs.Long("msg_id")) + rs.Text("msgName");
    EXPECT_EQ(titles, QStringList({"1会员", "2理事", "3常务理事", "4副会长", "5会长"}));
    const QString key = SettingsKey();
    // The flg text is stored encoded with SettingsKey(); decoding with that key must give the
    // shipped values for whnt 0 and 1.
    EXPECT_EQ(DecodeText(db().Scalar("SELECT flg FROM pswdylk WHERE whnt=0").toString(), key), "%%%30");
    EXPECT_EQ(DecodeText(db().Scalar("SELECT flg FROM pswdylk WHERE whnt=1").toString(), key), "%%");
}

// Gives an empty array for a file that cannot be opened.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test carries on after
// a failed open.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Like ErrorOf, but gives the number, a space and the description, so tests can match the number
// with startsWith and the text with contains; empty when nothing is thrown.
QString DescriptionOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const dao::DaoError& e) {
        return QString::number(e.Number()) + ' ' + e.Description();
    }
    return QString();
}

TEST_F(BookFiles, AMissingFileIsNamedAndNothingIsRemade) {
    // A member is written so the data file differs from a fresh one, and a remade file would show
    // in the byte comparison below.
    db().Execute("INSERT INTO \"本姓成员\" (filial) VALUES ('始祖')");
    ResetAppState();
    dao::ReleaseAllIdleConnections();
    const QByteArray members = Bytes(DataDbPath());
    ASSERT_TRUE(QFile::remove(ImageDbPath()));
    // With only the image file gone, EnsureBookFiles must throw rather than make it again; the
    // message names the file and its kind and says that no file was changed.
    const QString said = DescriptionOf([] { EnsureBookFiles(); });
    EXPECT_TRUE(said.startsWith("3024 ")) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("“zpimage.ctr”（图片）"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("程序没有改动任何文件"))) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ImageDbPath()));
    EXPECT_EQ(Bytes(DataDbPath()), members);
    // With none of the three there, it is a new book.
    ASSERT_TRUE(QFile::remove(DataDbPath()) && QFile::remove(DescriptDbPath()));
    EnsureBookFiles();
    for (const QString& path : {DataDbPath(), ImageDbPath(), DescriptDbPath()})
        EXPECT_TRUE(QFileInfo::exists(path) && !QFileInfo::exists(path + ".part")) << path.toStdString();
}

// Each kind of damage on each book file: the check refuses it naming the file, and no write reaches it.
TEST_F(BookFiles, DamagedOrForeignFilesAreRefusedAndLeftAsTheyAre) {
    db().Execute("INSERT INTO \"本姓成员\" (filial) VALUES ('始祖')");
    ResetAppState();
    dao::ReleaseAllIdleConnections();
    // A plain SQLite file with no password, kept in memory so it can be written over each book
    // file as the foreign case.
    const QByteArray plainSqlite = [&] {
        const QString path = book_.file("plain.db");
        dao::Database::Create(path, "").Execute("CREATE TABLE t (x)");
        dao::ReleaseAllIdleConnections();
        return Bytes(path);
    }();
    // Each damage works on the sound bytes of the file: on a file of 8192 bytes the torn case
    // keeps 6692, and the flips change one bit 700 bytes from the end or at offset 100.
    const struct {
        const char* kind;
        std::function<QByteArray(QByteArray)> damage;
    } kinds[] = {
        {"torn last page", [](QByteArray b) { return b.left(b.size() - 1500); }},
        {"flipped byte in the last page", [](QByteArray b) { b[b.size() - 700] = char(b[b.size() - 700] ^ 0x10); return b; }},
        {"flipped byte in the first page", [](QByteArray b) { b[100] = char(b[100] ^ 0x01); return b; }},
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"text", [](QByteArray) { return QByteArray("not a book\n").repeated(500); }},
        {"unencrypted database", [&](QByteArray) { return plainSqlite; }},
    };
    for (const QString& path : {DataDbPath(), ImageDbPath(), DescriptDbPath()}) {
        // sound is read once per file and written back after its loop, so every damage starts from
        // the same bytes.
        const QByteArray sound = Bytes(path);
        for (const auto& k : kinds) {
            SCOPED_TRACE(path.toStdString() + ": " + k.kind);
            Write(path, k.damage(sound));
            const QByteArray damaged = Bytes(path);
            // The check must refuse with 3049, name the path, ask for a copy to be kept, and must
            // not call the damage a wrong password.
            const QString said = DescriptionOf([] { CheckBookFiles(); });
            EXPECT_TRUE(said.startsWith("3049 ")) << said.toStdString();
            EXPECT_TRUE(said.contains(path)) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("程序没有改动它；请先为它保留一份副本。"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("不是有效的密码"))) << said.toStdString();
            // A direct open with the right password followed by a write must fail the same way,
            // and the bytes on disk must still equal the damaged ones, so no page was written
            // back.
            EXPECT_EQ(DescriptionOf([&] {
                          dao::Database::Open(path, BookDbPassword()).Execute("CREATE TABLE w (x)");
                      }).left(5),
                      "3049 ");
            EXPECT_EQ(Bytes(path), damaged);
            // Drops the pooled connection so the next Write and open see the file afresh.
            dao::ReleaseAllIdleConnections();
        }
        Write(path, sound);
    }
    // Passing here shows the sound bytes were given back to all three files.
    CheckBookFiles();
}

// Book files under each other's names: each is told by name with the name it should have, nothing is
// changed and nothing is kept open.
TEST_F(BookFiles, SwappedFilesAreToldByName) {
    ResetAppState();
    dao::ReleaseAllIdleConnections();
    // Each file is paired with the kind name the messages use for it.
    const QList<QPair<QString, QString>> files{
        {DataDbPath(), "成员资料"}, {ImageDbPath(), "图片"}, {DescriptDbPath(), "传记页面"}};
    const auto told = [](const QPair<QString, QString>& file, const QPair<QString, QString>& is) {
        return QStringLiteral("族谱文件 '%1' 不是%2文件：它是%3文件，应当叫做 '%4'。\n")
            .arg(file.first, file.second, is.second, QFileInfo(is.first).fileName());
    };
    // The three pairs cover every swap of two of the three files.
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        const QByteArray first = Bytes(files[a].first), second = Bytes(files[b].first);
        Write(files[a].first, second);
        Write(files[b].first, first);
        // The message names file a, then file b, each with the kind it holds and the name it
        // should have, then one closing sentence.
        EXPECT_EQ(DescriptionOf([] { CheckBookFiles(); }),
                  "3049 " + told(files[a], files[b]) + told(files[b], files[a]) +
                      "程序没有改动任何文件，也没有打开族谱；请把族谱文件改回各自的名字后再启动程序。");
        for (const auto& f : files) EXPECT_FALSE(QFileInfo::exists(f.first + ".lck"));
        // Comparing the concatenation checks both files at once: each must still hold the other's
        // bytes.
        EXPECT_EQ(Bytes(files[a].first) + Bytes(files[b].first), second + first);
        Write(files[a].first, first);
        Write(files[b].first, second);
    }
    CheckBookFiles();
}

TEST_F(BookFiles, OpenersKeepTheHandleOnFailure) {
    const auto before = db().connection();
    // A failed open keeps the previous connection rather than leaving db() closed.
    EXPECT_EQ(ErrorOf([&] { OpenDataDb(DataDbPath(), "wrong"); }), dao::kErrWrongPassword);
    EXPECT_EQ(db().connection(), before);
    EXPECT_EQ(ErrorOf([&] { OpenDataDb(book_.file("missing.ctr"), BookDbPassword()); }),
              dao::kErrFileNotFound);
    // Opening twice in a row leaves one working handle.
    OpenDataDb(DataDbPath(), BookDbPassword());
    // Opening again while already open must leave one working handle, which the count of five
    // titles proves.
    OpenDataDb(DataDbPath(), BookDbPassword());
    EXPECT_EQ(db().Scalar("SELECT count(*) FROM tempinfo WHERE pageflag=5").toInt(), 5);
}

TEST_F(BookFiles, TryOpenDbExclusiveReturnsTheEngineNumbers) {
    // The data file is already open through db(), so an exclusive open reports it in use and
    // leaves ExclusiveDb closed.
    EXPECT_EQ(TryOpenDbExclusive(DataDbPath(), BookDbPassword()), dao::kErrFileInUse);
    EXPECT_FALSE(App().ExclusiveDb.isOpen());
    EXPECT_EQ(TryOpenDbExclusive(ImageDbPath(), "wrong"), dao::kErrWrongPassword);
    EXPECT_EQ(TryOpenDbExclusive(book_.file("none.mdb"), ""), dao::kErrFileNotFound);
    EXPECT_EQ(TryOpenDbExclusive(ImageDbPath(), BookDbPassword()), 0);
    EXPECT_TRUE(App().ExclusiveDb.exclusive());
    // Once the image file is held exclusively, the ordinary opener is refused on it.
    EXPECT_EQ(ErrorOf([&] { OpenImageDb(ImageDbPath(), BookDbPassword()); }), dao::kErrOpenedExclusively);
}

// A member's picture paths come from the index alone, in a new book and in one made before the index.
TEST_F(BookFiles, PicturePathsAreReadWithoutThePictures) {
    // With older set, the index is dropped and the file reopened, so the opener must make the
    // index again for the plan to use it.
    for (const bool older : {false, true}) {
        OpenImageDb(ImageDbPath(), BookDbPassword());
        if (older) {
            App().ImageDb.Execute("DROP INDEX \"idx_image_filial_path\"");
            // Opened afresh, as by the next run of the program.
            App().ImageDb.Close();
            dao::ReleaseAllIdleConnections();
            OpenImageDb(ImageDbPath(), BookDbPassword());
        }
        QStringList plan;
        // EXPLAIN QUERY PLAN returns the plan as rows whose detail column names the index; a
        // covering index answers the query without reading the picture rows.
        for (dao::Recordset rs = App().ImageDb.OpenRecordset(
                 "EXPLAIN QUERY PLAN SELECT \"image_id\", \"imagepath\" FROM \"imageylk\" WHERE \"filial\"=? "
                 "ORDER BY rowid",
                 {QString("王")});
             rs.hasRow(); rs.MoveNext())
            plan << rs.Text("detail");
        EXPECT_TRUE(plan.join('\n').contains("COVERING INDEX idx_image_filial_path")) << plan.join('\n').toStdString();
    }
}
