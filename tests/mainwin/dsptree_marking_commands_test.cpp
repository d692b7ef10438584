/*
 * Drives the tree window's node menu over NodeCommandsFixture's book: numbering generations with
 * its statistics and clearing them, living, dead and protection marks, famous-person entries,
 * loading a package under a member, and importing a folder of pages as a branch, plus the page
 * decoder and cleaner the import uses. SetUp changes the fixture's members so the statistics have
 * the dead, women and mothers to count. Dialog answers are queued with ExpectLittle, ExpectMsgBox,
 * ExpectForm, ExpectFolder or ExpectOpenFile before the Menu call that opens them, and requests_
 * records what the forms were given. The import tests show that a failed import leaves the book as
 * it was and that unreadable pages and non-pictures are named and left out, with
 * EngineRequestWatch seeing no file opened outside the folder.
 */
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "mainwin/imported_page.h"
#include "node_commands_fixture.h"
#include "platform/bookdir.h"
#include "store/picture_refs.h"
#include "store/strong_password.h"
#include "support/engine_request_watch.h"
#include "support/outside_names.h"

namespace {

// The fixture's book with the particulars the statistics count: 甲 乙 戊 living, 丙 丁 dead, 丙 戊
// women, two mothers recorded (乙's and 丁's).
class MarkingCommandsTest : public NodeCommandsFixture {
protected:
    void SetUp() override {
        NodeCommandsFixture::SetUp();
        // 丙 and 丁 become dead, 戊 a woman, and 丁 gets a mother, giving the counts in the class
        // comment.
        Db().Execute(
            QStringLiteral("UPDATE \"本姓成员\" SET \"boy_active\" = 0 WHERE \"filial\" IN ('丙', '丁')"));
        Db().Execute(QStringLiteral("UPDATE \"本姓成员\" SET \"Boy_Sex\" = 0 WHERE \"filial\" = '戊'"));
        Db().Execute(QStringLiteral("UPDATE \"本姓成员\" SET \"mother\" = '王氏' WHERE \"filial\" = '丁'"));
    }
    // The generation of six members joined by commas; 庚 is outside 甲's branch and keeps -9999
    // throughout.
    QString Generations() {
        QStringList out;
        for (const char* name : {"甲", "乙", "丙", "丁", "戊", "庚"})
            out << Column(QString::fromUtf8(name), "generation");
        return out.join(QLatin1Char(','));
    }
};

TEST_F(MarkingCommandsTest, NumberingShowsTheStatisticsAndClearingTakesEveryLabel) {
    Open();
    // 5 members over 3 generations, 37 to 39: men 甲 乙 丁, women 丙 戊; living 甲 乙 戊, of whom 戊 is the
    // woman; mothers recorded for 乙 and 丁.
    const QString statistics = QStringLiteral(
        "人口统计结果  传承代数：3\n\n  总人数：5 其中，男：3  女：2\n在世人数：3 其中，男：2  "
        "女：1\n已录配偶：2");
    for (int round = 0; round < 2; ++round) {  // the same root again is numbered and counted again
        Select(QStringLiteral("甲"));
        ExpectLittle(QStringLiteral("37"));
        ui_->ExpectMsgBox(vb::OK);
        Menu("node_generation");
        EXPECT_EQ(LastDialog().text, statistics);
        EXPECT_EQ(LastDialog().style, vb::Information);
    }
    EXPECT_EQ(requests_.last(), QStringLiteral("甲#6"));
    // 甲 takes 37 as typed and each generation below takes one more: 乙 丙 38, 丁 戊 39.
    EXPECT_EQ(Generations(), QStringLiteral("37,38,38,39,39,-9999"));
    // A numbered member's node shows its generation in braces before the name.
    EXPECT_EQ(Node(QStringLiteral("丁"))->text(0), QStringLiteral("{39}丁"));

    Select(QStringLiteral("丁"));
    ui_->ExpectMsgBox(vb::OK);
    Menu("node_generation");
    // 丁 has no children, so numbering from it is refused.
    EXPECT_EQ(LastDialog().text, QStringLiteral("最末一代，不用编世代序号！"));

    Select(QStringLiteral("乙"));
    App().FormParamString.clear();  // as a cancelled dialog leaves it
    // With FormParamString empty the clearing counts as cancelled, so 甲 keeps 37.
    Menu("node_UnGeneration");
    EXPECT_EQ(Column(QStringLiteral("甲"), "generation"), QStringLiteral("37"));
    Select(QStringLiteral("乙"));
    // This time clearing reaches every member, including 甲 above 乙 and 庚, and unsets
    // GenerationsMarked.
    Menu("node_UnGeneration");
    EXPECT_EQ(Generations(), QStringLiteral("-9999,-9999,-9999,-9999,-9999,-9999"));
    EXPECT_EQ(Node(QStringLiteral("甲"))->text(0), QStringLiteral("甲"));  // outside the branch too
    EXPECT_FALSE(App().GenerationsMarked);
}

TEST_F(MarkingCommandsTest, LivingDeadAndProtectionKeepTheUsersNumbering) {
    Open();
    Select(QStringLiteral("甲"));
    ExpectLittle(QStringLiteral("37"));
    ui_->ExpectMsgBox(vb::OK);
    Menu("node_generation");

    Select(QStringLiteral("乙"));
    // Answering 1 marks 乙's descendants dead: boy_active and Mother_active go to 0 for 丁 and 戊,
    // while 乙 keeps its own; answering -1 then makes them living again.
    ExpectLittle(QStringLiteral("1"));
    Menu("node_active");
    for (const char* name : {"丁", "戊"}) {
        EXPECT_EQ(Column(QString::fromUtf8(name), "boy_active"), QStringLiteral("0")) << name;
        EXPECT_EQ(Column(QString::fromUtf8(name), "Mother_active"), QStringLiteral("0")) << name;
    }
    EXPECT_EQ(Column(QStringLiteral("乙"), "boy_active"), QStringLiteral("1"));  // the member keeps its own
    ExpectLittle(QStringLiteral("-1"));
    Menu("node_active");
    EXPECT_EQ(Column(QStringLiteral("丁"), "boy_active"), QStringLiteral("1"));
    // Neither mark touches the numbering.
    EXPECT_EQ(Generations(), QStringLiteral("37,38,38,39,39,-9999"));

    // Another account's member: refused before the level is asked, nothing written.
    App().CurrentUser->acc_id = 5;
    Db().Execute(QStringLiteral("UPDATE \"本姓成员\" SET \"myacc_id\" = 77 WHERE \"filial\" = '乙'"));
    Select(QStringLiteral("乙"));
    ui_->ExpectMsgBox(vb::OK);
    Menu("node_SetProtect");
    EXPECT_EQ(LastDialog().text, QStringLiteral("您不是创建者，不能更改其保护。"));
    EXPECT_EQ(LastDialog().style, 0);
    EXPECT_EQ(Column(QStringLiteral("丁"), "filial_protect"), QStringLiteral("0"));

    App().CurrentUser->acc_id = 77;
    // As creator, the form is given the account id 77; the answer 2 is written to 乙 and its
    // descendants 丁 and 戊 but not to 甲 above.
    ui_->ExpectForm(QStringLiteral("FrmLittle"), [this](QObject*) {
        requests_ << App().FormParamString;
        App().CurrentUser->Protected = 2;
        App().FormParamString = QStringLiteral("2");
        return 1;
    });
    Menu("node_SetProtect");
    EXPECT_EQ(requests_.last(), QStringLiteral("77"));
    for (const char* name : {"乙", "丁", "戊"})
        EXPECT_EQ(Column(QString::fromUtf8(name), "filial_protect"), "2");
    EXPECT_EQ(Column(QStringLiteral("甲"), "filial_protect"), QStringLiteral("0"));
    EXPECT_EQ(Generations(), QStringLiteral("37,38,38,39,39,-9999"));
}

TEST_F(MarkingCommandsTest, FamousPersonEntriesGoUnderTheirCategory) {
    // The page is saved under 丁 before the window opens, so the entry has a page to copy.
    QString page = QStringLiteral("<p>丁的生平</p>");
    ops_->SaveAnyHtml(page, QStringLiteral("丁"));
    Open();
    Select(QStringLiteral("丁"));
    ExpectLittle(QStringLiteral("名臣"));
    Menu("node_notable");
    EXPECT_EQ(requests_.last(), QStringLiteral("2%丁#2"));
    // The category becomes a member under 丁's father 甲, and a copy named .丁 goes under it with 丁's
    // mother and page.
    EXPECT_EQ(Column(QStringLiteral("名臣"), "father"), QStringLiteral("甲"));
    EXPECT_EQ(Column(QStringLiteral("名臣"), "mother"), QString());  // nothing of 丁 on the category
    EXPECT_EQ(Column(QStringLiteral(".丁"), "father"), QStringLiteral("名臣"));
    EXPECT_EQ(Column(QStringLiteral(".丁"), "mother"), QStringLiteral("王氏"));
    EXPECT_EQ(ParentOf(QStringLiteral(".丁")), QStringLiteral("_名臣"));
    EXPECT_EQ(ParentOf(QStringLiteral("名臣")), QStringLiteral("_甲"));
    QString copied;
    ops_->GetAnyHtmlCode(QStringLiteral(".丁"), copied);
    EXPECT_EQ(copied, QStringLiteral("<p>丁的生平</p>"));

    // Asking again, for 丁 or for its .丁 copy, first asks its own question, answered No here.
    Select(QStringLiteral("丁"));
    ui_->ExpectMsgBox(vb::No);
    Menu("node_notable");
    EXPECT_EQ(LastDialog().text, QStringLiteral("他已是名人谱成员，您是否已下定决心刷新他的资料？"));
    Select(QStringLiteral(".丁"));
    ui_->ExpectMsgBox(vb::No);
    Menu("node_notable");
    EXPECT_EQ(LastDialog().text, QStringLiteral("您是否已下定决心更新他的世系谱资料？"));
}

TEST_F(MarkingCommandsTest, APackageLoadsAsABranchOnlyWithItsStrongPassword) {
    Open();
    qint32 start = 1;
    qint16 force = -1;
    quint8 keep = 99;
    // 乙's branch is marked under 7 so the backup writes it: 乙, 丁 and 戊, hence 3.
    ops_->标识世祖(QStringLiteral("乙"), 7, 0, start, force, keep);
    // The digest is in force while the package is made, so the package asks for the strong
    // password abcdef when loaded.
    App().StrgPswdDigest = strong_password::Digest(QStringLiteral("abcdef"));
    const QString package = book_.file("branch.mdb");
    ASSERT_EQ(ops_->族谱备份(package, QStringLiteral("乙"), 7, QStringLiteral("pk")), 3);
    // Two tries under 庚: first the form leaves no digest and a message refuses the load, then the
    // digest of abcdef is given and the branch loads.
    for (const QString& digest : {QString(), strong_password::Digest(QStringLiteral("abcdef"))}) {
        // Cleared before each try, so only what the form sets counts.
        App().StrgPswdDigest.clear();
        Select(QStringLiteral("庚"));
        ui_->ExpectOpenFile(package);
        ui_->ExpectForm(QStringLiteral("FrmSetPswd"), [digest](QObject*) {
            App().FormParamString = QStringLiteral("?");
            App().FormParamString2 = QStringLiteral("pk");
            App().StrgPswdDigest = digest;
            return 1;
        });
        if (digest.isEmpty()) ui_->ExpectMsgBox(vb::OK);
        Menu("node_subboy");
    }
    // The second try ends on the form, with no message after it.
    EXPECT_TRUE(LastDialog().kind == QStringLiteral("Form"));
    // The package's names clash with the book's 乙 and 丁, so they come in as 乙[1] and 丁[1] under 庚.
    EXPECT_EQ(Column(QStringLiteral("乙[1]"), "father"), QStringLiteral("庚"));
    EXPECT_EQ(Column(QStringLiteral("丁[1]"), "father"), QStringLiteral("乙[1]"));
    EXPECT_EQ(ParentOf(QStringLiteral("乙[1]")), QStringLiteral("_庚"));  // the page rebuilt
}

TEST(ImportedPageTest, EncodingFromMarkMetaOrBytes) {
    const QString text = QStringLiteral("张三生平");
    // These bytes have no mark or meta, so the last case must be told from UTF-8 by its bytes
    // alone.
    const QByteArray gb = QStringEncoder("GB18030").encode(text);
    const QByteArray big5 = QStringEncoder("Big5").encode(QStringLiteral("張三"));
    // In order: UTF-8 with its byte-order mark, UTF-16 with its mark, a big5 meta charset, a
    // content-type meta naming gb2312, plain UTF-8 and bare GB18030; marks are dropped from the
    // text but meta tags stay.
    const struct {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"\xEF\xBB\xBF" + text.toUtf8(), text},
        {QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
         text},
        {"<meta charset=big5>" + big5, QStringLiteral("<meta charset=big5>張三")},
        {"<meta content='text/html; charset=gb2312'>" + gb,
         QStringLiteral("<meta content='text/html; charset=gb2312'>") + text},
        {text.toUtf8(), text},
        {gb, text},
    };
    for (const auto& c : cases) EXPECT_EQ(imported_page::Decode(c.bytes), c.expected);
    // CleanText lowercases the tags, empties the head, drops the script and the body's background
    // while keeping its id, and trims the outer spaces.
    EXPECT_EQ(imported_page::CleanText(
                  QStringLiteral("  <HTML><Head><title>t</title></HEAD><body background=\"b.png\" "
                                 "id=x><script>go()</script>正文</body></HTML>  "),
                  false)
                  .toStdString(),
              QStringLiteral("<html><head></head><body id=\"x\">正文</body></html>").toStdString());
    // With true the input is plain text: < is escaped, CR LF becomes <br> and a newline, and the
    // text is wrapped in html and body.
    EXPECT_EQ(imported_page::CleanText(QStringLiteral("a<b\r\nc"), true),
              QStringLiteral("<html><body>a&lt;b<br>\nc</body></html>"));
}

TEST_F(MarkingCommandsTest, AFolderOfPagesBecomesABranchWithItsPictures) {
    const QString top = book_.file("导入/张氏谱");
    const auto write = [&](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(top + "/" + relative).absolutePath());
        QFile file(top + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // 22 bytes: the PNG signature, then text.
    const QByteArray picture("\x89PNG\r\n\x1A\n picture bytes", 22);
    write("pics/p.png", picture);
    // The file name holds ' and %, and the page has a background, a script, a picture inside the
    // folder and one outside it.
    write("a'b%c.htm",
          QStringEncoder("GB18030").encode(QStringLiteral(
              "<html><head><title>x</title></head><body background='pics/p.png'><script>bad()</script>"
              "张三生平<img src=\"pics/p.png\"><img src='../outside.png'></body></html>")));
    write("Zhang/1.htm", QStringLiteral("李四").toUtf8());
    // Zhang and zhang differ only in case and member names compare without case, so both files
    // land under one parent member.
    write("zhang/2.htm", "two");       // one member name with Zhang under one parent
    write("部/Zhang/3.txt", "three");  // listed after both
    write("../outside.png", picture);
    SetNodesPerPage(5);
    EXPECT_EQ(Open().PageCount(), 2);
    Select(QStringLiteral("甲"));
    ui_->ExpectFolder(top);
    Menu("node_import");
    EXPECT_EQ(window_->PageCount(), 3);  // 13 members: the new ones can be reached
    EXPECT_EQ(ui_->log().back().text, QStringLiteral("请选择导入文件所在目录："));

    // The folder member takes the case of whichever folder came first, so it is read back and
    // compared in lower case.
    const QString zhang = Column(QStringLiteral("1.htm"), "father");
    EXPECT_EQ(zhang.toLower(), QStringLiteral("zhang"));
    // a'b%c.htm comes in as abc.htm, losing ' and % as a typed name does; the Zhang under 部
    // clashes with the first and becomes Zhang[1]; pics makes no member.
    const struct {
        const char* member;
        QString father;
    } members[] = {{"张氏谱", ""},     {"abc.htm", "张氏谱"}, {"2.htm", zhang},   {"部", "张氏谱"},
                   {"Zhang[1]", "部"}, {"3.txt", "Zhang[1]"}, {"pics", QString()}};
    for (const auto& m : members) {
        EXPECT_EQ(Exists(QString::fromUtf8(m.member)), !m.father.isNull()) << m.member;
        if (!m.father.isNull()) {
            EXPECT_EQ(Column(QString::fromUtf8(m.member), "father"), m.father) << m.member;
        }
    }
    EXPECT_EQ(ParentOf(QStringLiteral("3.txt")), QStringLiteral("_Zhang[1]"));
    EXPECT_EQ(ParentOf(QStringLiteral("张氏谱")), QString());

    QString page;
    ops_->GetAnyHtmlCode(QStringLiteral("abc.htm"), page);
    // The stored path is what picture_refs gives for the picture's canonical file address, and the
    // page must point at it.
    const QString stored = picture_refs::PictureFile(picture_refs::StoredReference(
        QStringLiteral("file://") + QFileInfo(top + "/pics/p.png").canonicalFilePath(), false));
    // A picture outside the folder is not the user's choice: its address goes.
    EXPECT_EQ(page.toStdString(), (QStringLiteral("<html><head></head><body>张三生平<img src=\"file://") +
                                   stored + QStringLiteral("\"><img></body></html>"))
                                      .toStdString());
    EXPECT_EQ(ops_->GnAnyImage(QStringLiteral("abc.htm")), 0);
    // The picture's bytes are written out to the stored path unchanged.
    QFile extracted(stored);
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll(), picture);
    ops_->GetAnyHtmlCode(QStringLiteral("1.htm"), page);
    EXPECT_EQ(page, QStringLiteral("李四"));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT count(*) FROM \"temp_px\"")).toInt(), 0);
}

// The names of folders and files are held to the rule of typed names (no file name holds "/"); two files
// whose names come to one are two members, each with its own page.
TEST_F(MarkingCommandsTest, FolderNamesLoseWhatATypedNameLoses) {
    const QString top = book_.file("导入/王氏");
    // A name holding / cannot be made as one folder, so those names are left out.
    const auto named = [](const OutsideName& n) { return !n.sent.contains('/'); };
    for (const OutsideName& n : OutsideNames()) {
        if (!named(n)) continue;
        QDir().mkpath(top + "/" + n.sent);
        QFile(top + "/" + n.sent + "/p.htm").open(QIODevice::WriteOnly);
    }
    // 乙%.htm loses % as a typed name does, so both files come to 乙.htm and one gets [1]; each
    // file's text is its own name.
    for (const QString file : {"乙.htm", "乙%.htm"})
        ASSERT_TRUE(EngineRequestWatch::Write(top + "/" + file, file));
    Open();
    Select(QStringLiteral("甲"));
    ui_->ExpectFolder(top);
    Menu("node_import");
    for (const OutsideName& n : OutsideNames())
        if (named(n)) {
            EXPECT_EQ(Column(n.kept, "father"), QStringLiteral("王氏")) << n.sent.toStdString();
        }
    QStringList pages(2);
    for (int i : {0, 1}) ops_->GetAnyHtmlCode(i ? "乙.htm[1]" : "乙.htm", pages[i]);
    // Compared as a set, since which file takes the plain name is not fixed.
    EXPECT_EQ(QSet<QString>(pages.begin(), pages.end()), QSet<QString>({"乙%.htm", "乙.htm"}));
}

// A failure anywhere leaves the book as it was; a file that cannot be read is named to the user.
TEST_F(MarkingCommandsTest, AFolderComesInWholeOrNotAtAll) {
    const QString top = book_.file("导入/李氏谱");
    for (const char* name : {"a.htm", "b.htm", "c/d.htm"}) {
        QDir().mkpath(QFileInfo(top + "/" + name).absolutePath());
        QFile file(top + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<p>") + name + "</p>");
    }
    // A file the system lists but cannot read, whoever reads it.
    ASSERT_TRUE(QFile::link("/proc/self/mem", top + "/e.htm"));
    const auto count = [&](const QString& sql) { return Db().Scalar(sql).toLongLong(); };
    const qint64 members = count("SELECT count(*) FROM \"本姓成员\"");
    dao::Database pages = dao::Database::Open(DescriptDbPath(), BookDbPassword());
    // The trigger makes the third page insert fail like a full disk, partway through the import;
    // the member count and the tree must then be unchanged.
    pages.Execute(
        "CREATE TRIGGER full BEFORE INSERT ON story WHEN (SELECT count(*) FROM story) >= 2 "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    pages.Close();
    Open();
    Select(QStringLiteral("甲"));
    ui_->ExpectFolder(top);
    ui_->ExpectMsgBox(vb::OK);
    Menu("node_import");
    EXPECT_EQ(LastDialog().style, vb::Critical);
    EXPECT_EQ(count("SELECT count(*) FROM \"本姓成员\""), members);
    EXPECT_FALSE(Nodes().Exists(QStringLiteral("_李氏谱")));

    // With the trigger gone the same folder comes in, e.htm named as left out.
    dao::Database::Open(DescriptDbPath(), BookDbPassword()).Execute("DROP TRIGGER full");
    ui_->ExpectFolder(top);
    ui_->ExpectMsgBox(vb::OK);
    Menu("node_import");
    EXPECT_EQ(LastDialog().text, QStringLiteral("以下文件不能读取，导入时没有带上：\n") + top + "/e.htm");
    EXPECT_EQ(count("SELECT count(*) FROM \"本姓成员\""), members + 6);
    EXPECT_EQ(Column(QStringLiteral("d.htm"), "father"), QStringLiteral("c"));
    EXPECT_TRUE(Nodes().Exists(QStringLiteral("_李氏谱")));
}

// A folder whose files lead out of it: page files linked to the program's environment and, climbing, to a
// secret, a linked picture, a linked folder, a named pipe for a page. Nothing outside is read, nothing
// waits; the pages that were not read are named, so is a script under a picture's name of the folder (a
// picture outside it only loses its address, as ever).
TEST_F(MarkingCommandsTest, AFolderImportReadsNothingOutsideTheFolder) {
    // The watch must be working first, or an empty list of opened files would prove nothing.
    EngineRequestWatch watch;
    ASSERT_TRUE(watch.Problem().isEmpty()) << watch.Problem().toStdString();
    const QString top = book_.file("导入/赵氏谱"), canary = watch.canary();
    ASSERT_TRUE(QDir().mkpath(top));
    ASSERT_TRUE(QFile::link("/proc/self/environ", top + "/家训.txt"));
    // A relative link that climbs out of the folder to the canary's secret.
    ASSERT_TRUE(QFile::link(QDir(top).relativeFilePath(canary) + "/secret.txt", top + "/祖父.txt"));
    // A picture linked outside and a folder linked to the canary: neither may be followed.
    ASSERT_TRUE(QFile::link(canary + "/photo.png", top + "/p.png") && QFile::link(canary, top + "/外"));
    // Opening a named pipe for reading waits for a writer, so the import must not open it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(top + "/管.htm").constData(), 0600), 0);
    ASSERT_TRUE(
        EngineRequestWatch::Write(top + "/父.htm", "<p>父</p><img src=\"p.png\"><img src=\"s.png\">"));
    // s.png holds a script, so its name alone must not make it a picture.
    ASSERT_TRUE(EngineRequestWatch::Write(top + "/s.png", "<script>document.title='x'</script>"));
    Open();
    Select(QStringLiteral("甲"));
    ui_->ExpectFolder(top);
    ui_->ExpectMsgBox(vb::OK);
    // Two messages follow the import: first the pages not read, then the files that are not
    // pictures.
    ui_->ExpectMsgBox(vb::OK);
    Menu("node_import");
    watch.Settle();
    // Nothing under the canary was opened.
    EXPECT_EQ(watch.seen().opened.join(", ").toStdString(), "");
    const auto& log = ui_->log();
    EXPECT_EQ(log[log.size() - 2].text.toStdString(),
              QString("以下文件不能读取，导入时没有带上：\n%1/家训.txt\n%1/祖父.txt\n%1/管.htm")
                  .arg(top)
                  .toStdString());
    EXPECT_EQ(LastDialog().text, "以下文件不是图片，导入时没有带上：\n" + top + "/s.png");
    // The readable page still comes in under the folder member.
    EXPECT_EQ(Column(QStringLiteral("父.htm"), "father"), QStringLiteral("赵氏谱"));
}

}  // namespace
