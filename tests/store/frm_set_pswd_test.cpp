/*
 * Tests the password dialog used for backup and restore by driving FrmSetPswd through its named
 * child widgets, while a scripted interaction answers and logs every message box. Each test puts a
 * mode and a file path into App().FormParamString and FormParamString2 and builds the form through
 * the form registry. It then types into boxes, clicks OK or Cancel, and reads the answers the form
 * writes back into those two strings and App().StrgPswdDigest. Package builds real
 * password-protected database files, some holding a concealed strong-password digest, for the
 * restore path to open, check and release.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "frame/app_state.h"
#include "frame/builtin_seeds.h"
#include "frame/dao_table.h"
#include "frame/db_connections.h"
#include "frame/language.h"
#include "frame/text_scramble.h"
#include "platform/dao/dao_database.h"
#include "platform/interaction/form_registry.h"
#include "platform/interaction/scripted_interaction.h"
#include "store/forms/frm_set_pswd.h"
#include "store/strong_password.h"
#include "support/scripted_ui.h"
#include "support/temp_book.h"

namespace {

// MD5 of "abcdef" and of "", as every MD5 gives them.
const QString kAbcdefDigest = QStringLiteral("E80B5017098950FC58AAD83C8C14978E");
const QString kEmptyDigest = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
// Refusal shown when a strong password holds characters that IsSingleByteText rejects; both backup
// and restore use it.
const QString kWide =
    QStringLiteral("强力密码只能使用英文字母、数字和半角符号，不能含有汉字或全角字符！请重新输入。");
// Refusal shown for each wrong strong password on restore, and again for every try once the tries
// run out.
const QString kWrongStrong = QStringLiteral("强力密码不正确！再试一次吧。");

// Converts the form's twip sizes to pixels at 15 twips per pixel, rounded. For example, 3630
// becomes 242, and 3130 (208.67) rounds to 209.
int Px(int twips) {
    return qRound(twips / 15.0);
}

// Notes whether the package had a lock file beside it while a question waited.
struct LockWatchingInteraction : ScriptedInteraction {
    // Full path of the lock file whose presence is sampled at each question.
    QString lock;
    // Sticky flag: once a question finds the lock file, later questions cannot clear it.
    bool lockedWhileAsking = false;
    int MsgBox(const QString& prompt, int style, const QString& title) override {
        lockedWhileAsking |= QFile::exists(lock);
        return ScriptedInteraction::MsgBox(prompt, style, title);
    }
};

class FrmSetPswdTest : public ::testing::Test {
protected:
    // Clears shared App() state, installs a fresh scripted interaction (the old one is kept in
    // previous_), and registers the form so FormRegistry::Create can build it by name.
    void SetUp() override {
        ResetAppState();
        ui = InstallScriptedInteraction(&previous_);
        FrmSetPswd::RegisterForm();
    }
    // Puts the saved interaction back and clears state again, then drops idle database connections
    // so no temporary package stays held open.
    void TearDown() override {
        SetInteraction(std::move(previous_));
        ResetAppState();
        dao::ReleaseAllIdleConnections();
    }

    // A package file with the database password pk and, when digest is given, the strong-password
    // record as the writer makes it.
    QString Package(const QString& name, const QString& digest = QString(), bool withRow = true) {
        // The file lives in the test's TempBook, and every package opens with the database
        // password pk.
        const QString path = book_.file(name);
        dao::Database db = dao::Database::Create(path, QStringLiteral("pk"));
        db.Execute(QStringLiteral("CREATE TABLE \"本姓成员\" (\"filial\" TEXT, \"father\" TEXT)"));
        // A null digest means no myStrgPswd table at all. An empty or real digest creates the
        // table, which HasRecord then reports.
        if (!digest.isNull()) {
            ClsDaoTable table;
            table.CreateTable(QStringLiteral("myStrgPswd"), db);
            table.AddField(QStringLiteral("myStrgPswd"), db, QStringLiteral("pswd"), ClsDaoTable::kText, 66,
                           true, QString());
            // withRow false leaves the table empty, so HasRecord is true but StoredDigest is
            // empty.
            if (withRow)
                db.Execute(QStringLiteral("INSERT INTO \"myStrgPswd\" (\"pswd\") VALUES (?)"),
                           {EncodeText(digest, DeriveKey(ServerText()))});
        }
        db.Close();
        dao::ReleaseIdleConnections(path);  // as a package another run wrote
        return path;
    }

    std::unique_ptr<FrmSetPswd> Open(const QString& mode, const QString& path) {
        // The form reads its mode and file path from these two strings when it loads, so they must
        // be set before Create.
        App().FormParamString = mode;
        App().FormParamString2 = path;
        // If the registry returns a null or a different class, qobject_cast yields null, and tests
        // assert on that.
        return std::unique_ptr<FrmSetPswd>(
            qobject_cast<FrmSetPswd*>(FormRegistry::Create(QStringLiteral("FrmSetPswd"))));
    }

    template <typename T = QWidget>
    static T* Get(FrmSetPswd* form, const char* name) {
        // Looks the control up by object name, so the names must match the form's exactly,
        // including forms like Label2(0).
        T* w = form->findChild<T*>(QString::fromUtf8(name));
        // A missing control is a non-fatal failure naming the control; the null pointer is still
        // returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Type(FrmSetPswd* form, const char* box, const QString& text) {
        Get<QLineEdit>(form, box)->setText(text);
    }
    static void Strong(FrmSetPswd* form, const QString& first, const QString& second) {
        Type(form, "Txtstrgpswd", first);
        Type(form, "TxtStrgPswd2", second);
    }
    static void Tick(FrmSetPswd* form, bool on) { Get<QCheckBox>(form, "ChkStrgPswd")->setChecked(on); }
    static void OK(FrmSetPswd* form) { Get<QPushButton>(form, "CmdOK")->click(); }
    // isVisibleTo judges visibility relative to the form, so the check works without ever showing
    // the window.
    static bool Shown(FrmSetPswd* form, const char* name) { return Get(form, name)->isVisibleTo(form); }

    // The texts and styles of the message boxes since the last call.
    QList<QPair<QString, int>> Messages() {
        QList<QPair<QString, int>> out;
        // Starts at seen_, so each call reports only message boxes logged since the previous call,
        // skipping other kinds of log entry.
        for (size_t i = seen_; i < ui->log().size(); ++i)
            if (ui->log()[i].kind == "MsgBox") out.append({ui->log()[i].text, ui->log()[i].style});
        seen_ = ui->log().size();
        return out;
    }
    // A list with one message; style 16 is the style every plain refusal in these tests carries.
    static QList<QPair<QString, int>> One(const QString& text, int style = 16) { return {{text, style}}; }

    // The outcome of a refused or cancelled OK: the result is 0 and all three answer strings are
    // empty.
    static void ExpectNoAnswer(FrmSetPswd* form) {
        EXPECT_EQ(form->result(), 0);
        EXPECT_EQ(App().FormParamString, QString());
        EXPECT_EQ(App().FormParamString2, QString());
        EXPECT_EQ(App().StrgPswdDigest, QString());
    }

    ScriptedInteraction* ui = nullptr;
    TempBook book_;

private:
    std::unique_ptr<Interaction> previous_;
    size_t seen_ = 0;
};

TEST(StrongPasswordTest, OnlySingleByteCharactersMakeADigest) {
    // Plain ASCII, including blanks, quotes and the empty string, counts as single-byte.
    for (const QString& ok : {QStringLiteral("abcdef"), QStringLiteral("A1 !~?#%'\"[]"), QString()})
        EXPECT_TRUE(strong_password::IsSingleByteText(ok)) << ok.toStdString();
    for (const QString& wide :
         {QStringLiteral("密码abcdef"), QStringLiteral("ａｂｃｄｅｆ"), QStringLiteral("abc😀def"),
          QStringLiteral("abcé12"), QStringLiteral("ab\u200Bcdef")}) {
        // Rejected: CJK, full-width letters, an emoji, an accented letter and a zero-width space;
        // Digest refuses each with an empty string.
        EXPECT_FALSE(strong_password::IsSingleByteText(wide)) << wide.toStdString();
        EXPECT_EQ(strong_password::Digest(wide), QString()) << wide.toStdString();
    }
    // The digest is of the text without its blanks at the ends, in upper-case hex.
    EXPECT_EQ(strong_password::Digest(QStringLiteral("  abcdef ")), kAbcdefDigest);
    // A string of blanks trims to empty and so yields the empty-text digest rather than an empty
    // string.
    EXPECT_EQ(strong_password::Digest(QStringLiteral("      ")), kEmptyDigest);
    // Concealing uses the same encoding Package writes into myStrgPswd, so StoredDigest can reveal
    // what Package stored.
    EXPECT_EQ(strong_password::ConcealDigest(kAbcdefDigest),
              EncodeText(kAbcdefDigest, DeriveKey(ServerText())));
    EXPECT_NE(strong_password::ConcealDigest(kAbcdefDigest), kAbcdefDigest);
    EXPECT_EQ(strong_password::RevealDigest(strong_password::ConcealDigest(kAbcdefDigest)), kAbcdefDigest);
}

TEST_F(FrmSetPswdTest, PackageRecordIsFoundAndRead) {
    const QString with = Package(QStringLiteral("with.mdb"), kAbcdefDigest);
    const QString without = Package(QStringLiteral("without.mdb"));
    // A table with no row: HasRecord is still true, while StoredDigest gives an empty string.
    const QString empty = Package(QStringLiteral("empty.mdb"), kAbcdefDigest, false);
    dao::Database db = dao::Database::Open(with, QStringLiteral("pk"));
    EXPECT_TRUE(strong_password::HasRecord(db));
    EXPECT_EQ(strong_password::StoredDigest(db), kAbcdefDigest);
    db = dao::Database::Open(without, QStringLiteral("pk"));
    EXPECT_FALSE(strong_password::HasRecord(db));
    EXPECT_EQ(strong_password::StoredDigest(db), QString());
    db = dao::Database::Open(empty, QStringLiteral("pk"));
    EXPECT_TRUE(strong_password::HasRecord(db));
    EXPECT_EQ(strong_password::StoredDigest(db), QString());
    db.Close();

    QString description;
    // With a wrong password, TryOpenDbExclusive passes back the engine's error number 3031 and its
    // description, and leaves ExclusiveDb closed.
    EXPECT_EQ(TryOpenDbExclusive(with, QStringLiteral("bad"), &description), 3031);
    EXPECT_EQ(description, QStringLiteral("不是有效的密码。"));
    EXPECT_FALSE(App().ExclusiveDb.isOpen());
    EXPECT_EQ(TryOpenDbExclusive(with, QStringLiteral("pk"), &description), 0);
    EXPECT_TRUE(App().ExclusiveDb.exclusive());
}

TEST_F(FrmSetPswdTest, BackupLayoutGrowsWithTheStrongPasswordBoxes) {
    // Seeds a stale digest to show that loading the form clears it.
    App().StrgPswdDigest = QStringLiteral("left over");
    auto form = Open(QStringLiteral("b"), QStringLiteral("/tmp/家谱.mdb"));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsRestoreMode());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("备份->设置密码保护"));
    EXPECT_EQ(form->HeightTwips(), 3630);
    EXPECT_EQ(form->height(), Px(3630));
    EXPECT_EQ(Get<QLineEdit>(form.get(), "Txtfile")->text(), QStringLiteral("/tmp/家谱.mdb"));
    EXPECT_EQ(Get<QLabel>(form.get(), "Label1")->text(), QStringLiteral("数据库文件："));
    EXPECT_EQ(Get<QLabel>(form.get(), "Label2(0)")->text(), QStringLiteral("请输入密码："));
    EXPECT_EQ(Get<QLabel>(form.get(), "Label2(1)")->text(), QStringLiteral("请再次输入密码："));
    EXPECT_EQ(Get<QPushButton>(form.get(), "CmdOK")->text(), QStringLiteral("确  认"));
    EXPECT_EQ(Get<QPushButton>(form.get(), "CmdCancel")->text(), QStringLiteral("取  消"));
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(), QStringLiteral("启用强力加密"));
    // Backup mode shows both database password rows; the strong-password boxes stay hidden until
    // the box is ticked.
    for (const char* name : {"TxtPswd1", "TxtPswd2", "Label2(1)", "ChkStrgPswd", "Image1", "Image4"})
        EXPECT_TRUE(Shown(form.get(), name)) << name;
    EXPECT_FALSE(Shown(form.get(), "Txtstrgpswd"));
    EXPECT_FALSE(Shown(form.get(), "TxtStrgPswd2"));
    for (const char* name : {"TxtPswd1", "TxtPswd2", "Txtstrgpswd", "TxtStrgPswd2"}) {
        EXPECT_EQ(Get<QLineEdit>(form.get(), name)->echoMode(), QLineEdit::Password) << name;
        // Character 3 is 'P' only in TxtPswd1 and TxtPswd2, so the database password boxes allow
        // 11 characters and the strong boxes 100.
        EXPECT_EQ(Get<QLineEdit>(form.get(), name)->maxLength(), name[3] == 'P' ? 11 : 100) << name;
    }
    // Loading empties the answers: closing the window reads as cancel.
    EXPECT_EQ(App().FormParamString, QString());
    EXPECT_EQ(App().FormParamString2, QString());
    EXPECT_EQ(App().StrgPswdDigest, QString());

    Tick(form.get(), true);
    // Ticking adds 780 twips (3630 to 4410) and reveals both strong boxes; unticking undoes both.
    EXPECT_EQ(form->HeightTwips(), 4410);
    EXPECT_EQ(form->height(), Px(4410));
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(),
              QStringLiteral("启用强力加密，请输入强力密码："));
    EXPECT_TRUE(Shown(form.get(), "Txtstrgpswd"));
    EXPECT_TRUE(Shown(form.get(), "TxtStrgPswd2"));
    Tick(form.get(), false);
    EXPECT_EQ(form->HeightTwips(), 3630);
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(), QStringLiteral("启用强力加密"));
    EXPECT_FALSE(Shown(form.get(), "Txtstrgpswd"));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(FrmSetPswdTest, RestoreLayoutDropsTheSecondRowAndMovesUp) {
    // A backup form opened only as the reference layout for restore positions.
    auto backup = Open(QStringLiteral("b"), QString());
    auto form = Open(QStringLiteral("?"), QStringLiteral("/tmp/p.mdb"));
    // Mode "?" selects restore; the tests also show that "b" and "backup" select backup.
    EXPECT_TRUE(form->IsRestoreMode());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("恢复->验证密码"));
    // Restore drops the second password row, so the form is 500 twips shorter than backup's 3630.
    EXPECT_EQ(form->HeightTwips(), 3130);
    EXPECT_EQ(form->height(), Px(3130));
    EXPECT_FALSE(Shown(form.get(), "TxtPswd2"));
    EXPECT_FALSE(Shown(form.get(), "Label2(1)"));
    EXPECT_TRUE(Shown(form.get(), "TxtPswd1"));
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(), QStringLiteral("启用强力解密"));
    for (const char* name : {"CmdOK", "CmdCancel", "ChkStrgPswd", "Txtstrgpswd", "TxtStrgPswd2"}) {
        const int top = Get(backup.get(), name)->y();
        // Turns the backup pixel top back into twips, lifts it by 500 and converts again. A top of
        // 200 pixels gives Px(2500), which is 167.
        EXPECT_EQ(Get(form.get(), name)->y(), Px(top * 15 - 500)) << name;
    }
    // The first password row sits above the dropped row, so it keeps its place.
    EXPECT_EQ(Get(form.get(), "TxtPswd1")->y(), Get(backup.get(), "TxtPswd1")->y());

    Tick(form.get(), true);
    // Ticking adds the same 780 twips as in backup, giving 3910.
    EXPECT_EQ(form->HeightTwips(), 3910);
    EXPECT_EQ(form->height(), Px(3910));
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(),
              QStringLiteral("启用强力解密，请输入强力密码："));
    EXPECT_TRUE(Shown(form.get(), "Txtstrgpswd"));
    EXPECT_EQ(Get(form.get(), "Image4")->y(), Px(2770));
    Tick(form.get(), false);
    EXPECT_EQ(form->HeightTwips(), 3130);
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(), QStringLiteral("启用强力解密"));
    EXPECT_FALSE(Shown(form.get(), "TxtStrgPswd2"));
}

TEST_F(FrmSetPswdTest, BackupAnswersTheModePasswordAndDigest) {
    auto form = Open(QStringLiteral("backup"), QStringLiteral("/tmp/p.mdb"));
    Type(form.get(), "TxtPswd1", QStringLiteral("secret"));
    Type(form.get(), "TxtPswd2", QStringLiteral("secret"));
    OK(form.get());
    // Without the box ticked, the database password is the only answer and the digest stays empty.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(App().FormParamString, QStringLiteral("backup"));
    EXPECT_EQ(App().FormParamString2, QStringLiteral("secret"));
    EXPECT_EQ(App().StrgPswdDigest, QString());

    // Blanks at the ends must agree in both boxes but are not part of the digest; two empty database
    // passwords agree.
    form = Open(QStringLiteral("b"), QStringLiteral("/tmp/p.mdb"));
    Tick(form.get(), true);
    // Padded the same way in both boxes, the text passes; the digest is of the trimmed "abcdef".
    Strong(form.get(), QStringLiteral(" abcdef  "), QStringLiteral(" abcdef  "));
    OK(form.get());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(App().FormParamString, QStringLiteral("b"));
    // Both database password boxes are empty; they agree, and the empty password is the answer.
    EXPECT_EQ(App().FormParamString2, QString());
    EXPECT_EQ(App().StrgPswdDigest, kAbcdefDigest);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(FrmSetPswdTest, BackupRefusesBadPasswordsAndStaysOpen) {
    auto form = Open(QStringLiteral("b"), QStringLiteral("/tmp/p.mdb"));
    Type(form.get(), "TxtPswd1", QStringLiteral("pw"));
    Type(form.get(), "TxtPswd2", QStringLiteral("pw"));
    Tick(form.get(), true);
    // Queues one OK for each of the seven refusals below. AllConsumed at the end proves exactly
    // seven boxes appeared.
    for (int i = 0; i < 7; ++i) ui->ExpectMsgBox(vb::OK);

    // Five characters are too short, while six ("abcdef") are accepted later.
    Strong(form.get(), QStringLiteral("abcde"), QStringLiteral("abcde"));
    OK(form.get());
    EXPECT_EQ(Messages(), One(QStringLiteral("强力密码太短。")));
    ExpectNoAnswer(form.get());

    // Blanks do not make a strong password long enough to protect a backup.
    Strong(form.get(), QStringLiteral("      "), QStringLiteral("      "));
    OK(form.get());
    // Length counts after trimming: "  abcd" is only four characters.
    Strong(form.get(), QStringLiteral("  abcd"), QStringLiteral("  abcd"));
    OK(form.get());
    EXPECT_EQ(Messages(), One(QStringLiteral("强力密码太短。")) + One(QStringLiteral("强力密码太短。")));

    Strong(form.get(), QStringLiteral("abcdef"), QStringLiteral("abcdeF"));
    OK(form.get());
    // On a mismatch only the second strong box is cleared; the first keeps its text.
    EXPECT_EQ(Messages(), One(QStringLiteral("强力密码不一致！请再试一次。")));
    EXPECT_EQ(Get<QLineEdit>(form.get(), "TxtStrgPswd2")->text(), QString());
    EXPECT_EQ(Get<QLineEdit>(form.get(), "Txtstrgpswd")->text(), QStringLiteral("abcdef"));

    // A character outside the one-byte code page would drop out of the digest: refused, nothing lost.
    Strong(form.get(), QStringLiteral("家谱abcdef"), QStringLiteral("家谱abcdef"));
    OK(form.get());
    Strong(form.get(), QStringLiteral("ａｂｃｄｅｆ"), QStringLiteral("ａｂｃｄｅｆ"));
    OK(form.get());
    EXPECT_EQ(Messages(), One(kWide) + One(kWide));
    // A wide-character refusal leaves both boxes as typed.
    EXPECT_EQ(Get<QLineEdit>(form.get(), "TxtStrgPswd2")->text(), QStringLiteral("ａｂｃｄｅｆ"));
    ExpectNoAnswer(form.get());

    Strong(form.get(), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    // The strong passwords now agree, so the database mismatch is what is reported, and it clears
    // TxtPswd2.
    Type(form.get(), "TxtPswd2", QStringLiteral("pW"));
    OK(form.get());
    EXPECT_EQ(Messages(), One(QStringLiteral("密码不一致！请再试一次。")));
    EXPECT_EQ(Get<QLineEdit>(form.get(), "TxtPswd2")->text(), QString());
    ExpectNoAnswer(form.get());

    Type(form.get(), "TxtPswd2", QStringLiteral("pw"));
    OK(form.get());
    // Once the second box is retyped, everything agrees and the dialog accepts with both answers.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(App().StrgPswdDigest, kAbcdefDigest);
    EXPECT_EQ(App().FormParamString2, QStringLiteral("pw"));
    EXPECT_TRUE(ui->AllConsumed());
}

TEST_F(FrmSetPswdTest, CancelAnswersNothingAndLeavesNoDigest) {
    auto form = Open(QStringLiteral("b"), QStringLiteral("/tmp/p.mdb"));
    Type(form.get(), "TxtPswd1", QStringLiteral("pw"));
    Type(form.get(), "TxtPswd2", QStringLiteral("other"));
    Tick(form.get(), true);
    Strong(form.get(), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    ui->ExpectMsgBox(vb::OK);
    OK(form.get());
    EXPECT_EQ(Messages(), One(QStringLiteral("密码不一致！请再试一次。")));
    // Cancel after a failed OK still gives Rejected and no answers, even though a strong password
    // was typed.
    Get<QPushButton>(form.get(), "CmdCancel")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    ExpectNoAnswer(form.get());
}

TEST_F(FrmSetPswdTest, RestoreWithoutRecordAnswersAtOnceAndReleasesThePackage) {
    const QString path = Package(QStringLiteral("plain.mdb"));
    auto form = Open(QStringLiteral("?"), path);
    Type(form.get(), "TxtPswd1", QStringLiteral("pk"));
    // Without a strong-password record, one OK with the right database password accepts at once,
    // with no message.
    OK(form.get());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(App().FormParamString, QStringLiteral("?"));
    EXPECT_EQ(App().FormParamString2, QStringLiteral("pk"));
    EXPECT_EQ(App().StrgPswdDigest, QString());
    EXPECT_TRUE(Messages().isEmpty());
    // Checking the file must not leave it held: the exclusive handle is closed and the file is
    // free.
    EXPECT_FALSE(App().ExclusiveDb.isOpen());
    EXPECT_FALSE(dao::IsFileInUse(path));
}

TEST_F(FrmSetPswdTest, RestoreShowsTheEngineErrorForAWrongPasswordOrMissingFile) {
    const QString path = Package(QStringLiteral("plain.mdb"));
    auto form = Open(QStringLiteral("?"), path);
    Type(form.get(), "TxtPswd1", QStringLiteral("wrong"));
    ui->ExpectMsgBox(vb::OK);
    OK(form.get());
    // A wrong database password shows the engine's own description of the error.
    EXPECT_EQ(Messages(), One(QStringLiteral("不是有效的密码。")));
    ExpectNoAnswer(form.get());
    EXPECT_FALSE(App().ExclusiveDb.isOpen());

    const QString missing = book_.file(QStringLiteral("gone.mdb"));
    form = Open(QStringLiteral("?"), missing);
    ui->ExpectMsgBox(vb::OK);
    OK(form.get());
    // A missing file shows the engine's not-found text, which carries the path.
    EXPECT_EQ(Messages(), One(QStringLiteral("找不到文件 '%1'。").arg(missing)));
    ExpectNoAnswer(form.get());
}

TEST_F(FrmSetPswdTest, RestoreWithRecordTicksTheBoxAndChecksTheStrongPassword) {
    const QString path = Package(QStringLiteral("strong.mdb"), kAbcdefDigest);
    auto form = Open(QStringLiteral("?"), path);
    Type(form.get(), "TxtPswd1", QStringLiteral("pk"));
    ui->ExpectMsgBox(vb::OK);
    // The box is unticked and empty, yet the file holds a record.
    OK(form.get());
    // The record ticks the box; the boxes are still empty, so that counts as one wrong try.
    EXPECT_EQ(Messages(), One(kWrongStrong));
    EXPECT_TRUE(Get<QCheckBox>(form.get(), "ChkStrgPswd")->isChecked());
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(),
              QStringLiteral("启用强力解密，请输入强力密码："));
    EXPECT_EQ(form->HeightTwips(), 3910);
    EXPECT_TRUE(Shown(form.get(), "Txtstrgpswd"));
    // The empty entry is counted, so the counter reads 1 after the first OK.
    EXPECT_EQ(form->WrongStrongPasswords(), 1);
    ExpectNoAnswer(form.get());
    // The file is released between tries, so a wrong guess leaves it free.
    EXPECT_FALSE(dao::IsFileInUse(path));

    Strong(form.get(), QStringLiteral("abcdeg"), QStringLiteral("abcdeg"));
    ui->ExpectMsgBox(vb::OK);
    OK(form.get());
    EXPECT_EQ(Messages(), One(kWrongStrong));
    EXPECT_EQ(form->WrongStrongPasswords(), 2);

    // The trailing blank is trimmed before hashing, so this matches the stored digest.
    Strong(form.get(), QStringLiteral("abcdef "), QStringLiteral("abcdef "));
    OK(form.get());
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(App().FormParamString, QStringLiteral("?"));
    EXPECT_EQ(App().FormParamString2, QStringLiteral("pk"));
    EXPECT_EQ(App().StrgPswdDigest, kAbcdefDigest);
    EXPECT_FALSE(App().ExclusiveDb.isOpen());
}

TEST_F(FrmSetPswdTest, AfterFiveWrongStrongPasswordsNothingIsChecked) {
    const QString path = Package(QStringLiteral("strong.mdb"), kAbcdefDigest);
    auto form = Open(QStringLiteral("?"), path);
    Type(form.get(), "TxtPswd1", QStringLiteral("pk"));
    Tick(form.get(), true);
    Strong(form.get(), QStringLiteral("zzzzzz"), QStringLiteral("zzzzzz"));
    // Six OKs are queued: five wrong tries, plus the sixth OK below.
    for (int i = 0; i < 6; ++i) ui->ExpectMsgBox(vb::OK);
    for (int i = 0; i < 5; ++i) OK(form.get());
    EXPECT_EQ(form->WrongStrongPasswords(), 5);
    Strong(form.get(), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    // After five wrong tries even the right password is refused with the same message, and the
    // counter stays at 5.
    OK(form.get());
    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 6);
    for (const auto& m : shown) EXPECT_EQ(m, qMakePair(kWrongStrong, 16));
    EXPECT_EQ(form->WrongStrongPasswords(), 5);
    ExpectNoAnswer(form.get());
    EXPECT_FALSE(App().ExclusiveDb.isOpen());
}

TEST_F(FrmSetPswdTest, RestoreForcedWithoutRecordAsksTwice) {
    const QString path = Package(QStringLiteral("plain.mdb"));
    const QString ask1 = QStringLiteral("并未发现强力加密记录，是否下定决心强制执行强力解密？");
    const QString ask2 = QStringLiteral("强力解密前需备份所有数据，否则可能导致系统不能运行!,已做好了吗？");
    // The chosen package is let go before the questions: a kill then leaves nothing beside it.
    auto* watch = new LockWatchingInteraction;
    watch->lock = QFileInfo(path).canonicalFilePath() + ".lck";
    SetInteraction(std::unique_ptr<Interaction>(ui = watch));
    auto form = Open(QStringLiteral("?"), path);
    Type(form.get(), "TxtPswd1", QStringLiteral("pk"));
    Tick(form.get(), true);
    Strong(form.get(), QStringLiteral("abcdef"), QStringLiteral("abcdef"));

    // Declining the first question unticks the box and shrinks the form back to 3130 twips, with
    // no answer.
    ui->ExpectMsgBox(vb::No);
    OK(form.get());
    EXPECT_EQ(Messages(), One(ask1, 260));
    EXPECT_FALSE(Get<QCheckBox>(form.get(), "ChkStrgPswd")->isChecked());
    EXPECT_EQ(form->HeightTwips(), 3130);
    ExpectNoAnswer(form.get());
    EXPECT_FALSE(App().ExclusiveDb.isOpen());

    Tick(form.get(), true);
    ui->ExpectMsgBox(vb::Yes);
    // Accepting the first question but declining the second keeps the box ticked and still gives
    // no answer.
    ui->ExpectMsgBox(vb::No);
    OK(form.get());
    EXPECT_EQ(Messages(), One(ask1, 260) + One(ask2, 308));
    EXPECT_TRUE(Get<QCheckBox>(form.get(), "ChkStrgPswd")->isChecked());
    ExpectNoAnswer(form.get());

    // Answering yes to both forces the strong-password answer from the typed text, with no tries
    // counted.
    ui->ExpectMsgBox(vb::Yes);
    ui->ExpectMsgBox(vb::Yes);
    OK(form.get());
    EXPECT_EQ(Messages(), One(ask1, 260) + One(ask2, 308));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(App().FormParamString, QStringLiteral("?"));
    EXPECT_EQ(App().StrgPswdDigest, kAbcdefDigest);
    EXPECT_EQ(form->WrongStrongPasswords(), 0);
    // The package was never locked while a question was open.
    EXPECT_FALSE(watch->lockedWhileAsking);
}

TEST_F(FrmSetPswdTest, RestoreRefusesAWideStrongPasswordBeforeTouchingTheFile) {
    const QString path = Package(QStringLiteral("strong.mdb"), kAbcdefDigest);
    auto form = Open(QStringLiteral("?"), path);
    Type(form.get(), "TxtPswd1", QStringLiteral("pk"));
    Tick(form.get(), true);
    Strong(form.get(), QStringLiteral("族谱abcdef"), QStringLiteral("族谱abcdef"));
    ui->ExpectMsgBox(vb::OK);
    // A wide strong password is refused before the file is opened, so it does not count as a wrong
    // try.
    OK(form.get());
    EXPECT_EQ(Messages(), One(kWide));
    EXPECT_EQ(form->WrongStrongPasswords(), 0);
    ExpectNoAnswer(form.get());

    // Text typed while the box was shown stays behind when it is unticked; the record ticks it again.
    Tick(form.get(), false);
    // After unticking, the record ticks the box again, and the text left in it meets the same
    // refusal.
    ui->ExpectMsgBox(vb::OK);
    OK(form.get());
    EXPECT_EQ(Messages(), One(kWide));
    EXPECT_EQ(form->WrongStrongPasswords(), 0);
    ExpectNoAnswer(form.get());
    EXPECT_FALSE(App().ExclusiveDb.isOpen());
}

TEST_F(FrmSetPswdTest, TraditionalInterfaceConvertsCaptionsAndMessages) {
    // Language 1 with a previous language of 0 makes the form convert its captions and messages
    // through the translator.
    App().Translator = std::make_shared<ClsLanguage>();
    App().LanguageId = 1;
    App().PrevLanguageId = 0;
    auto form = Open(QStringLiteral("?"), QStringLiteral("/tmp/p.mdb"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("恢復->驗證密碼"));
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(), QStringLiteral("啟用強力解密"));
    Tick(form.get(), true);
    EXPECT_EQ(Get<QCheckBox>(form.get(), "ChkStrgPswd")->text(),
              QStringLiteral("啟用強力解密，請輸入強力密碼："));
    Strong(form.get(), QStringLiteral("abc"), QStringLiteral("abc"));
    ui->ExpectMsgBox(vb::OK);
    OK(form.get());
    // The too-short refusal is converted as well.
    EXPECT_EQ(Messages(), One(QStringLiteral("強力密碼太短。")));
}

TEST_F(FrmSetPswdTest, ShownByNameAndEnterMovesOn) {
    const QString path = Package(QStringLiteral("plain.mdb"));
    App().FormParamString = QStringLiteral("?");
    App().FormParamString2 = path;
    // The scripted interaction builds the form itself when ShowForm names it; the callback types
    // the password, clicks OK, and returns the result as ShowForm's value.
    ui->ExpectForm(QStringLiteral("FrmSetPswd"), [](QObject* object) {
        auto* form = qobject_cast<FrmSetPswd*>(object);
        if (!form) return -1;
        form->findChild<QLineEdit*>(QStringLiteral("TxtPswd1"))->setText(QStringLiteral("pk"));
        form->findChild<QPushButton*>(QStringLiteral("CmdOK"))->click();
        return form->result();
    });
    // ShowForm returns 1 because the callback's OK accepted the dialog.
    EXPECT_EQ(UI().ShowForm(QStringLiteral("FrmSetPswd"), true), 1);
    EXPECT_EQ(App().FormParamString, QStringLiteral("?"));
    EXPECT_EQ(App().FormParamString2, QStringLiteral("pk"));

    auto form = Open(QStringLiteral("b"), path);
    form->show();
    form->activateWindow();
    // Key focus needs an active window, so the test skips where no window can be activated.
    if (!QTest::qWaitForWindowActive(form.get())) GTEST_SKIP() << "no window activation";
    auto* first = Get<QLineEdit>(form.get(), "TxtPswd1");
    first->setFocus();
    // Enter moves focus to the next box instead of accepting the dialog: first Return, then the
    // keypad Enter.
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Get(form.get(), "TxtPswd2"));
    QTest::keyClick(Get(form.get(), "TxtPswd2"), Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), Get(form.get(), "ChkStrgPswd"));
    // The result stays 0 and the form stays open, so Enter never pressed OK.
    EXPECT_EQ(form->result(), 0);
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
