/*
 * Tests how DaReLoad merges a hand-written staging database into the book. SetUp builds the book
 * and creates the staging file, and each test fills its member, picture and page tables with rows
 * tied to server ids. merge() then closes the staging handle and hands the file's path to the
 * operations object. The tests read the result through the BookFixture helpers (Column, Page,
 * Pictures) and through the notices that the same Cls数据操作 object keeps from that merge.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "online/member_sync_fixture.h"
#include "store/page_start_store.h"
#include "support/book_fixture.h"
#include "support/outside_names.h"

namespace {

using namespace sync_book;

// A staging file written by hand, as the tree download writes it, merged into the book.
class DataOpsMergeTest : public BookFixture {
protected:
    // The base fixture runs first so the book exists before the operations object is made and the
    // staging file is created at the shared staging path.
    void SetUp() override {
        BookFixture::SetUp();
        ops_ = std::make_unique<Cls数据操作>();
        staging_ = member_exchange::CreateStaging(member_exchange::StagingPath());
    }
    // Undoes SetUp in reverse order: the staging handle is closed and the operations object
    // destroyed before the base fixture tears down.
    void TearDown() override {
        staging_.Close();
        ops_.reset();
        BookFixture::TearDown();
    }
    // Stages one downloaded member with serverId in mysql_id, which is the key the merge matches
    // against the book's members. Every staged member gets the same mother, so a test can see that
    // the download's particulars replaced the book's. An empty father stages a member without a
    // father.
    void stage(qint32 serverId, const QString& name, const QString& father,
               const QString& birthday = "2000") {
        staging_.Execute(
            QStringLiteral(
                "INSERT INTO \"本姓成员\" (\"filial\", \"father\", \"mysql_id\", \"boy_birthday\", "
                "\"mother\") VALUES (?, ?, ?, ?, '服务器母')"),
            {name, father, serverId, birthday});
    }
    // A picture is tied to its member by server id in flag, not in mysql_id, and its path is
    // stored in its DecodeText form under the store key, as the download stages it.
    void stagePicture(qint32 serverId, const QString& name, const QByteArray& bytes, const QString& path) {
        staging_.Execute(
            QStringLiteral("INSERT INTO \"imageylk\" (\"filial\", \"myimage\", \"imagepath\", \"flag\") "
                           "VALUES (?, ?, ?, ?)"),
            {name, bytes, DecodeText(path, StoreKey()), serverId});
    }
    // The page HTML is stored EncodeText-encoded under the store key and is tied, like pictures,
    // to its member by server id in flag.
    void stagePage(qint32 serverId, const QString& name, const QString& html) {
        staging_.Execute(
            QStringLiteral("INSERT INTO \"story\" (\"filial\", \"Hisdescript\", \"flag\") VALUES (?, ?, ?)"),
            {name, EncodeText(html, StoreKey()), serverId});
    }
    // The handle is closed first so that DaReLoad opens the file itself. A result of 0 means the
    // merge went through; otherwise error, when given, receives the reason.
    qint32 merge(QString* error = nullptr) {
        staging_.Close();
        return ops_->DaReLoad(member_exchange::StagingPath(), error);
    }

    std::unique_ptr<Cls数据操作> ops_;
    // Open on the staging file while a test fills it. merge closes it, and a test may reopen it
    // afterwards to look at what the merge left.
    dao::Database staging_;
};

// Server id 11 comes down renamed from 王甲 to 王丙 with no father. The book's father 老家 is kept,
// while the mother, birthday and page come from the download. The new name reaches the child's
// father, the page index and the page starts, and the cached root ancestor name is cleared.
TEST_F(DataOpsMergeTest, AMemberInTheBookIsUpdatedInPlaceAndKeepsWhatTheDownloadLacks) {
    Add(QStringLiteral("老家"));
    Add(QStringLiteral("王甲"), QStringLiteral("老家"), 11);
    Add(QStringLiteral("王乙"), QStringLiteral("王甲"));
    AddPicture(QStringLiteral("王甲"), "OLD", QStringLiteral("old.jpg"));
    SetPage(QStringLiteral("王甲"), QStringLiteral("<p>本地</p>"));
    Db().Execute(
        QStringLiteral("INSERT INTO \"pageindx\" (\"filial\", \"page_key\") VALUES ('王甲', '关键')"));
    // A page start under the old name, which must follow the rename.
    PageStartStore().AddStart(1, QStringLiteral("王甲"), 0);
    stage(11, QStringLiteral("王丙"), QString());  // renamed on the server
    stagePage(11, QStringLiteral("王丙"), QStringLiteral("<p>服务器</p>"));
    // Leftover rows in the three work tables; after the merge they must be empty.
    staging_.Execute(QStringLiteral("INSERT INTO \"tmp2\" (\"filial\") VALUES ('旧')"));
    staging_.Execute(QStringLiteral("INSERT INTO \"tmp2img\" (\"filial\") VALUES ('旧')"));
    staging_.Execute(QStringLiteral("INSERT INTO \"tmp2stry\" (\"filial\") VALUES ('旧')"));
    App().RootAncestorName = QStringLiteral("老家");

    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(Column(QStringLiteral("王丙"), "father"), QStringLiteral("老家"));
    EXPECT_EQ(Column(QStringLiteral("王丙"), "boy_birthday"), QStringLiteral("2000"));
    EXPECT_EQ(Column(QStringLiteral("王丙"), "mother"), QStringLiteral("服务器母"));
    EXPECT_EQ(Column(QStringLiteral("王乙"), "father"), QStringLiteral("王丙"));
    EXPECT_EQ(Page(QStringLiteral("王丙")), QStringLiteral("<p>服务器</p>"));
    EXPECT_EQ(Pictures(QStringLiteral("王丙")).size(), 1);  // the download brought none: the book's stays
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT \"filial\" FROM \"pageindx\"")).toString(),
              QStringLiteral("王丙"));
    EXPECT_EQ(PageStartStore().StartsOf(1), QList<PageStart>{(PageStart{QStringLiteral("王丙"), 0})});
    EXPECT_EQ(App().RootAncestorName, QString());
    // The work tables are empty afterwards, the downloaded ones as they were.
    staging_ = dao::Database::Open(member_exchange::StagingPath(), QString());
    for (const char* table : {"tmp2", "tmp2img", "tmp2stry"})
        EXPECT_EQ(
            staging_.Scalar(QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(table)).toInt(), 0);
    EXPECT_EQ(staging_.Scalar(QStringLiteral("SELECT count(*) FROM \"本姓成员\"")).toInt(), 1);
}

// Names on the server, fathers too, are held to the rule of typed names; the user is told which changed.
TEST_F(DataOpsMergeTest, ServerNamesLoseWhatATypedNameLoses) {
    Add(QStringLiteral("老家"));
    const QList<OutsideName> names = OutsideNames();  // each under the one before, the first under 老家
    for (qsizetype i = 0; i < names.size(); ++i)
        stage(qint32(50 + i), names[i].sent, i == 0 ? QStringLiteral("老{家}") : names[i - 1].sent);
    ASSERT_EQ(merge(), 0);
    QStringList kept;
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Column(names[i].kept, "father"), i == 0 ? QStringLiteral("老家") : names[i - 1].kept);
        kept << names[i].kept;
    }
    // The notice lists the kept names one per line, in staging order, after its heading and a
    // full-width colon.
    const QString notice = ops_->CleanedNamesNotice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("下列成员的名字在服务器上")) &&
                notice.endsWith(QStringLiteral("：\n") + kept.join('\n')))
        << notice.toStdString();
}

// The book already holds 王五, 王五[1], 王五[4] (server id 99) and 张一 without a server id. Staged 张一
// (31) becomes 张一[1], and 张二, staged before it, still follows it there. The two staged 王五 take
// 王五[5] and 王五[6], numbered past the highest bracket in use instead of filling [2]. 王六, whose
// father names the doubled 王五, goes under the first of them.
TEST_F(DataOpsMergeTest, NamesClashWithTheBookAndWithinTheBatchAndFathersFollow) {
    Add(QStringLiteral("王五"));
    Add(QStringLiteral("王五[1]"));
    Add(QStringLiteral("王五[4]"), QString(), 99);
    Add(QStringLiteral("张一"));
    // The child comes before its root; two members the server keeps under one name.
    stage(32, QStringLiteral("张二"), QStringLiteral("张一"));
    stage(31, QStringLiteral("张一"), QString());
    stage(21, QStringLiteral("王五"), QString());
    stage(42, QStringLiteral("王五"), QString());
    stage(43, QStringLiteral("王六"), QStringLiteral("王五"));
    stagePicture(21, QStringLiteral("王五"), Jpeg(4, 'A'), QStringLiteral("a.jpg"));
    stagePicture(42, QStringLiteral("王五"), Jpeg(5, 'B'), QStringLiteral("b.jpg"));
    stagePage(42, QStringLiteral("王五"), QStringLiteral("<p>四二</p>"));

    ASSERT_EQ(merge(), 0);
    // Father and server id joined by a bar, so "|0" reads as no father and server id 0.
    const auto row = [](const char* name) {
        const QString n = QString::fromUtf8(name);
        return Column(n, "father") + '|' + Column(n, "mysql_id");
    };
    EXPECT_EQ(row("张一"), QStringLiteral("|0"));
    EXPECT_EQ(row("张一[1]"), QStringLiteral("|31"));
    EXPECT_EQ(row("张二"), QStringLiteral("张一[1]|32"));
    EXPECT_EQ(row("王五[5]"), QStringLiteral("|21"));
    EXPECT_EQ(row("王五[6]"), QStringLiteral("|42"));
    EXPECT_EQ(row("王六"), QStringLiteral("王五[5]|43"));  // of one name, the first
    // section(':', 0, 1) keeps the path and byte length of the first picture, for example
    // "a.jpg:4" for Jpeg(4, 'A'). Pictures and pages follow their server ids, not the shared name.
    EXPECT_EQ(Pictures(QStringLiteral("王五[5]")).value(0).section(':', 0, 1), QStringLiteral("a.jpg:4"));
    EXPECT_EQ(Pictures(QStringLiteral("王五[6]")).value(0).section(':', 0, 1), QStringLiteral("b.jpg:5"));
    // No page was staged for server id 21, and Page reads "-" for a member without one.
    EXPECT_EQ(Page(QStringLiteral("王五[5]")), QStringLiteral("-"));
    EXPECT_EQ(Page(QStringLiteral("王五[6]")), QStringLiteral("<p>四二</p>"));
    // The book's own 王五 gains no picture from either namesake.
    EXPECT_EQ(Pictures(QStringLiteral("王五")), QStringList());
}

// 甲 is renamed and 乙 is written with a picture and a page, then a trigger aborts the insert of the
// third member 丙. Nothing of the partial merge may reach any of the three book files.
TEST_F(DataOpsMergeTest, AFailedMergeLeavesTheBookByteIdentical) {
    Add(QStringLiteral("甲"), QString(), 1);
    stage(1, QStringLiteral("甲改"), QString());
    stage(2, QStringLiteral("乙"), QStringLiteral("甲改"));
    stage(3, QStringLiteral("丙"), QStringLiteral("乙"));
    stagePicture(2, QStringLiteral("乙"), "PIC", QStringLiteral("p.jpg"));
    stagePage(2, QStringLiteral("乙"), QStringLiteral("<p>乙</p>"));
    Db().Execute(
        QStringLiteral("CREATE TRIGGER \"fail_on_third\" BEFORE INSERT ON \"本姓成员\" WHEN NEW.\"filial\" = "
                       "'丙' BEGIN SELECT RAISE(ABORT, '第三个成员写不进去'); END"));
    // Hex of the data, image and description files, each compared whole before and after.
    const auto bytes = [] {
        QStringList all;
        for (const QString& path : {DataDbPath(), ImageDbPath(), DescriptDbPath()}) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            all << QString::fromLatin1(file.readAll().toHex());
        }
        return all;
    };
    const QStringList before = bytes();
    QString error;
    EXPECT_NE(merge(&error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("第三个成员写不进去"))) << error.toStdString();
    // Idle connections are released before the files are read again, so the comparison sees the
    // files as the connections left them.
    dao::ReleaseAllIdleConnections();
    EXPECT_TRUE(bytes() == before);

    // With the staging file gone, merge reports kErrFileNotFound and still fills error.
    ASSERT_TRUE(QFile::remove(member_exchange::StagingPath()));
    EXPECT_EQ(merge(&error), dao::kErrFileNotFound);
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace

// A downloaded page keeps the pictures its member has after the merge (those that came with it, else the
// book's own) and nothing that leads outside. A page under a picture's name is no member's own file: it
// stays out, unnamed, and is told.
TEST_F(DataOpsMergeTest, APageComesInNamingOnlyItsMembersPictures) {
    // One page for both members, naming network images, one picture the member brings, one the
    // book holds, system paths, a file: link and a .htm file.
    const QString page = QStringLiteral(
        "<body background=\"http://127.0.0.1:9/bg.jpg\"><img src=\"file://_app.path_\\own.gif\">"
        "<img src=\"file://_app.path_\\book.gif\"><img src=\"http://127.0.0.1:9/a.jpg\">"
        "<embed src=\"/etc/passwd\"><a href=\"file:///proc/self/environ\">e</a>"
        "<embed src=\"file://_app.path_\\家书.htm\"></body>");
    Add(QStringLiteral("老家"));
    Add(QStringLiteral("王甲"), QStringLiteral("老家"), 11);
    // 王甲 holds book.gif locally and the download brings no picture for him, so that is the only
    // picture his page may keep naming.
    AddPicture(QStringLiteral("王甲"), "BOOK", QStringLiteral("file://_app.path_\\book.gif"));
    stage(11, QStringLiteral("王甲"), QStringLiteral("老家"));
    stagePage(11, QStringLiteral("王甲"), page);
    stage(12, QStringLiteral("王乙"), QStringLiteral("王甲"));
    stagePage(12, QStringLiteral("王乙"), page);
    // 王乙 brings own.gif and two .htm files under one path. Neither .htm is imported, and the
    // notice names that path once.
    stagePicture(12, QStringLiteral("王乙"), "GIF89a", QStringLiteral("file://_app.path_\\own.gif"));
    stagePicture(12, QStringLiteral("王乙"), "<html><script>top.document.title='x'</script>",
                 QStringLiteral("file://_app.path_\\家书.htm"));
    stagePicture(12, QStringLiteral("王乙"), "<html>",
                 QStringLiteral("file://_app.path_\\家书.htm"));  // told once
    ASSERT_EQ(merge(), 0);
    // Every attribute pointing elsewhere is stripped, leaving bare tags. Only the src of a picture
    // the member holds after the merge survives: book.gif for 王甲 and own.gif for 王乙.
    EXPECT_EQ(Page(QStringLiteral("王甲")),
              QStringLiteral(
                  "<body><img><img src=\"file://_app.path_\\book.gif\"><img><embed><a>e</a><embed></body>"));
    EXPECT_EQ(Page(QStringLiteral("王乙")),
              QStringLiteral(
                  "<body><img src=\"file://_app.path_\\own.gif\"><img><img><embed><a>e</a><embed></body>"));
    EXPECT_EQ(Pictures(QStringLiteral("王乙")).size(), 1);
    EXPECT_EQ(ops_->DroppedFilesNotice(),
              QStringLiteral(
                  "下列成员带有不是图片、声音或视频的文件（网页、SVG 图形、脚本等），这些文件没有导入：\n"
                  "王乙：家书.htm"));
}
