/*
 * Tests the program's entry procedure `MainProc::Main`, its single-copy lock, and the launcher
 * form `mQentaraQp`: how the launcher loads, how it switches language, how it restores the last
 * account, its version check on `Timer1`, its commands and its shut-down. Each test runs against a
 * temporary book and its own settings folder. A scripted interaction stands in for every message
 * box and window. Tests queue the answers they expect with `ExpectMsgBox` and `ExpectForm`, then
 * read the log of kind, text and style that the script records. The fixture's set-up and tear-down
 * put the settings path, the app state, the interaction and the launcher's form registration in
 * place and then take them back, so that no test sees what another left.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/forms/launcher_form.h"
#include "app/startup.h"
#include "frame/app_settings.h"
#include "frame/app_state.h"
#include "frame/book_schema.h"
#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "frame/language.h"
#include "online/user_record.h"
#include "platform/bookdir.h"
#include "platform/dao/dao_database.h"
#include "platform/interaction/form_registry.h"
#include "platform/interaction/scripted_interaction.h"
#include "store/data_ops.h"
#include "support/scripted_ui.h"
#include "support/temp_book.h"
#include "support/test_http_server.h"
#include "support/test_settings.h"

namespace {

// The object names of the launcher's actions, in the order `captions` reads them. The two caption
// lists below match this order index by index.
const QStringList kMenuNames = {
    QStringLiteral("m_recipe"),      QStringLiteral("m_sysset"), QStringLiteral("b_test"),
    QStringLiteral("online_update"), QStringLiteral("m_SvrAB"),  QStringLiteral("b_language"),
    QStringLiteral("b_china"),       QStringLiteral("b_taiwan"), QStringLiteral("b_connect")};
// Expected captions in Simplified Chinese. The three language entries keep the same English text
// in both lists, so only the other six show a change of language.
const QStringList kSimplified = {QStringLiteral("我的族谱"),
                                 QStringLiteral("系统设置"),
                                 QStringLiteral("测试"),
                                 QStringLiteral("在线升级"),
                                 QStringLiteral("在线客服"),
                                 QStringLiteral("Language"),
                                 QStringLiteral("Simplified Chinese"),
                                 QStringLiteral("Traditional Chinese"),
                                 QStringLiteral("联络信息")};
// The same captions after conversion to Traditional Chinese, as the launcher shows them with
// language 1.
const QStringList kTraditional = {QStringLiteral("我的族譜"),
                                  QStringLiteral("系統設置"),
                                  QStringLiteral("測試"),
                                  QStringLiteral("在線升級"),
                                  QStringLiteral("在線客服"),
                                  QStringLiteral("Language"),
                                  QStringLiteral("Simplified Chinese"),
                                  QStringLiteral("Traditional Chinese"),
                                  QStringLiteral("聯絡信息")};

// Answers every request, GET /data/newver.txt among them, with the version it is given.
class VersionServer : public TestHttpServer {
public:
    // The body is served as it is given. Tests pass versions with a leading "-" or with trailing
    // spaces and a line break to check what the launcher trims before it offers them.
    explicit VersionServer(const QByteArray& version) { answer("/", "200 OK", version, "text/plain"); }
};

// A window that will not close, as the main window while its page is being edited.
class StubbornWindow : public QWidget {
protected:
    // Ignoring the close event keeps this window open when the launcher closes the others. The
    // shut-down test relies on this.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Each test needs the settings path, the app state and the scripted interaction to be in place
// before any launcher or `Main` call reads them. `TearDown` undoes these in reverse so that the
// next test starts clean.
class StartupLauncherTest : public ::testing::Test {
protected:
    // The settings path is redirected first, before `ResetAppState` or anything else can read or
    // write settings. `InstallScriptedInteraction` hands the interaction it replaces to
    // `previous_`, so it can be put back. Registering the form lets `Main` and the commands build
    // the launcher by name.
    void SetUp() override {
        // Settings of this test only, never those of another test running beside it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        ResetAppState();
        script_ = InstallScriptedInteraction(&previous_);
        mQentaraQp::Register();
    }
    // Releasing the single-copy lock here lets a test that leaves the lock held be followed by one
    // that acquires it. The settings path goes back to the shared test folder last, after the app
    // state that may still use it has been reset.
    void TearDown() override {
        FormRegistry::Unregister(QStringLiteral("mQentaraQp"));
        MainProc::ReleaseSingleCopyLock();
        SetInteraction(std::move(previous_));
        ResetAppState();
        dao::ReleaseAllIdleConnections();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, TestSettingsDir());
    }

    // A missing action yields "<missing name>" instead of a null dereference, so a failed
    // comparison names the absent action.
    static QStringList captions(const mQentaraQp& form) {
        QStringList out;
        for (const QString& name : kMenuNames) {
            const QAction* action = form.findChild<QAction*>(name);
            out << (action ? action->text() : QStringLiteral("<missing %1>").arg(name));
        }
        return out;
    }
    // Each logged interaction becomes "kind:text", for example "Form:mQentaraQp", so a whole
    // sequence of dialogs compares as one list.
    QStringList dialogKinds() const {
        QStringList out;
        for (const auto& r : script_->log()) out << r.kind + u':' + r.text;
        return out;
    }

    // Declared before `book_`, so the settings folder exists before the temporary book is built
    // and outlives it on destruction.
    QTemporaryDir settingsDir_;
    TempBook book_;
    ScriptedInteraction* script_ = nullptr;
    std::unique_ptr<Interaction> previous_;
};

// ---- Entry procedure and the single-copy check

TEST_F(StartupLauncherTest, SecondStartAnsweredNoEndsBeforeAnythingIsTouched) {
    // Holding the lock inside the test makes `Main` find another copy already running in the book
    // folder.
    SingleCopyLock firstCopy(GetAppPath());
    ASSERT_TRUE(firstCopy.acquired());
    App().ChildInputStyle = 2;
    // Answering No is the only answer queued. Any further dialog would show in the log, and the
    // size check below catches it.
    script_->ExpectMsgBox(vb::No);

    // `Main` returns false when the start ends without the launcher.
    EXPECT_FALSE(MainProc::Main());

    ASSERT_EQ(script_->log().size(), 1u);
    EXPECT_EQ(script_->log()[0].kind, QStringLiteral("MsgBox"));
    EXPECT_EQ(script_->log()[0].text, QStringLiteral("您是否下定决心运行多份程序！"));
    EXPECT_EQ(script_->log()[0].style, 52);
    // `ChildInputStyle` keeps its preset 2, no translator is made and no data database is created:
    // the refusal comes before any of these steps.
    EXPECT_EQ(App().ChildInputStyle, 2);
    EXPECT_FALSE(App().Translator);
    EXPECT_FALSE(QFile::exists(DataDbPath()));
}

// The values preset here differ from those `Main` sets. The expectations below then prove that
// `Main` gives `ChildInputStyle` and `SurnameLength` the value 1 and clears the digest, instead of
// keeping what it found.
TEST_F(StartupLauncherTest, SecondStartAnsweredYesRunsBesideTheFirst) {
    SingleCopyLock firstCopy(GetAppPath());
    App().ChildInputStyle = 2;
    App().SurnameLength = 0;
    App().StrgPswdDigest = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    script_->ExpectMsgBox(vb::Yes);
    bool launcherBuilt = false;
    // The callback only records that the built object really is a launcher; returning 0 is its
    // answer.
    script_->ExpectForm(QStringLiteral("mQentaraQp"), [&](QObject* form) {
        launcherBuilt = qobject_cast<mQentaraQp*>(form) != nullptr;
        return 0;
    });

    EXPECT_TRUE(MainProc::Main());

    EXPECT_TRUE(script_->AllConsumed());
    // Entry 0 is the answered message box and entry 1 is the launcher window.
    EXPECT_EQ(script_->log()[1].style, 0);  // modeless
    EXPECT_TRUE(launcherBuilt);
    EXPECT_EQ(App().ChildInputStyle, 1);
    EXPECT_EQ(App().SurnameLength, 1);
    // Every other module value starts as zero, False or empty until its owner loads it.
    EXPECT_FALSE(App().DefaultAlive);
    EXPECT_EQ(App().NodesPerPage, 0);
    EXPECT_EQ(App().StrgPswdDigest, QString());
    EXPECT_TRUE(QFile::exists(DataDbPath()));
    EXPECT_TRUE(App().DataDb.isOpen());
}

// Connections are released before the picture database loses its last 100 bytes, so the file can
// be cut. Its size after the start shows that nothing wrote to it, and the first message must be a
// critical one naming that file.
TEST_F(StartupLauncherTest, ADamagedBookFileIsSaidAtStartAndNotWritten) {
    EnsureBookFiles();
    dao::ReleaseAllIdleConnections();
    QFile pictures(ImageDbPath());
    ASSERT_TRUE(pictures.resize(pictures.size() - 100));
    const qint64 tornSize = pictures.size();
    script_->ExpectMsgBox(vb::OK);
    script_->ExpectForm(QStringLiteral("mQentaraQp"), {});

    EXPECT_TRUE(MainProc::Main());

    EXPECT_TRUE(script_->AllConsumed());
    ASSERT_GE(script_->log().size(), 1u);
    EXPECT_EQ(script_->log()[0].style, vb::Critical);
    EXPECT_TRUE(script_->log()[0].text.startsWith(QStringLiteral("文件 '%1' 已损坏").arg(ImageDbPath())))
        << script_->log()[0].text.toStdString();
    EXPECT_EQ(QFileInfo(ImageDbPath()).size(), tornSize);
}

// After a clean first start the lock stays held: a second lock in the same folder is refused and
// reports that another holds it. Releasing the lock removes its file, and a new lock can be
// acquired afterwards.
TEST_F(StartupLauncherTest, FirstStartHoldsTheFolderUntilReleased) {
    script_->ExpectForm(QStringLiteral("mQentaraQp"), {});
    EXPECT_TRUE(MainProc::Main());
    EXPECT_EQ(dialogKinds(), QStringList{QStringLiteral("Form:mQentaraQp")});

    {
        SingleCopyLock another(GetAppPath());
        EXPECT_FALSE(another.acquired());
        EXPECT_TRUE(another.heldElsewhere());
    }
    MainProc::ReleaseSingleCopyLock();
    EXPECT_FALSE(QFile::exists(GetAppPath() + SingleCopyLock::LockFileName()));
    SingleCopyLock afterwards(GetAppPath());
    EXPECT_TRUE(afterwards.acquired());
}

// A start refused for book files under each other's names leaves the folder as it found it.
TEST_F(StartupLauncherTest, AStartRefusedForSwappedBookFilesLeavesNothingBehind) {
    // Two book files swap names through the temporary name "x". The listing includes hidden
    // entries, so a lock file, a journal or any other file left by the refused start would change
    // it.
    EnsureBookFiles();
    ResetAppState();
    dao::ReleaseAllIdleConnections();
    QFile::rename(ImageDbPath(), GetAppPath() + "x");
    QFile::rename(DescriptDbPath(), ImageDbPath());
    QFile::rename(GetAppPath() + "x", DescriptDbPath());
    const QStringList before = QDir(GetAppPath()).entryList(QDir::AllEntries | QDir::Hidden);
    script_->ExpectMsgBox(vb::OK);
    EXPECT_FALSE(MainProc::Main());
    EXPECT_EQ(QDir(GetAppPath()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

TEST_F(StartupLauncherTest, LockFileLeftByAnEndedCopyDoesNotCount) {
    // A lock file is present with no lock held behind it. The start must go on to the launcher
    // with no single-copy question.
    QFile left(GetAppPath() + SingleCopyLock::LockFileName());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("4194303\n");
    left.close();
    script_->ExpectForm(QStringLiteral("mQentaraQp"), {});

    EXPECT_TRUE(MainProc::Main());
    EXPECT_EQ(dialogKinds(), QStringList{QStringLiteral("Form:mQentaraQp")});
}

// ---- Launcher: initialisation and load

TEST_F(StartupLauncherTest, FirstRunWithoutSettingsIsSimplifiedWithoutRepagination) {
    // `RepaginateNeeded` is set beforehand so that the test shows loading the launcher clears it
    // when no "dividerpage" setting says "True".
    EnsureBookFiles();
    App().RepaginateNeeded = true;
    mQentaraQp form;

    EXPECT_EQ(form.objectName(), QStringLiteral("mQentaraQp"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Qentara族谱"));
    EXPECT_EQ(captions(form), kSimplified);
    EXPECT_EQ(App().LanguageId, 0);
    EXPECT_EQ(App().PrevLanguageId, 0);
    EXPECT_FALSE(App().RepaginateNeeded);
    ASSERT_TRUE(App().Translator);
    ASSERT_TRUE(App().CurrentUser);
    EXPECT_FALSE(App().CurrentUser->Logoned);
    EXPECT_EQ(App().CurrentUser->acc_id, 0);
    EXPECT_TRUE(App().DataDb.isOpen());
    // The version check is armed at load: `Timer1` runs with a 5000 ms interval and an empty Tag,
    // which means no check has been made yet.
    EXPECT_TRUE(form.Timer1()->isActive());
    EXPECT_EQ(form.Timer1()->interval(), 5000);
    EXPECT_EQ(form.Timer1()->property("Tag").toString(), QString());
    EXPECT_TRUE(script_->log().empty());
}

// The comparison is exact and case-sensitive. Lower case, upper case, "1" and a trailing space all
// leave repagination off.
TEST_F(StartupLauncherTest, DividerpageIsTrueOnlyWhenStoredExactlyAsTrue) {
    EnsureBookFiles();
    for (const auto& [stored, expected] :
         {std::pair{"true", false}, std::pair{"TRUE", false}, std::pair{"1", false},
          std::pair{"True ", false}, std::pair{"True", true}}) {
        SaveAppSetting(QStringLiteral("dividerpage"), QString::fromLatin1(stored));
        mQentaraQp form;
        EXPECT_EQ(App().RepaginateNeeded, expected) << stored;
    }
}

TEST_F(StartupLauncherTest, InitialisationRestoresTheLastAccountOnce) {
    EnsureBookFiles();
    {
        dao::Database db = dao::Database::Open(DataDbPath(), BookDbPassword());
        // The row with `pageflag` 5 is not taken. Of the two rows with `pageflag` 6, the launcher
        // restores `msg_id` 42, "老王". The account is restored without being logged on.
        db.Execute(QStringLiteral(
            "INSERT INTO \"tempinfo\" (\"msg_id\", \"msgName\", \"pageflag\") VALUES (5, '别人', 5)"));
        db.Execute(QStringLiteral(
            "INSERT INTO \"tempinfo\" (\"msg_id\", \"msgName\", \"pageflag\") VALUES (42, '老王', 6)"));
        db.Execute(QStringLiteral(
            "INSERT INTO \"tempinfo\" (\"msg_id\", \"msgName\", \"pageflag\") VALUES (43, '小李', 6)"));
    }
    auto first = std::make_unique<mQentaraQp>();
    EXPECT_EQ(App().CurrentUser->acc_id, 42);
    EXPECT_EQ(App().CurrentUser->NickName, QStringLiteral("老王"));
    EXPECT_FALSE(App().CurrentUser->Logoned);

    // Shown again after being closed, the launcher keeps the run's objects and what they hold.
    const auto translator = App().Translator;
    // The account is changed before the first launcher is destroyed. A second launcher that
    // reloaded the account would give back 42 instead of 7. The same translator object proves that
    // the translator is not replaced either.
    App().CurrentUser->acc_id = 7;
    first.reset();
    mQentaraQp again;
    EXPECT_EQ(App().Translator, translator);
    EXPECT_EQ(App().CurrentUser->acc_id, 7);
}

TEST_F(StartupLauncherTest, UnreadableMembersDatabaseIsNotReported) {
    // A file of 4096 "x" bytes is not a database. The launcher must still load silently: the data
    // database stays closed, the user keeps account 0, and the timer still runs.
    QFile foreign(DataDbPath());
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(4096, 'x'));
    foreign.close();

    mQentaraQp form;

    EXPECT_TRUE(script_->log().empty());
    EXPECT_FALSE(App().DataDb.isOpen());
    ASSERT_TRUE(App().CurrentUser);
    EXPECT_EQ(App().CurrentUser->acc_id, 0);
    EXPECT_EQ(captions(form), kSimplified);
    EXPECT_TRUE(form.Timer1()->isActive());
}

TEST_F(StartupLauncherTest, GetLastLogonAccountLeavesALoggedOnUserAlone) {
    EnsureBookFiles();
    App().CurrentUser = std::make_shared<Cls_User>();
    Cls数据操作 ops;
    // With no `tempinfo` row, `GetLastLogonAcc_id` leaves the empty user as it is.
    ops.GetLastLogonAcc_id();  // no row: nothing changes
    EXPECT_EQ(App().CurrentUser->acc_id, 0);
    EXPECT_EQ(App().CurrentUser->NickName, QString());

    App().DataDb.Execute(QStringLiteral(
        "INSERT INTO \"tempinfo\" (\"msg_id\", \"msgName\", \"pageflag\") VALUES (9, 'Zhang', 6)"));
    // A logged-on user keeps both the account and the nickname over the stored row. Only after
    // logging off does the row's id 9 and nickname "Zhang" come through.
    App().CurrentUser->Logoned = true;
    App().CurrentUser->acc_id = 3;
    ops.GetLastLogonAcc_id();
    EXPECT_EQ(App().CurrentUser->acc_id, 3);
    EXPECT_EQ(App().CurrentUser->NickName, QString());

    App().CurrentUser->Logoned = false;
    ops.GetLastLogonAcc_id();
    EXPECT_EQ(App().CurrentUser->acc_id, 9);
    EXPECT_EQ(App().CurrentUser->NickName, QStringLiteral("Zhang"));
    EXPECT_FALSE(App().CurrentUser->Logoned);
}

// ---- Language items

TEST_F(StartupLauncherTest, LanguageItemsSwitchTheMenuAndAreStored) {
    EnsureBookFiles();
    mQentaraQp form;

    // The Traditional item is reached through its action's trigger, and the Simplified item
    // through the slot called directly, so both ways in are covered.
    form.findChild<QAction*>(QStringLiteral("b_taiwan"))->trigger();
    EXPECT_EQ(captions(form), kTraditional);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Qentara族譜"));
    EXPECT_EQ(GetAppSetting(QStringLiteral("Language")), QStringLiteral("1"));
    // `PrevLanguageId` holds the language that was in force before the last choice: 0 after the
    // first switch, 1 after the second.
    EXPECT_EQ(App().PrevLanguageId, 0);
    EXPECT_EQ(App().LanguageId, 1);

    form.b_china_Click();
    EXPECT_EQ(captions(form), kSimplified);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Qentara族谱"));
    EXPECT_EQ(GetAppSetting(QStringLiteral("Language")), QStringLiteral("0"));
    EXPECT_EQ(App().PrevLanguageId, 1);

    // The language items leave the version check due.
    EXPECT_TRUE(form.Timer1()->isActive());
    EXPECT_TRUE(script_->log().empty());
}

TEST_F(StartupLauncherTest, ChoosingTheLanguageInForceConvertsNothingFromThen) {
    EnsureBookFiles();
    SaveAppSetting(QStringLiteral("Language"), QStringLiteral("1"));
    mQentaraQp form;
    // With "1" stored, the launcher converts its captions to Traditional while it loads.
    EXPECT_EQ(captions(form), kTraditional);  // converted at load
    EXPECT_EQ(App().Translator->TransLanguage(QStringLiteral("测试")), QStringLiteral("測試"));

    // Choosing Traditional again while it is already in force keeps the setting at "1". From then
    // on the translator returns text unconverted, as the check on "测试" shows.
    form.b_taiwan_Click();
    EXPECT_EQ(GetAppSetting(QStringLiteral("Language")), QStringLiteral("1"));
    EXPECT_EQ(App().PrevLanguageId, 1);
    EXPECT_EQ(captions(form), kTraditional);
    EXPECT_EQ(App().Translator->TransLanguage(QStringLiteral("测试")), QStringLiteral("测试"));

    // Activation writes the caption afresh, and nothing converts it any more.
    form.Form_Activate();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Qentara族谱"));
    EXPECT_EQ(captions(form), kTraditional);
}

TEST_F(StartupLauncherTest, StoredLanguageThatIsNotOneOfOursNeverFails) {
    EnsureBookFiles();
    struct Case {
        const char* stored;
        qint32 language;
        const char* message;  // "" for none
    };
    // "1.5" is read as 2. Values of 2 and 3 are kept as the language id, yet they show Simplified
    // captions. "999", "-1" and "1e400" each produce one message and fall back to 0.
    for (const Case& c :
         {Case{"abc", 0, ""}, Case{"", 0, ""}, Case{"2", 2, ""}, Case{"3", 3, ""}, Case{"1.5", 2, ""},
          Case{"999", 0, "溢出"}, Case{"-1", 0, "溢出"}, Case{"1e400", 0, "溢出"}}) {
        ResetAppState();
        SaveAppSetting(QStringLiteral("Language"), QString::fromLatin1(c.stored));
        // An answer is queued only for the cases that raise a message. The log size taken before
        // the form counts just the entries this case adds.
        if (*c.message) script_->ExpectMsgBox(vb::OK);
        const size_t before = script_->log().size();

        mQentaraQp form;

        EXPECT_EQ(App().LanguageId, c.language) << c.stored;
        EXPECT_EQ(captions(form), kSimplified) << c.stored;
        ASSERT_EQ(script_->log().size() - before, *c.message ? 1u : 0u) << c.stored;
        if (*c.message) {
            EXPECT_EQ(script_->log().back().text, QString::fromUtf8(c.message));
            EXPECT_EQ(script_->log().back().style, 16);
        }
        EXPECT_TRUE(form.Timer1()->isActive());
    }
}

// ---- Version check and commands

TEST_F(StartupLauncherTest, NewerVersionIsOfferedOnceAndYesOpensTheUpdate) {
    EnsureBookFiles();
    VersionServer server("6.2.170");
    // The stored address ends in "%x%y". The test passes only if the check still reaches this
    // server and reads its version.
    SaveAppSetting(QStringLiteral("web_hlp_prg_sys"), server.base() + QStringLiteral("%x%y"));
    mQentaraQp form;
    script_->ExpectMsgBox(vb::Yes);
    script_->ExpectForm(QStringLiteral("FrmUpdate"), {});

    form.Timer1_Timer();

    // The version is fetched without blocking, so the test waits up to 5 s for the queued dialogs
    // to be used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script_->AllConsumed(); }, 5000));
    EXPECT_EQ(script_->log()[0].text, QStringLiteral("检测到新版本( 6.2.170 )是否立即升级？"));
    EXPECT_EQ(script_->log()[0].style, 68);
    EXPECT_EQ(script_->log()[1].style, 0);  // the update window is modeless
    // After an offer the timer is stopped, and a Tag of "1" marks the check as done for this run.
    EXPECT_FALSE(form.Timer1()->isActive());
    EXPECT_EQ(form.Timer1()->property("Tag").toString(), QStringLiteral("1"));

    // Never twice in one run, even when the timer is started again.
    form.Timer1()->start();
    form.Timer1_Timer();
    QTest::qWait(100);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(script_->log().size(), 2u);
}

TEST_F(StartupLauncherTest, VersionOfferFollowsTheLanguageAndNoLeavesIt) {
    EnsureBookFiles();
    // The leading "-" is dropped from the served version before it is offered. The offer text
    // follows language 1.
    VersionServer server("-6.3.0");
    SaveAppSetting(QStringLiteral("web_hlp_prg_sys"), server.base());
    SaveAppSetting(QStringLiteral("Language"), QStringLiteral("1"));
    mQentaraQp form;
    script_->ExpectMsgBox(vb::No);

    form.Timer1_Timer();

    EXPECT_TRUE(QTest::qWaitFor([&] { return script_->AllConsumed(); }, 5000));
    ASSERT_EQ(script_->log().size(), 1u);
    EXPECT_EQ(script_->log()[0].text, QStringLiteral("檢測到新版本( 6.3.0 )是否立即升級？"));
    EXPECT_EQ(form.Timer1()->property("Tag").toString(), QStringLiteral("1"));
}

TEST_F(StartupLauncherTest, NoNewerVersionOffersNothing) {
    EnsureBookFiles();
    // This version is not newer than the running program, so no dialog follows. The Tag is still
    // set to "1".
    VersionServer server("6.1.999");
    SaveAppSetting(QStringLiteral("web_hlp_prg_sys"), server.base());
    mQentaraQp form;
    form.Timer1_Timer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 5000));
    // After the request is seen, a short wait leaves time for a late dialog to reach the log
    // before the check that it is empty.
    QTest::qWait(100);
    EXPECT_TRUE(script_->log().empty());
    EXPECT_EQ(form.Timer1()->property("Tag").toString(), QStringLiteral("1"));
}

// A server that takes the connection and never answers must not hold the launcher: the check returns at
// once, input reaches the window meanwhile, and the answer, when it comes, is offered trimmed.
TEST_F(StartupLauncherTest, VersionCheckNeverBlocksInput) {
    EnsureBookFiles();
    TestHttpServer silent;
    // The server accepts the connection and never replies. The call must return within a second,
    // and a key event posted afterwards must be handled while the request is still open.
    silent.neverAnswer("/");
    SaveAppSetting(QStringLiteral("web_hlp_prg_sys"), silent.base());
    mQentaraQp form;
    QLineEdit typing(&form);
    form.show();
    QElapsedTimer clock;
    clock.start();
    form.Timer1_Timer();
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::keyClicks(&typing, QStringLiteral("abc"));
    QCoreApplication::postEvent(
        &typing, new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d")));
    QCoreApplication::processEvents();
    EXPECT_EQ(typing.text(), QStringLiteral("abcd"));
    EXPECT_TRUE(script_->log().empty());

    // The answer "99.1.2 / \r\n" is offered as "99.1.2". Everything from the space onward is
    // trimmed.
    VersionServer server("99.1.2 / \r\n");
    SaveAppSetting(QStringLiteral("web_hlp_prg_sys"), server.base());
    mQentaraQp second;
    script_->ExpectMsgBox(vb::No);
    second.Timer1_Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script_->AllConsumed(); }, 5000));
    EXPECT_EQ(script_->log().back().text, QStringLiteral("检测到新版本( 99.1.2 )是否立即升级？"));
}

TEST_F(StartupLauncherTest, CommandsStopTheVersionCheckAndOpenTheirWindows) {
    EnsureBookFiles();
    // Each command is given as a pointer to a member function, together with the window it must
    // open and the style the log must show: 1 for modal, 0 for modeless.
    struct Command {
        void (mQentaraQp::*handler)();
        const char* form;
        int modal;
    };
    for (const Command& c : {Command{&mQentaraQp::m_recipe_Click, "dsptree", 0},
                             Command{&mQentaraQp::m_sysset_Click, "FrmSysSetup", 1},
                             Command{&mQentaraQp::b_test_Click, "FrmTest", 0},
                             Command{&mQentaraQp::online_update_Click, "FrmUpdate", 0},
                             Command{&mQentaraQp::b_connect_Click, "FrmAgent", 1},
                             Command{&mQentaraQp::m_SvrAB_Click, "FrmLittle", 1}}) {
        mQentaraQp form;
        // An empty callback answers nothing, so FrmLittle counts as cancelled and no service-desk
        // window follows.
        script_->ExpectForm(QString::fromLatin1(c.form), {});  // FrmLittle cancelled: no service desk
        (form.*c.handler)();
        // Every command stops the version timer before its window opens.
        EXPECT_FALSE(form.Timer1()->isActive()) << c.form;
        ASSERT_TRUE(script_->AllConsumed()) << c.form;
        EXPECT_EQ(script_->log().back().text, QString::fromLatin1(c.form));
        EXPECT_EQ(script_->log().back().style, c.modal) << c.form;
    }
}

TEST_F(StartupLauncherTest, EveryItemIsEnabled) {
    EnsureBookFiles();
    mQentaraQp form;
    for (const QString& name : kMenuNames)
        EXPECT_TRUE(form.findChild<QAction*>(name)->isEnabled()) << qPrintable(name);
    // The language menu holds exactly the two language items.
    EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("b_language"))->actions().size(), 2);
}

// ---- Shut-down

TEST_F(StartupLauncherTest, ClosingTheLauncherClosesEveryOtherWindow) {
    EnsureBookFiles();
    // `WA_DeleteOnClose` makes the form delete itself when it closes. For that reason it is
    // allocated with `new` and not deleted by the test.
    auto* form = new mQentaraQp;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QWidget other;
    StubbornWindow stubborn;
    form->show();
    other.show();
    stubborn.show();

    // `close` succeeds on the launcher even though one other window refuses to close.
    EXPECT_TRUE(form->close());

    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(stubborn.isVisible());  // a window that refuses stays, and the program with it
}

}  // namespace
