/*
 * Exercises export of a marked branch into a password-protected package through the fixture's
 * Export, which calls 族谱备份 and returns how many members went out. Each test first calls MakeBook,
 * which marks the line under 王甲 as branch kBranch; without that mark nothing is exported. The
 * checks cover which tables and rows the package holds, and how names, pages and pictures are
 * encoded by ServerKey and SettingsKey, with an optional strong-password digest. They also cover
 * refusing to write over the book's own databases or an open file, clearing ".part" leftovers, and
 * failing without harming an earlier package.
 */
#include <QDir>
#include <QFileInfo>

#include "frame/text_scramble.h"
#include "package_fixture.h"
#include "platform/dao/work_file_list.h"

namespace {

using PackageExport = PackageTest;

}  // namespace

TEST_F(PackageExport, WritesTheBranchWithConcealedNamesOnly) {
    MakeBook();
    const QString path = book_.file("备份's [1].mdb");
    // Five members go out: 王甲, 王乙, 王丙, 王丁 and 王"戊. 王祖 sits above the root and 李外 is unrelated, so
    // neither is in the branch. The target name holds an apostrophe, brackets and CJK characters.
    EXPECT_EQ(Export(path), 5);
    // The package opens only with the password given to Export, so an empty password throws.
    EXPECT_THROW(dao::Database::Open(path, ""), dao::DaoError);
    dao::Database package = dao::Database::Open(path, "pw123");
    EXPECT_EQ(package.TableNames(), QStringList({"本姓成员", "pageindx", "imageylk", "story", "tmp2",
                                                 "tmp2img", "tmp2stry", "tmp2indx"}));
    for (const QString& staging : QStringList{"tmp2", "tmp2img", "tmp2stry", "tmp2indx"})
        EXPECT_EQ(Count(package, "SELECT count(*) FROM " + staging), 0) << staging.toStdString();
    // The four tmp2 tables go out empty but with the member table's layout.
    EXPECT_EQ(package.FieldNames("tmp2"), package.FieldNames("本姓成员"));

    const QString first = ServerKey();
    const QString second = SettingsKey();
    // Builds the expected row for a member: the name encoded with the second key, the father
    // encoded with the first key (or empty), and the boy_sort that MakeBook gave it.
    const auto member = [&](const QString& name, const QString& father) {
        return EncodeText(name, second) + "|" + (father.isEmpty() ? QString("") : EncodeText(father, first)) +
               "|" +
               QString::number(name == "王甲"   ? 2
                               : name == "王乙" ? 3
                               : name == "王丙" ? 4
                               : name == "王丁" ? 5
                                                : 6);
    };
    // The root's father is cleared; the other particulars travel as they are.
    EXPECT_EQ(Rows(package, "SELECT filial, father, boy_sort FROM \"本姓成员\" ORDER BY filial_id"),
              QStringList({member("王甲", ""), member("王乙", "王甲"), member("王丙", "王甲"),
                           member("王丁", "王乙"), member("王\"戊", "王丙")}));
    // boy_sort 3 is 王乙. Add made its mother "李氏3" and its mysql_id 1000+3 = 1003, and these go out
    // unencoded.
    EXPECT_EQ(Rows(package, "SELECT mother, c_jc_w_z_h, mysql_id FROM \"本姓成员\" WHERE boy_sort=3"),
              QStringList({"李氏3|称%3%讳%字%号%谥|1003"}));
    // 王祖's keyword "不在支内" is left behind because 王祖 is outside the branch. Keyword names stay
    // plain text.
    EXPECT_EQ(Rows(package, "SELECT filial, page_key FROM pageindx ORDER BY rowid"),
              QStringList({"王甲|始迁祖", "王丁|进士", "王\"戊|引号"}));
    dao::Database images = Images();
    // With no digest, pictures go out unchanged. Rows renders each blob as its size and SHA-1, so
    // equal rows mean equal bytes.
    EXPECT_EQ(Rows(package, "SELECT filial, imagepath, myimage FROM imageylk ORDER BY image_id"),
              Rows(images, "SELECT filial, imagepath, myimage FROM imageylk ORDER BY image_id"));
    EXPECT_EQ(Rows(package, "SELECT filial, Hisdescript FROM story ORDER BY rowid"),
              QStringList({"王甲|<p>王甲传：\"迁居\" 'x' % [1]</p>", "王丁|<p>丁</p>"}));
}

TEST_F(PackageExport, StrongPasswordConcealsPagesAndPicturesAndLeavesTheDigestRecord) {
    MakeBook();
    // MD5 as 32 hex digits; Export stores it in App().StrgPswdDigest before the call.
    const QString digest = Digest("secret99");
    ASSERT_EQ(digest.size(), 32);
    const QString path = book_.file("strong.mdb");
    EXPECT_EQ(Export(path, digest), 5);
    dao::Database package = dao::Database::Open(path, "pw123");
    // One record: an empty first column and the digest encoded with ServerKey.
    EXPECT_EQ(Rows(package, "SELECT * FROM myStrgPswd"),
              QStringList({"<null>|" + EncodeText(digest, ServerKey())}));

    // With a digest, each key is DeriveKey(digest) prepended to the plain key; the next check
    // confirms this changes the encoded name.
    const QString first = DeriveKey(digest) + ServerKey();
    const QString second = DeriveKey(digest) + SettingsKey();
    EXPECT_EQ(Rows(package, "SELECT filial, father FROM \"本姓成员\" WHERE boy_sort=5"),
              QStringList({EncodeText("王丁", second) + "|" + EncodeText("王乙", first)}));
    EXPECT_NE(EncodeText("王丁", second), EncodeText("王丁", SettingsKey()));
    EXPECT_EQ(Rows(package, "SELECT filial, Hisdescript FROM story ORDER BY rowid"),
              QStringList(
                  {EncodeText("王甲", second) + "|" + EncodeText("<p>王甲传：\"迁居\" 'x' % [1]</p>", first),
                   EncodeText("王丁", second) + "|" + EncodeText("<p>丁</p>", first)}));
    // Keyword names stay plain even under a strong password.
    EXPECT_EQ(Rows(package, "SELECT filial FROM pageindx ORDER BY rowid"),
              QStringList({"王甲", "王丁", "王\"戊"}));

    QList<QByteArray> stored;
    for (dao::Recordset rs = package.OpenRecordset("SELECT myimage, filial FROM imageylk ORDER BY image_id");
         rs.hasRow(); rs.MoveNext()) {
        stored << rs.Bytes("myimage");
        EXPECT_TRUE(rs.Text("filial") == EncodeText("王乙", second) ||
                    rs.Text("filial") == EncodeText("王丁", second) ||
                    rs.Text("filial") == EncodeText("王\"戊", second));
    }
    // Four pictures come back in image_id order: 0, 1,000, 5,000 and 6 ("GIF89a") bytes; the empty
    // one stays empty.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_TRUE(stored[0].isEmpty());
    const QByteArray small = Picture(1000, 2);
    const QByteArray large = Picture(5000, 3);
    ASSERT_EQ(stored[1].size(), 1000);
    ASSERT_EQ(stored[2].size(), 5000);
    // Each byte is XORed with the low byte of the first key's character at i modulo the key
    // length, so the key repeats along the picture.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(uchar(stored[1][i]), uchar(small[i]) ^ uchar(first[i % first.size()].unicode())) << i;
    // Only the first 1,204 bytes are concealed. For the 5,000-byte picture, byte 1,204 onward
    // equals the original, which the next line checks.
    for (int i = 0; i < 1204; ++i)
        ASSERT_EQ(uchar(stored[2][i]), uchar(large[i]) ^ uchar(first[i % first.size()].unicode())) << i;
    EXPECT_EQ(stored[2].mid(1204), large.mid(1204));
}

TEST_F(PackageExport, NeverWritesOverTheBookOrAFileInUse) {
    MakeBook();
    // The book's data, picture and page databases and gmap.mdb are all refused as targets.
    for (const QString& target : {DataDbPath(), ImageDbPath(), DescriptDbPath(), book_.file("gmap.mdb")}) {
        const QByteArray before = FileBytes(target);
        try {
            Export(target);
            ADD_FAILURE() << "exported onto " << target.toStdString();
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.Number(), dao::kErrFileInUse);
            EXPECT_EQ(e.Description(), QString("不能使用 '%1'；文件已在使用中。").arg(target));
        }
        // A refusal leaves the target byte-for-byte unchanged and creates no ".part" file beside
        // it.
        EXPECT_EQ(FileBytes(target), before);
        EXPECT_FALSE(QFileInfo::exists(target + ".part"));
    }
    EXPECT_EQ(Members(), 7);

    // A database this test holds open is also refused, and its table survives.
    const QString other = book_.file("open.mdb");
    dao::Database held = dao::Database::Create(other, "");
    held.Execute("CREATE TABLE keep (x INTEGER)");
    EXPECT_THROW(Export(other), dao::DaoError);
    EXPECT_TRUE(held.TableExists("keep"));
}

TEST_F(PackageExport, AFailedExportLeavesNoPartAndKeepsTheEarlierPackage) {
    MakeBook();
    const QString folder = book_.file("folder.mdb");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder named like a package cannot be written; it stays a folder and no ".part" remains.
    EXPECT_THROW(Export(folder), dao::DaoError);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + ".part"));

    const QString path = book_.file("pkg.mdb");
    // What an export killed half-way left is cleared by the next one, beside another target too.
    const QString other = book_.file("其他/旧.mdb");
    ASSERT_TRUE(QDir().mkpath(book_.file("其他")));
    // Noting the other target's ".part" as a work file lets an export to a different path clear
    // that target's leftovers too.
    dao::WorkFileList::Note(other + ".part");
    for (const QString& killed : {path, other})
        for (const char* left : {".part", ".part.lck", ".part-journal", ".part-mj12AB34CD"}) {
            QFile f(killed + left);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("left");
        }
    EXPECT_EQ(Export(path), 5);
    for (const QString& killed : {path, other})
        for (const char* left : {".part", ".part.lck", ".part-journal", ".part-mj12AB34CD"})
            EXPECT_FALSE(QFileInfo::exists(killed + left)) << left;
    const QByteArray earlier = FileBytes(path);
    // Without the page table the export fails with kErrTableNotFound. The earlier package stays
    // byte-identical, and no ".part" or ".part.lck" is left.
    Pages().Execute("DROP TABLE story");
    try {
        Export(path);
        ADD_FAILURE() << "export without a page table";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.Number(), dao::kErrTableNotFound);
    }
    EXPECT_EQ(FileBytes(path), earlier);
    EXPECT_FALSE(QFileInfo::exists(path + ".part"));
    EXPECT_FALSE(QFileInfo::exists(path + ".part.lck"));
}

TEST_F(PackageExport, ExportingAgainGivesAFreshFile) {
    MakeBook();
    const QString path = book_.file("pkg.mdb");
    EXPECT_EQ(Export(path, QString(), QString()), 5);
    // 王庚 joins under 王丁, and marking 王甲 again brings it into the branch. The count of 6, not 11,
    // shows the second export replaced the earlier file rather than adding to it.
    Add("王庚", "王丁", 8);
    App().RootAncestorName.clear();
    Mark("王甲");
    EXPECT_EQ(Export(path, QString(), QString()), 6);
    dao::Database package = dao::Database::Open(path, "");
    EXPECT_EQ(Count(package, "SELECT count(*) FROM \"本姓成员\""), 6);
    // With an empty digest no myStrgPswd table is written, and the empty password opens the
    // package.
    EXPECT_FALSE(package.TableExists("myStrgPswd"));
}

TEST_F(PackageExport, AnEmptyBranchGivesEmptyTables) {
    MakeBook();
    const QString path = book_.file("empty.mdb");
    App().StrgPswdDigest.clear();
    // The call bypasses Export to use branch 99, which no member carries, so zero members go out
    // and every table is empty.
    EXPECT_EQ(ops_->族谱备份(path, "王甲", 99, "pw"), 0);
    dao::Database package = dao::Database::Open(path, "pw");
    for (const QString& table : package.TableNames())
        EXPECT_EQ(Count(package, "SELECT count(*) FROM " + dao::QuoteIdent(table)), 0) << table.toStdString();
}

// A branch longer than one run of the copy goes over whole and in order, and the package holds no free
// pages, so the backup has nothing to compact.
TEST_F(PackageExport, ALongBranchIsWrittenWholeWithoutFreePages) {
    MakeBook();
    AddGrandchildren();
    const QString path = book_.file("long.mdb");
    // The 20,100 grandchildren under 王丁 and 王"戊 join the five members already in the branch.
    EXPECT_EQ(Export(path), 5 + kLongLine);
    dao::Database package = dao::Database::Open(path, "pw123");
    EXPECT_EQ(Count(package, "PRAGMA freelist_count"), 0);
    // The last grandchild is i = 20,099; since i is odd, its father is 王丁, encoded with ServerKey.
    EXPECT_EQ(Rows(package, "SELECT filial, father FROM \"本姓成员\" ORDER BY filial_id DESC LIMIT 1"),
              QStringList({EncodeText(QString("王孙%1").arg(kLongLine - 1), SettingsKey()) + "|" +
                           EncodeText("王丁", ServerKey())}));
    // Distinct filial_id values equal the row count, so no member was written twice across runs.
    EXPECT_EQ(Count(package, "SELECT count(DISTINCT filial_id) FROM \"本姓成员\""), 5 + kLongLine);
}
