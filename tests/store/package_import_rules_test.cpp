// What a package brings is held to the book's rules: its names lose what no name of the book holds, its
// members go to a tree the book can reach; a file that is no package, or a book file damaged meanwhile, is
// told as such.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

#include "frame/text_scramble.h"
#include "package_fixture.h"
#include "platform/bookdir.h"
#include "store/package_format.h"
#include "support/outside_names.h"

namespace {

class PackageImportRules : public PackageTest {
protected:
    struct Row {
        QString name;
        QVariant father;  // a package name, "" or Null
    };
    // A package without a password holding these members.
    QString Build(const QList<Row>& rows) {
        const QString path = book_.file("rules.mdb");
        QFile::remove(path);
        const package_format::Keys keys = package_format::MakeKeys(QString());
        {
            dao::Database package = dao::Database::Create(path, QString());
            for (const QString& sql : package_format::CreateStatements()) package.Execute(sql);
            for (const Row& r : rows)
                package.Execute("INSERT INTO \"本姓成员\" (filial, father) VALUES (?, ?)",
                                {EncodeText(r.name, keys.second),
                                 r.father.isValid() ? QVariant(EncodeText(r.father.toString(), keys.first))
                                                    : QVariant()});
        }
        dao::ReleaseAllIdleConnections();
        return path;
    }
    QStringList MembersAfter(qint64 id) {
        return Rows(db(), QString("SELECT filial || '<' || ifnull(father, 'NULL') FROM \"本姓成员\" "
                                  "WHERE filial_id > %1 ORDER BY filial_id")
                              .arg(id));
    }
    static bool HasLatinWords(QString text) { return text.contains(QRegularExpression("[A-Za-z]{3,}")); }
};

}  // namespace

// A name loses what a typed name loses, restored first and trimmed after; fathers are read by the same
// rule, a copy number goes as a typed one's does, the user is told who changed, and a member left without
// a name refuses the package, named by its place and father.
TEST_F(PackageImportRules, HostileNamesLoseWhatATypedNameLoses) {
    QList<OutsideName> names{
        // each the father of the next
        {"王始祖", "王始祖"},
        {QString("王\n\t\x01\x7f") + QChar(0x85) + QChar(0) + "子", "王子"},
        {QStringLiteral("\u202E王\u200E\u200F\u202A\u2066乙\u2069\u061C"), "王乙"},
        {QStringLiteral("王\u200B丙\uFEFF\u2028\u2029") + QString::fromUcs4(U"\U000E0041"), "王丙"},
        {" 王丁 ", "王丁"},
        {"王'戊%{3}\\/;", "王戊3/;"},
        {"王丙", "王丙[1]"},
        {"王丙[5]", "王丙[2]"},
        {"王巳[7]", "王巳"},
    };
    names += OutsideNames();
    QList<Row> rows;
    QStringList expected;
    for (const auto& n : names) {
        rows << Row{n.sent, rows.isEmpty() ? QString() : rows.last().name};
        expected << n.kept + '<' + (expected.isEmpty() ? QString() : expected.last().section('<', 0, 0));
    }
    ASSERT_EQ(Import(Build(rows), QString(), QString(), ""), 0);
    EXPECT_EQ(MembersAfter(0), expected);
    EXPECT_EQ(ops_->CleanedNamesNotice(),
              "下列成员的名字在族谱包中带有名字不能有的字符（控制字符、换行、方向标记、看不见的格式字符，"
              "或 ' % { } \\ 之一）或首尾的空格，这些字符已经去掉，现在的名字是：\n王子\n王乙\n王丙\n王丁\n"
              "王戊3/;\n王李四\n王2乙\n王甲\n王戊丁\n长房/二支;王 丁\n王丑");
    const QString refused = "，这个包已损坏。没有导入任何成员。";
    const struct {
        QList<Row> rows;
        QString said;
    } nameless[] = {
        {{{"甲", ""}, {"[3]", "甲"}, {"乙", "[3]"}}, "族谱包中的第 2 个成员（父亲“甲”）没有名字" + refused},
        {{{QStringLiteral("\u202E [12] "), ""}}, "族谱包中的第 1 个成员（没有父亲）没有名字" + refused},
        {{{"甲", ""}, {"\r\n", " 甲 "}, {QStringLiteral("\u2028"), "甲"}},
         "族谱包中有 2 个成员没有名字，第一个是第 2 个成员（父亲“甲”）" + refused},
    };
    for (const auto& n : nameless) {
        QString error;
        EXPECT_EQ(Import(Build(n.rows), QString(), QString(), "", &error), dao::kErrDamaged);
        EXPECT_EQ(error, n.said);
    }
    EXPECT_EQ(MembersAfter(0), expected);
}

// Every member comes in where the tree reaches it: under its father in the package, under the member of
// the book its father names, or as a root.
TEST_F(PackageImportRules, AMemberWhoseFatherIsNowhereComesInAsARoot) {
    Add("书中人", "", 1);
    Add("Abc", "书中人", 2);
    const QString path = Build({{"甲", ""},
                                {"乙", "甲"},
                                {"丙", "不在书中"},
                                {"丁", "丙"},
                                {"戊", "书中人"},
                                {"己", "ABC"},
                                {"庚", "No_Display"},
                                {"辛", "   "},
                                {"壬", QVariant()}});
    ASSERT_EQ(Import(path, QString(), QString(), ""), 0);
    EXPECT_EQ(MembersAfter(2),
              QStringList({"甲<", "乙<甲", "丙<", "戊<书中人", "己<ABC", "庚<", "辛<", "壬<NULL", "丁<丙"}));
    // Under a member of the book: the package's root goes there, the member whose father is nowhere
    // stays a root.
    ASSERT_EQ(Import(path, "Abc", QString(), ""), 0);
    EXPECT_EQ(Father("甲[1]"), "Abc");
    EXPECT_EQ(Father("丙[1]"), "");
}

TEST_F(PackageImportRules, APlainDatabaseIsNoPackageOfThisProgram) {
    MakeBook();
    const QStringList before = Snapshot();
    const QString plain = book_.file("plain.db");
    {
        dao::Database other = dao::Database::Create(plain, QString());
        other.Execute("CREATE TABLE t (x)");
        other.Execute("CREATE TABLE \"本姓成员\" (filial TEXT)");
    }
    dao::ReleaseAllIdleConnections();
    for (const QString& password : {QString(), QString("pw123")}) {
        QString error;
        EXPECT_EQ(Import(plain, QString(), QString(), password, &error), dao::kErrTableNotFound);
        EXPECT_EQ(error, QString("文件 '%1' 不是本程序的族谱包，没有导入。").arg(plain));
        EXPECT_EQ(Snapshot(), before);
    }
    // A package without a password is one: a password typed for it is what is wrong.
    const QString path = Build({{"甲", ""}});
    QString error;
    EXPECT_EQ(Import(path, QString(), QString(), "pw123", &error), dao::kErrWrongPassword);
    EXPECT_EQ(Import(path, QString(), QString(), ""), 0);
}

// The picture file damaged while the book is open: the import meets the damage in a statement over
// several files, and names the one that is damaged, in the program's words only.
TEST_F(PackageImportRules, APictureFileDamagedMeanwhileIsNamed) {
    MakeBook();
    const QString path = book_.file("pkg.mdb");
    ASSERT_EQ(Export(path), 5);
    const QString images = QFileInfo(ImageDbPath()).canonicalFilePath();
    const QByteArray sound = FileBytes(images);
    const struct {
        const char* kind;
        std::function<QByteArray(QByteArray)> damage;
    } kinds[] = {
        {"torn last page", [](QByteArray b) { return b.left(b.size() - 1500); }},
        {"cut to its half", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"pages after the first zeroed",
         [](QByteArray b) { return b.left(4096) + QByteArray(b.size() - 4096, '\0'); }},
        {"flipped byte in the first page",
         [](QByteArray b) {
             b[100] = char(b[100] ^ 0x01);
             return b;
         }},
        {"pages of text", [](QByteArray b) { return b.left(4096) + QByteArray("damaged ").repeated(4096); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // The book's picture file is in use, as after showing a page.
        App().ImageDb = Images();
        App().ImageDb.Scalar("SELECT count(*) FROM imageylk");
        {
            QFile f(images);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(k.damage(sound));
        }
        const qint64 members = Members();
        QString error;
        EXPECT_NE(Import(path, QString(), QString(), "pw123", &error), 0);
        EXPECT_TRUE(error.contains(images)) << error.toStdString();
        EXPECT_FALSE(error.contains("zpdata.ctr")) << error.toStdString();
        EXPECT_FALSE(HasLatinWords(QString(error).remove(images))) << error.toStdString();
        EXPECT_EQ(Members(), members);
        App().ImageDb.Close();
        dao::ReleaseAllIdleConnections();
        QFile f(images);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sound);
    }
}

// The pictures a page keeps are found by its member's name in the package, concealed or not. A file of his
// that is no picture, sound or film (a page, a drawing, a script under a picture's name) is left out,
// and told by his name.
TEST_F(PackageImportRules, APageKeepsThePicturesItsMemberBringsWithOrWithoutAStrongPassword) {
    Add("王甲", "", 1);
    QString page = R"(<p>甲<img src="file://_app.bg_\c.png"><img src="file://_app.path_\d.png">)"
                   R"(<embed src="file://_app.path_\家书.htm"><a href="file://_app.path_\像.svg">s</a>)"
                   R"(<img src="file://_app.path_\照片.png"><embed src="file://_app.path_\乐.mid"></p>)";
    ops_->SaveAnyHtml(page, "王甲");
    const struct {
        const char* file;
        QByteArray bytes;
    } files[] = {{"c.png", Picture(1300, 4)},
                 {"家书.htm", "<html><script>top.document.title='x'</script>"},
                 {"像.svg", "<svg xmlns='http://www.w3.org/2000/svg' onload='alert(1)'/>"},
                 {"照片.png", "document.title='x'"},
                 {"乐.mid", "MThd\0\0\0\x06"}};
    for (const auto& f : files)
        AddPicture("王甲", f.bytes,
                   DecodeText((f.file[0] == 'c' ? "file://_app.bg_\\" : "file://_app.path_\\") +
                                  QString::fromUtf8(f.file),
                              StoreKey()));
    Mark("王甲");
    for (const QString& digest : {QString(), Digest("secret99")}) {
        const QString path = book_.file("own.mdb");
        QFile::remove(path);
        ASSERT_EQ(Export(path, digest), 1);
        ASSERT_EQ(Import(path, QString(), digest), 0);
        QString imported;
        ASSERT_FALSE(
            ops_->GetAnyHtmlCode(Rows(db(), "SELECT max(filial) FROM \"本姓成员\"").value(0), imported));
        EXPECT_TRUE(imported.endsWith(R"(c.png"><img><embed><a>s</a><img><embed src="file://)" +
                                      GetAppPath() + "temp/乐.mid\"></p>"))
            << imported.toStdString();
        const QString name = Rows(db(), "SELECT max(filial) FROM \"本姓成员\"").value(0);
        EXPECT_EQ(ops_->DroppedFilesNotice(),
                  "下列成员带有不是图片、声音或视频的文件（网页、SVG 图形、脚本等），这些文件没有导入：\n" +
                      name + "：家书.htm、像.svg、照片.png");
        EXPECT_EQ(Images().Scalar("SELECT count(*) FROM imageylk WHERE filial = ?", {name}).toInt(), 2);
    }
}

// Rows of the package's side tables that belong to none of its members reach none of the book's.
TEST_F(PackageImportRules, SideRowsOfNoMemberOfThePackageReachNoMemberOfTheBook) {
    Add("乙", "", 1);
    const QString path = Build({{"甲", ""}, {"王}乙", "甲"}});
    for (const QString name : {"乙", "王}乙", "无此人"})
        for (const char* sql :
             {"INSERT INTO pageindx (filial) VALUES (?)", "INSERT INTO story (filial) VALUES (?)",
              "INSERT INTO imageylk (filial, myimage) VALUES (?, x'FFD8FF')"})
            dao::Database::Open(path, QString()).Execute(sql, {name});
    dao::ReleaseAllIdleConnections();
    ASSERT_EQ(Import(path, QString(), QString(), ""), 0);
    dao::Database images = Images(), pages = Pages();
    EXPECT_EQ(Rows(db(), "SELECT filial FROM pageindx") + Rows(images, "SELECT filial FROM imageylk") +
                  Rows(pages, "SELECT filial FROM story"),
              QStringList({"王乙", "王乙", "王乙"}));
}
