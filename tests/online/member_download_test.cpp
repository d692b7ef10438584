/*
 * Tests the download from the server into the book. DownLoad_1 fetches one member by server id,
 * updates or renames the local member, and returns through name the name it ended under.
 * DownLoad_All stages a whole tree in the staging file for a later merge. Each test builds members
 * locally and uploads them to MemberSyncTest's server, then changes the book or the server. It
 * then checks the book, the staging file and the notices, and that no server connection or
 * progress window is left.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "frame/progress.h"
#include "online/member_sync_fixture.h"
#include "store/page_start_store.h"
#include "support/outside_names.h"

namespace {

using namespace sync_book;

class MemberDownloadTest : public MemberSyncTest {
protected:
    // Uploads one member and reads back the server id that the upload recorded in the book.
    qint32 upload(const QString& name) {
        Cls数据操作().UpLoad_1(name);
        return Cls数据操作().GetSql_Id(name);
    }
};

// 李四 is uploaded with a page and a picture, then changed locally. Downloading by server id brings
// the server's birthday 1900 back but keeps the local father 新家. The page and pictures return
// unchanged except for the \r\n line end.
TEST_F(MemberDownloadTest, SameNameRefreshesTheParticularsAndGivesBackThePageAsItWent) {
    // Read back as the HTML standard reads it: the line ends as "\n".
    const QString html =
        QStringLiteral("<p class=\"a\">“生平” 'q' &amp; <img src=\"file://_app.path_/b.jpg\"></p>\r\n尾");
    const QString stored =
        QStringLiteral("<p class=\"a\">“生平” 'q' &amp; <img src=\"file://_app.path_/b.jpg\"></p>\n尾");
    Add(QStringLiteral("老家"));
    Add(QStringLiteral("李四"), QStringLiteral("老家"));
    SetPage(QStringLiteral("李四"), html);
    AddPicture(QStringLiteral("李四"), "GIF89a", QStringLiteral("file://_app.path_/b.jpg"));
    upload(QStringLiteral("老家"));
    const qint32 id = upload(QStringLiteral("李四"));
    const QStringList pictures = Pictures(QStringLiteral("李四"));
    // Local changes that the download must override (birthday) or keep (father).
    Db().Execute(QStringLiteral(
        "UPDATE \"本姓成员\" SET \"boy_birthday\" = 'x', \"father\" = '新家' WHERE \"filial\" = '李四'"));

    QString name;
    ASSERT_TRUE(Cls数据操作().DownLoad_1(id, name));
    EXPECT_EQ(name, QStringLiteral("李四"));
    EXPECT_EQ(Column(name, "boy_birthday"), QStringLiteral("1900"));
    EXPECT_EQ(Column(name, "father"), QStringLiteral("新家"));  // a download never moves a member
    EXPECT_EQ(Page(name), stored);
    EXPECT_EQ(Pictures(name), pictures);
    // The download leaves no connection open and no progress window shown.
    EXPECT_EQ(ServerConnection().get(), nullptr);
    EXPECT_FALSE(Progress().IsShown());
}

// The server keeps a page as anyone sent it: what comes down is stored without what would run.
TEST_F(MemberDownloadTest, APageComesDownWithoutScripts) {
    Add(QStringLiteral("老家"));
    Add(QStringLiteral("李四"), QStringLiteral("老家"));
    // Both the onclick attribute and the script element with its content must be gone from the
    // stored page.
    SetPage(QStringLiteral("李四"),
            QStringLiteral("<p onclick=\"steal()\">生平</p><script>steal()</script>"));
    upload(QStringLiteral("老家"));
    const qint32 id = upload(QStringLiteral("李四"));
    QString name;
    ASSERT_TRUE(Cls数据操作().DownLoad_1(id, name));
    EXPECT_EQ(Page(name), QStringLiteral("<p>生平</p>"));
}

// A page as anyone may have sent it to the server: only its own picture stays named. A page and a drawing
// under pictures' names are no member's own files: they stay out, unnamed, and are told.
TEST_F(MemberDownloadTest, APageComesDownNamingNothingOutsideTheBook) {
    Add(QStringLiteral("老家"));
    Add(QStringLiteral("李四"), QStringLiteral("老家"));
    SetPage(QStringLiteral("李四"),
            QStringLiteral(
                "<body background=\"http://127.0.0.1:9/bg.jpg\"><img src=\"file://_app.path_\\own.gif\">"
                "<img src=\"file:///etc/passwd\"><a href=\"/proc/self/environ\">e</a>"
                "<embed src=\"file://_app.path_\\家书.htm\"><a href=\"file://_app.path_\\家书.htm\">信</a>"
                "<img src=\"file://_app.path_\\像.svg\"></body>"));
    AddPicture(QStringLiteral("李四"), "GIF89a", QStringLiteral("file://_app.path_\\own.gif"));
    // Contents of a .htm and an .svg file stored as pictures. The download drops both, names them
    // in DroppedFilesNotice and strips the attributes that named them.
    AddPicture(QStringLiteral("李四"), "<html><script>top.document.title='x'</script>",
               QStringLiteral("file://_app.path_\\家书.htm"));
    AddPicture(QStringLiteral("李四"), "<svg xmlns='http://www.w3.org/2000/svg' onload='alert(1)'/>",
               QStringLiteral("file://_app.path_\\像.svg"));
    upload(QStringLiteral("老家"));
    const qint32 id = upload(QStringLiteral("李四"));
    QString name;
    // One operations object serves both downloads, so the second shows that the notice covers only
    // the latest download.
    Cls数据操作 ops;
    ASSERT_TRUE(ops.DownLoad_1(id, name));
    EXPECT_EQ(Page(name), QStringLiteral("<body><img src=\"file://_app.path_\\own.gif\"><img><a>e</a><embed>"
                                         "<a>信</a><img></body>"));
    EXPECT_EQ(Pictures(name).size(), 1);
    // A Pictures entry reads path, byte length and more; 6 is the length of "GIF89a".
    EXPECT_TRUE(Pictures(name).value(0).startsWith(QStringLiteral("file://_app.path_\\own.gif:6:")));
    EXPECT_EQ(ops.DroppedFilesNotice(),
              QStringLiteral(
                  "下列成员带有不是图片、声音或视频的文件（网页、SVG 图形、脚本等），这些文件没有导入：\n"
                  "李四：家书.htm、像.svg"));
    // The next download that leaves nothing out tells nothing.
    ASSERT_TRUE(ops.DownLoad_1(ops.GetSql_Id(QStringLiteral("老家")), name));
    EXPECT_EQ(ops.DroppedFilesNotice(), QString());
}

// A name on the server is held to the rule of typed names, and the user is told when it changed.
TEST_F(MemberDownloadTest, AServerNameLosesWhatATypedNameLoses) {
    Add(QStringLiteral("李四"));
    const qint32 id = upload(QStringLiteral("李四"));
    for (const OutsideName& n : OutsideNames()) {
        // Each outside name is saved on the server under the same id. A new operations object each
        // round keeps CleanedNames to that round's single name.
        SaveTestMember(cmd_, account_, id, {n.sent});
        Cls数据操作 ops;
        QString name;
        EXPECT_TRUE(ops.DownLoad_1(id, name) && name == n.kept && ops.CleanedNames() == QStringList{n.kept})
            << n.sent.toStdString() << " came down as " << name.toStdString();
    }
}

// The server renames 李四 to 王五, a name the book already has, so the member takes 王五[1]. The child,
// the page and picture added after the upload, the page index and the page starts all move to it.
// The book's own 王五 keeps server id 0, and no 李四 row remains.
TEST_F(MemberDownloadTest, ARenameOntoALocalNamesakeTakesEverythingAlong) {
    Add(QStringLiteral("李四"));
    Add(QStringLiteral("李小"), QStringLiteral("李四"));
    Add(QStringLiteral("王五"));
    const qint32 id = upload(QStringLiteral("李四"));
    // Added here after the upload: the server sends no page or picture, so these stay.
    SetPage(QStringLiteral("李四"), QStringLiteral("<p>后加</p>"));
    AddPicture(QStringLiteral("李四"), "PNG", QStringLiteral("c.png"));
    Db().Execute(
        QStringLiteral("INSERT INTO \"pageindx\" (\"filial\", \"page_key\") VALUES ('李四', '关键')"));
    PageStartStore().AddStart(2, QStringLiteral("李四"), 3);
    SaveTestMember(cmd_, account_, id, {QStringLiteral("王五")});  // renamed on the server

    QString name;
    ASSERT_TRUE(Cls数据操作().DownLoad_1(id, name));
    EXPECT_EQ(name, QStringLiteral("王五[1]"));
    EXPECT_EQ(Column(QStringLiteral("李小"), "father"), name);
    EXPECT_EQ(Column(name, "Boy_Sex"), QStringLiteral("0"));
    EXPECT_EQ(Column(QStringLiteral("王五"), "mysql_id"), QStringLiteral("0"));
    EXPECT_EQ(Column(QStringLiteral("李四"), "filial"), QString());
    EXPECT_EQ(Page(name), QStringLiteral("<p>后加</p>"));
    EXPECT_EQ(Page(QStringLiteral("李四")), QStringLiteral("-"));
    EXPECT_EQ(Pictures(name).size(), 1);
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT \"filial\" FROM \"pageindx\"")).toString(), name);
    EXPECT_EQ(PageStartStore().StartsOf(2), QList<PageStart>{(PageStart{name, 3})});
}

// After the server deletes the member, DownLoad_1 returns false for its id and for id 0. It leaves
// name untouched and changes nothing in the book.
TEST_F(MemberDownloadTest, AMemberTheServerNoLongerHoldsChangesNothing) {
    Add(QStringLiteral("赵六"));
    const qint32 id = upload(QStringLiteral("赵六"));
    Cls数据操作().TongBuDelete_1(id);
    EXPECT_EQ(serverRows(QStringLiteral("SELECT count(*) FROM members")), QStringList{"0"});
    QString name = QStringLiteral("原样");
    EXPECT_FALSE(Cls数据操作().DownLoad_1(id, name));
    EXPECT_FALSE(Cls数据操作().DownLoad_1(0, name));
    EXPECT_EQ(name, QStringLiteral("原样"));
    EXPECT_EQ(Column(QStringLiteral("赵六"), "mysql_id"), QString::number(id));
    EXPECT_EQ(Column(QStringLiteral("赵六"), "mother"), QStringLiteral("赵六母"));
}

TEST_F(MemberDownloadTest, ATreeIsStagedWithItsMarksAndAFailureLeavesNoStagingFile) {
    // 根 ─┬─ 子甲 ── 孙
    //     └─ 子乙
    Add(QStringLiteral("根"));
    Add(QStringLiteral("子甲"), QStringLiteral("根"));
    Add(QStringLiteral("子乙"), QStringLiteral("根"));
    Add(QStringLiteral("孙"), QStringLiteral("子甲"));
    SetPage(QStringLiteral("根"), QStringLiteral("<p>根</p>"));
    SetPage(QStringLiteral("子甲"), QStringLiteral("<p>甲</p>"));
    SetPage(QStringLiteral("子乙"), QStringLiteral("<p>乙</p>"));
    AddPicture(QStringLiteral("子乙"), "one", QStringLiteral("1.jpg"));
    AddPicture(QStringLiteral("子乙"), QByteArray(), QStringLiteral("empty.jpg"));
    AddPicture(QStringLiteral("子乙"), "three", QStringLiteral("3.jpg"));
    // Every member is marked with branch 5, which UpLoad_All is asked for, and it reports all four
    // uploaded.
    Db().Execute(QStringLiteral("UPDATE \"本姓成员\" SET \"flag\" = 5"));
    ASSERT_EQ(Cls数据操作().UpLoad_All(5), 4);
    const qint32 root = Cls数据操作().GetSql_Id(QStringLiteral("根"));
    const auto id = [](const char* name) {
        return QString::number(Cls数据操作().GetSql_Id(QString::fromUtf8(name)));
    };
    {
        // A file that is no database sits at the staging path, and the download must still stage
        // over it.
        QFile junk(member_exchange::StagingPath());
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
    }

    EXPECT_EQ(Cls数据操作().DownLoad_All(root), 4);
    // Each member's server id and a two-character mark: 根 and 子甲 (page, no pictures) read 10, 子乙
    // (page and pictures) 11, and 孙 (neither) 00.
    EXPECT_EQ(StagedRows(QStringLiteral("\"currentpage\", \"father\""), QStringLiteral("tempflag")),
              QStringList({id("根") + "|10", id("子甲") + "|10", id("子乙") + "|11", id("孙") + "|00"}));
    EXPECT_EQ(StagedRows(QStringLiteral("\"filial\", \"father\", \"mysql_id\", \"mother\", \"boy_birthday\""),
                         QStringLiteral("本姓成员")),
              QStringList({"根||" + id("根") + "|根母|1900", "子甲|根|" + id("子甲") + "|子甲母|1900",
                           "子乙|根|" + id("子乙") + "|子乙母|1900", "孙|子甲|" + id("孙") + "|孙母|1900"}));
    // Only members with a page get a story row; 孙 has none.
    EXPECT_EQ(StagedRows(QStringLiteral("\"filial\", \"flag\""), QStringLiteral("story")),
              QStringList({"根|" + id("根"), "子甲|" + id("子甲"), "子乙|" + id("子乙")}));
    // The empty item is no picture.
    EXPECT_EQ(
        StagedRows(QStringLiteral("\"filial\", \"flag\", \"imagepath\", length(\"myimage\")"),
                   QStringLiteral("imageylk")),
        QStringList({"子乙|" + id("子乙") + "|" + DecodeText(QStringLiteral("1.jpg"), StoreKey()) + "|3",
                     "子乙|" + id("子乙") + "|" + DecodeText(QStringLiteral("3.jpg"), StoreKey()) + "|5"}));
    for (const char* work : {"tmp2", "tmp2img", "tmp2stry"})
        EXPECT_EQ(StagedRows(QStringLiteral("count(*)"), QString::fromLatin1(work)), QStringList{"0"})
            << work;

    // The server stops answering after the second member: nothing half-filled is left for a merge.
    revoke(QStringLiteral("\"sp_GetImage\""));
    // With sp_GetImage revoked the download throws ServerError. The staging file from the earlier
    // success is gone rather than half-filled.
    EXPECT_THROW(Cls数据操作().DownLoad_All(root), ServerError);
    EXPECT_FALSE(QFile::exists(member_exchange::StagingPath()));
    EXPECT_EQ(ServerConnection().get(), nullptr);
    EXPECT_FALSE(Progress().IsShown());
}

// Root id 0 stages nothing and creates no staging file. An id the server does not know still
// creates one, with empty member and list tables.
TEST_F(MemberDownloadTest, AnEmptyListStagesNothing) {
    EXPECT_EQ(Cls数据操作().DownLoad_All(0), 0);
    EXPECT_FALSE(QFile::exists(member_exchange::StagingPath()));
    EXPECT_EQ(Cls数据操作().DownLoad_All(987654), 0);
    EXPECT_EQ(StagedRows(QStringLiteral("count(*)"), QStringLiteral("本姓成员")), QStringList{"0"});
    EXPECT_EQ(StagedRows(QStringLiteral("count(*)"), QStringLiteral("tempflag")), QStringList{"0"});
}

}  // namespace
