/*
 * Exercises the member tree's online commands against a real community server backed by a
 * PostgreSQL test cluster. It covers uploading one member or a branch, downloading one member or a
 * branch, the delete that also reaches the server, downloading a book chosen at log-on, and a
 * log-on that has lapsed. The fixture starts the server and its pages, connects, registers and
 * logs on one account, and only then opens the window. Each test queues the answers for message
 * boxes and forms before firing the menu item or toolbar key that raises them. It then checks the
 * dialog log, the tree's columns and the server's tables.
 */
#include <QToolBar>

#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "frame/http_procedures.h"
#include "frame/server_connection.h"
#include "frame/text_scramble.h"
#include "node_commands_fixture.h"
#include "support/community_server.h"
#include "support/pg_test_server.h"

namespace {

// The member tree of NodeCommandsFixture, a server of its own and a logged-on account.
class DsptreeOnlineTest : public NodeCommandsFixture {
protected:
    // The order is needed: the connection must be active on cmd_ before the account can be
    // registered through it, the log-on must return that same account id, and the window opens
    // only once the account is logged on.
    void SetUp() override {
        NodeCommandsFixture::SetUp();
        // A skip here leaves every pointer empty, so TearDown's resets then do nothing.
        if (!PgTestServerExpected()) GTEST_SKIP() << "no PostgreSQL test cluster (PGHOST unset)";
        server_ = std::make_unique<TestCommunityServer>();
        ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
        ASSERT_EQ(server_->startPages(), QString());
        db_ = OpenTestConnection();
        cmd_.SetActiveConnection(db_.get());
        account_ = RegisterTestAccount(cmd_, QStringLiteral("acc001"), QStringLiteral("甲"), 1);
        ASSERT_EQ(LogOnProgramUser(QStringLiteral("acc001")), account_);
        Open();
    }
    // Released in reverse order of creation: the window, then the connection, then the server, and
    // only after them the base fixture.
    void TearDown() override {
        window_.reset();
        db_.reset();
        server_.reset();
        NodeCommandsFixture::TearDown();
    }
    // Queues the answer for the next message box the code under test raises.
    void Expect(int answer) { ui_->ExpectMsgBox(answer); }

    std::unique_ptr<TestCommunityServer> server_;
    std::unique_ptr<DoorConnection> db_;
    ServerCommand cmd_;
    // The id returned at registration; the upload test expects it at the end of the public page
    // address.
    qint32 account_ = 0;
};

// Uploading a child before its parent is refused and leaves the child's mysql_id at 0. The
// parent's upload then reports the page address. A branch upload that the server stops part-way
// must say how far it got, in a Critical box.
TEST_F(DsptreeOnlineTest, UploadsCheckTheAncestorsAndNeverReportAFailedRunAsDone) {
    Select(QStringLiteral("乙"));
    Expect(vb::OK);
    Menu("node_Uploadinfo_1");
    EXPECT_EQ(LastDialog().text, QStringLiteral("请先上传父节点：甲 数据后才能上传此节点数据！"));
    EXPECT_EQ(LastDialog().style, vb::Critical);
    EXPECT_EQ(Column(QStringLiteral("乙"), "mysql_id"), QStringLiteral("0"));

    Select(QStringLiteral("甲"));
    Expect(vb::OK);
    Menu("node_Uploadinfo_1");
    EXPECT_EQ(LastDialog().text, QStringLiteral("上传完毕！\n\n用于对外展示的网址为 ") + server_->pagesUrl() +
                                     QStringLiteral("/logonx.aspx?id=") + QString::number(account_));
    EXPECT_EQ(LastDialog().style, vb::Information);

    // 乙's branch: 乙, 丁, 戊; the server refuses 丁's picture.
    dao::Database::Open(ImageDbPath(), BookDbPassword())
        .Execute(QStringLiteral(
            "INSERT INTO \"imageylk\" (\"filial\", \"myimage\", \"imagepath\") VALUES ('丁', 'x', 'p')"));
    // With EXECUTE revoked, saving 丁's picture fails on the server, so the branch upload stops at
    // the second of its three members.
    ASSERT_TRUE(server_->admin()
                    .exec(QStringLiteral("REVOKE EXECUTE ON ROUTINE \"sp_saveimage\" FROM qntzpsvr01"))
                    .ok);
    Select(QStringLiteral("乙"));
    Expect(vb::Yes);
    Expect(vb::OK);
    Menu("node_Uploadinfo_n");
    // Yes answered this confirmation, which is second from last in the log; the last entry is the
    // outcome box answered by OK.
    EXPECT_EQ(ui_->log().at(ui_->log().size() - 2).text, QStringLiteral("您是否已下定决心上传这些数据？"));
    EXPECT_TRUE(
        LastDialog().text.startsWith(QStringLiteral("上传未完成：共 3 个成员，已上传 1 个，在“丁”处停止：")))
        << LastDialog().text.toStdString();
    EXPECT_EQ(LastDialog().style, vb::Critical);
    EXPECT_EQ(Column(QStringLiteral("丙"), "flag"), QStringLiteral("-9"));  // exactly the branch was marked
    // The operations toolbar must be usable again even after a failed run.
    EXPECT_TRUE(window_->TbarOP()->isEnabled());
}

// Downloading one member takes the server's new name, re-parents its children and leaves edit
// mode. A branch download also brings a child added on the server. A member never uploaded is
// refused, and the synchronised delete removes the member on the server too.
TEST_F(DsptreeOnlineTest, DownloadsRenameTheNodeAndTheSynchronisedDeleteReachesTheServer) {
    // A page under a picture's name comes down with neither download, which tell so.
    dao::Database::Open(ImageDbPath(), BookDbPassword())
        .Execute(QStringLiteral("INSERT INTO \"imageylk\" (\"filial\", \"myimage\", \"imagepath\") VALUES "
                                "('甲', '<script>x()</script>', ?)"),
                 {DecodeText(QStringLiteral("file://_app.path_\\信.png"), StoreKey())});
    const QString dropped = QStringLiteral(
        "下载完毕！\n\n下列成员带有不是图片、声音或视频的文件（网页、SVG "
        "图形、脚本等），这些文件没有导入：\n甲新：信.png");
    // 甲 and 乙 are uploaded directly, then 甲 is renamed to 甲新 on the server by its server id, so
    // the download has a rename to bring back.
    Cls数据操作 ops;
    ops.UpLoad_1(QStringLiteral("甲"));
    ops.UpLoad_1(QStringLiteral("乙"));
    SaveTestMember(cmd_, account_, ops.GetSql_Id(QStringLiteral("甲")), {QStringLiteral("甲新")});
    Select(QStringLiteral("甲"));
    // Each download stores the page being edited first, under the member it belongs to.
    const auto editing = [this] {
        window_->SetEditMode(true);
        window_->ShowEditor();
    };
    editing();
    Expect(vb::OK);
    Menu("node_downloadinfo_1");
    EXPECT_FALSE(window_->EditMode());
    EXPECT_EQ(window_->TreeTag(), QStringLiteral("甲新"));
    EXPECT_EQ(LastDialog().text, dropped);
    EXPECT_EQ(LastDialog().style, vb::Exclamation);
    EXPECT_EQ(window_->SelectedMemberName(), QStringLiteral("甲新"));
    // After the rename the parent key is the new name prefixed with "_", while the father column
    // holds the bare name.
    EXPECT_EQ(ParentOf(QStringLiteral("乙")), QStringLiteral("_甲新"));
    EXPECT_EQ(FatherOf(QStringLiteral("乙")), QStringLiteral("甲新"));

    // A child added on the server comes with the branch, and the page is drawn again.
    SaveTestMember(cmd_, account_, 0, {QStringLiteral("新子"), QStringLiteral("甲新")});
    Select(QStringLiteral("甲新"));
    editing();
    Expect(vb::Yes);
    Expect(vb::OK);
    Menu("node_downloadinfo_n");
    EXPECT_FALSE(window_->EditMode());
    EXPECT_EQ(LastDialog().text, dropped);
    EXPECT_EQ(ParentOf(QStringLiteral("新子")), QStringLiteral("_甲新"));

    Select(QStringLiteral("庚"));  // never uploaded
    Expect(vb::OK);
    Menu("node_downloadinfo_1");
    EXPECT_EQ(LastDialog().text, QStringLiteral("数据已被删除，无法下载！"));

    Select(QStringLiteral("乙"));
    // No answer is queued, so this delete raises no message box when it succeeds.
    Menu("node_tongbudel_1");
    EXPECT_FALSE(Exists(QStringLiteral("乙")));
    // string_agg ordered by filial_id gives one row with one column; only 甲新 and 新子 remain, so 乙
    // is gone from the server as well.
    EXPECT_EQ(server_->admin()
                  .exec(QStringLiteral("SELECT string_agg(filial, ',' ORDER BY filial_id) FROM members"))
                  .rows,
              QList<QStringList>{QStringList{QStringLiteral("甲新,新子")}});
}

// A second account owns a two-member book; the log-on form's Tag picks its root. CurrentPage
// starts at 2 to prove the download resets it to page 1.
TEST_F(DsptreeOnlineTest, TheBookChosenAtLogOnIsMergedAndPageOneShown) {
    const qint32 other = RegisterTestAccount(cmd_, QStringLiteral("acc002"), QStringLiteral("乙"), 1);
    const qint32 root = SaveTestMember(cmd_, other, 0, {QStringLiteral("外祖")});
    SaveTestMember(cmd_, other, 0, {QStringLiteral("外子"), QStringLiteral("外祖")});
    App().CurrentPage = 2;
    // Queues an accepted log-on form that leaves the given server id, as text, in CurrentUser->Tag
    // as the chosen book.
    const auto logOnTicking = [this](const QString& tag) {
        ui_->ExpectForm(QStringLiteral("FrmLogon"), [tag](QObject*) {
            App().CurrentUser->Tag = tag;
            return 1;
        });
    };
    // An empty Tag means no book was ticked: no question is queued, and nothing is merged.
    logOnTicking(QString());  // nothing ticked: nothing happens
    window_->TbarOP_ButtonClick(QStringLiteral("b_down"));
    EXPECT_FALSE(Exists(QStringLiteral("外祖")));

    logOnTicking(QString::number(root));
    Expect(vb::Yes);
    Expect(vb::OK);
    window_->TbarOP_ButtonClick(QStringLiteral("b_down"));
    // The confirmation sits second from last, just before the final outcome box.
    EXPECT_EQ(ui_->log().at(ui_->log().size() - 2).text, QStringLiteral("您是否已下定决心下载这些数据？"));
    EXPECT_EQ(ui_->log().at(ui_->log().size() - 2).style, vb::YesNo);
    // The download ends with its outcome.
    EXPECT_EQ(LastDialog().text, QStringLiteral("下载完毕！"));
    EXPECT_EQ(LastDialog().style, vb::Information);
    EXPECT_EQ(App().CurrentPage, 1);
    EXPECT_EQ(ParentOf(QStringLiteral("外子")), QStringLiteral("_外祖"));
    EXPECT_EQ(window_->windowTitle(), window_->PageCaption(1));
    EXPECT_EQ(window_->PageCount(), 1);
    EXPECT_TRUE(window_->TbarOP()->isEnabled());
}

// Every node command and the book download meet a lapsed log-on the same way: told, the log-on form
// back, the user logged off, and neither the book nor the server changed.
TEST_F(DsptreeOnlineTest, ACommandAfterALapseTellsItBringsTheFormBackAndChangesNothing) {
    // Puts 甲 on the server so that downloading, deleting and the book download each have a server
    // member to reach.
    Cls数据操作().UpLoad_1(QStringLiteral("甲"));
    const QString lapsed = QStringLiteral("登录已过期，请重新登录后再试。");
    struct Case {
        const char* name;
        // Text expected before the lapsed message; only the delete prefixes one, saying the local
        // member is kept.
        const char* menu;  // nullptr: the book download of the toolbar
        bool asksFirst;    // the command's own question (answered Yes) comes before the server
        const char* before;
    };
    const Case cases[] = {
        {"upload one", "node_Uploadinfo_1", false, ""},
        {"download one", "node_downloadinfo_1", false, ""},
        {"download branch", "node_downloadinfo_n", true, ""},
        {"delete on server", "node_tongbudel_1", true, "服务器上的成员未能删除，本地成员保留："},
        {"book download", nullptr, false, ""},
    };
    // Snapshot of every local member as filial|father|mysql_id sorted by name, compared before and
    // after each case.
    const auto book = [this] {
        QStringList out;
        for (dao::Recordset rs = Db().OpenRecordset(QStringLiteral(
                 "SELECT \"filial\", \"father\", \"mysql_id\" FROM \"本姓成员\" ORDER BY \"filial\""));
             rs.hasRow(); rs.MoveNext())
            out << rs.value(0).toString() + u'|' + rs.value(1).toString() + u'|' + rs.value(2).toString();
        return out;
    };
    const auto server = [this] {
        return server_->admin().exec(QStringLiteral("SELECT filial, filial_id FROM members ORDER BY 2")).rows;
    };
    const QStringList bookBefore = book();
    const auto serverBefore = server();
    // 甲's server id as text, used as the Tag that picks the book for the toolbar download.
    const QString root = Column(QStringLiteral("甲"), "mysql_id");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs on again, because the one before it ended logged off. Emptying
        // session_credentials then lets the server side of the log-on lapse.
        ASSERT_EQ(LogOnProgramUser(QStringLiteral("acc001")), account_);
        ASSERT_TRUE(server_->admin().exec(QStringLiteral("DELETE FROM session_credentials")).ok);
        // The single upload runs on 乙, whose parent 甲 is already uploaded, so the ancestor check
        // passes and the command reaches the server.
        Select(QString::fromUtf8(c.menu && QByteArray(c.menu) == "node_Uploadinfo_1" ? "乙" : "甲"));
        // The book download first needs the log-on form to choose the book; the second form queued
        // below is the one the lapse brings back.
        if (!c.menu)
            ui_->ExpectForm(QStringLiteral("FrmLogon"), [root](QObject*) {
                App().CurrentUser->Tag = root;
                return 1;
            });
        if (c.asksFirst || !c.menu) Expect(vb::Yes);
        Expect(vb::OK);
        bool formShown = false;
        // The form brought back after the lapse is refused (0), so the user stays logged off.
        ui_->ExpectForm(QStringLiteral("FrmLogon"), [&formShown](QObject*) {
            formShown = true;
            return 0;
        });
        if (c.menu)
            Menu(c.menu);
        else
            window_->TbarOP_ButtonClick(QStringLiteral("b_down"));
        // The lapsed message is second from last in the log, as an Exclamation box.
        EXPECT_EQ(ui_->log().at(ui_->log().size() - 2).text, QString::fromUtf8(c.before) + lapsed);
        EXPECT_EQ(ui_->log().at(ui_->log().size() - 2).style, vb::Exclamation);
        EXPECT_TRUE(formShown);
        // Every queued answer was used, so each expected dialog and form really appeared.
        EXPECT_TRUE(ui_->AllConsumed());
        EXPECT_FALSE(App().CurrentUser->Logoned);
        EXPECT_EQ(book(), bookBefore);
        EXPECT_EQ(server(), serverBefore);
        EXPECT_TRUE(window_->TbarOP()->isEnabled());
    }
}

}  // namespace
