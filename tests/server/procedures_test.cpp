// The server procedures, each called through the program's command layer as the on-line operations do.

#include <gtest/gtest.h>
#include <QRandomGenerator>

#include "frame/server_connection.h"
#include "platform/door/server_command.h"
#include "platform/door/server_error.h"
#include "support/community_server.h"

namespace {

// Test fixture that runs each stored procedure through one shared ServerCommand, the way the
// on-line operations call them. The helpers below pass that same command to the support functions,
// so after any helper call its output values can be read back with cmd.Value.
class ProceduresTest : public CommunityServerTest {
protected:
    void SetUp() override {
        CommunityServerTest::SetUp();
        // When the base fixture skipped the test or failed fatally there may be no server, so
        // connecting is not attempted.
        if (IsSkipped() || HasFatalFailure()) return;
        ConnectServerDb();
        // The connection has to be opened before it is handed to the command; a command with no
        // active connection fails with the "connection not open" error, as the first test checks.
        cmd.SetActiveConnection(ServerConnection().get());
    }

    int logon(const QString& number, const QString& digest, int type, const QString& nick = QString(),
              int right = 0) {
        // Returns the log-on state; the cases below expect 1 for a match and 2 otherwise, with
        // @z_acc_id then holding the account id or 0.
        return CallTryLogon(cmd, number, digest, type, nick, right);
    }
    qint32 registerAccount(const QString& number, const QString& nick, int right = 0) {
        const qint32 id = RegisterTestAccount(cmd, number, nick, right);
        // The failure is only recorded and the id is still returned, so the test carries on and
        // later checks report what went wrong.
        EXPECT_GT(id, 0) << number.toStdString();
        return id;
    }
    qint32 saveMember(qint32 account, qint32 id, const QString& name, const QString& father,
                      QString* serverName = nullptr, int protection = 0, const QString& mother = QString()) {
        // Returns the member id the server kept. When serverName is given it receives the name the
        // server stored, which can differ from the name sent (for example "张二" sent twice is
        // stored the second time as "张二(2)").
        return SaveTestMember(cmd, account, id, {name, father, mother, protection}, serverName);
    }

    // Leaves the member's fields in the command's output values; for an unknown id @z_filial_id
    // reads back as 0 and @z_filial as an empty string.
    void getMember(qint32 id) { FetchTestMember(cmd, id); }

    ServerRows rowsOf(const QString& procedure, const QString& parameter = QString(),
                      const QVariant& value = {}) {
        cmd.SetCommandText(procedure);
        // With an empty parameter name no value is set here, so procedures without parameters,
        // such as the group list, can run through the same helper.
        if (!parameter.isEmpty()) cmd.SetValue(parameter, value);
        return cmd.Execute();
    }

    ServerCommand cmd;
};

}  // namespace

TEST_F(ProceduresTest, ParametersAreFoundByNameInAnyCaseAndUnknownOnesRefused) {
    cmd.SetCommandText(QStringLiteral("sp_savezpdata2"));
    // Lookup ignores case, but the returned parameter keeps the spelling the procedure declares.
    EXPECT_EQ(cmd.Parameters(QStringLiteral("@z_boy_sex")).Name, QStringLiteral("@z_Boy_Sex"));
    // Both spellings return a reference to the same parameter object, not two copies.
    EXPECT_EQ(&cmd.Parameters(QStringLiteral("@Z_BOY_SEX")), &cmd.Parameters(QStringLiteral("@z_Boy_Sex")));
    EXPECT_EQ(cmd.Parameters(QStringLiteral("@z_filial_id")).Direction, ServerParamDirection::InputOutput);
    EXPECT_EQ(cmd.Parameters(QStringLiteral("@z_accid")).TypeName, QStringLiteral("integer"));
    EXPECT_EQ(cmd.ParameterNames().size(), 21);

    // Asking for a parameter the procedure lacks raises a server error at lookup time, before
    // anything is executed.
    EXPECT_EQ(ServerErrorOf([&] { cmd.Parameters(QStringLiteral("@z_nosuch")); }),
              QStringLiteral("过程“sp_savezpdata2”没有参数“@z_nosuch”。"));
    // The procedure's name compares without case too; an unknown one is refused when first used.
    cmd.SetCommandText(QStringLiteral("SP_GETGROUPLIST"));
    // The upper-case name still resolves; the result is empty because no association exists yet.
    EXPECT_TRUE(cmd.Execute().isEmpty());
    cmd.SetCommandText(QStringLiteral("sp_nosuch"));
    EXPECT_EQ(ServerErrorOf([&] { cmd.Execute(); }), QStringLiteral("服务器上没有过程“sp_nosuch”。"));
    ServerCommand unconnected;
    unconnected.SetCommandText(QStringLiteral("sp_GetGroupList"));
    // A command that was never given a connection is refused before any name lookup.
    EXPECT_EQ(ServerErrorOf([&] { unconnected.Execute(); }), QStringLiteral("服务器连接没有打开。"));
}

// The door calls the program's procedures and nothing else of the schema: not the pages' functions,
// the helpers, the door's own, the extension's or the system's.
TEST_F(ProceduresTest, TheDoorCallsOnlyTheProgramsProcedures) {
    // An account is registered first so the schema's tables and helpers hold data, and a refusal
    // cannot come from an empty database.
    registerAccount(QStringLiteral("acc"), QStringLiteral("甲"));
    for (const char* name :
         {"page_account_level", "page_change_protected", "zp_clean_text", "zp_bind_account",
          "zp_session_token", "zp_bind_session", "door_keep", "door_begin", "door_open", "door_flush",
          "desk_answer", "crypt", "gen_salt", "pg_sleep", "version", "accounts"}) {
        cmd.SetCommandText(QString::fromLatin1(name));
        // Each of these names must give the same "no such procedure" error as an unknown name, so
        // none of them can be reached through the command layer.
        EXPECT_EQ(ServerErrorOf([&] { cmd.Execute(); }),
                  QStringLiteral("服务器上没有过程“%1”。").arg(QString::fromLatin1(name)))
            << name;
    }
}

TEST_F(ProceduresTest, RegisterLogOnAndWrongPassword) {
    // Right 2 is passed so the output check below shows it is stored as given, while the nick is
    // cleaned.
    const qint32 id = registerAccount(QStringLiteral("no-1"), QStringLiteral("王%!五@~"), 2);
    // The nick is stored with %, !, @ and ~ removed: "王%!五@~" comes back as "王五".
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_nick")), QVariant(QStringLiteral("王五")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_right")), QVariant(2));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_group_id")), QVariant(0));

    struct Case {
        const char* number;
        const char* digest;
        int type;
        int state;
    };
    for (const Case& c :
         {Case{"no-1", "digest-no-1", 0, 1}, Case{"no-1", "digest-no-1", 1, 1}, Case{"no-1", "wrong", 0, 2},
          Case{"no-1", "wrong", 1, 2}, Case{"no-2", "x", 0, 2}, Case{"", "", 0, 2}}) {
        EXPECT_EQ(logon(QString::fromLatin1(c.number), QString::fromLatin1(c.digest), c.type), c.state)
            << c.number << " " << c.digest << " " << c.type;
        // On failure the account id output is reset to 0, not left over from the previous
        // successful case.
        EXPECT_EQ(cmd.Value(QStringLiteral("@z_acc_id")).toInt(), c.state == 1 ? id : 0);
    }
    // The digest is kept only as a salted slow hash.
    const PgResult stored =
        server_->admin().exec(QStringLiteral("SELECT pswd_hash, pswd2_hash FROM accounts"));
    ASSERT_EQ(stored.rows.size(), 1);
    // "$2a$10$" is the bcrypt prefix with cost 10.
    EXPECT_TRUE(stored.rows[0][0].startsWith(QStringLiteral("$2a$10$")));
    EXPECT_FALSE(stored.rows[0][0].contains(QStringLiteral("digest-no-1")));
    // The two stored hashes of the single account must differ.
    EXPECT_NE(stored.rows[0][0], stored.rows[0][1]);
}

TEST_F(ProceduresTest, MemberSaveUpdateStoryPicturesAndDownload) {
    const qint32 account = registerAccount(QStringLiteral("acc"), QStringLiteral("张"));
    QString rootName, childName;
    const qint32 root = saveMember(account, 0, QStringLiteral("张%!一'[3]"), QString(), &rootName);
    EXPECT_GT(root, 0);
    // Saving strips % and ! and the bracketed suffix but keeps the apostrophe: "张%!一'[3]" is
    // stored as "张一'".
    EXPECT_EQ(rootName, QStringLiteral("张一'"));
    const qint32 child =
        saveMember(account, 0, QStringLiteral("张二"), QStringLiteral("张%!一'[3]"), &childName);
    EXPECT_GT(child, root);
    // The same name again is made unique on the server.
    QString twin;
    const qint32 second = saveMember(account, 987654, QStringLiteral("张二"), QString(), &twin);
    // An id the server does not know is not taken as the key; a new member is created with its own
    // id.
    EXPECT_NE(second, 987654);
    EXPECT_EQ(twin, QStringLiteral("张二(2)"));

    // An update keeps the id and the name and changes the fields.
    EXPECT_EQ(saveMember(account, child, QStringLiteral("张二"), QStringLiteral("张一'"), &childName, 0,
                         QStringLiteral("李氏")),
              child);
    EXPECT_EQ(childName, QStringLiteral("张二"));
    getMember(child);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_filial_id")), QVariant(child));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_filial")), QVariant(QStringLiteral("张二")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_father")), QVariant(QStringLiteral("张一'")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_mother")), QVariant(QStringLiteral("李氏")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_boy_sex")), QVariant(false));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_boy_active")), QVariant(true));
    // Fields not passed through saveMember come back at these fixed values.
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_boy_birthday")), QVariant(QStringLiteral("1901-02-03")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_c_jc_w_z_h")), QVariant(QStringLiteral("a%b%c%d%e%f")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_boy_sort")), QVariant(2));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_myacc_id")), QVariant(account));
    getMember(424242);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_filial_id")).toInt(), 0);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_filial")), QVariant(QString()));

    // Page text and a picture just under 12 MiB, on the same command as the upload does.
    cmd.SetCommandText(QStringLiteral("sp_savestory"));
    cmd.SetValue(QStringLiteral("@z_filial"), childName);
    cmd.SetValue(QStringLiteral("@z_descript"), QStringLiteral("<p>scrambled page</p>"));
    cmd.Execute();
    QByteArray picture(12582911, Qt::Uninitialized);
    // Seed 18 makes the picture bytes the same on every run, so the comparison after download can
    // be repeated.
    QRandomGenerator(18).fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    cmd.SetCommandText(QStringLiteral("sp_saveimage"));
    cmd.SetValue(QStringLiteral("@z_filial"), childName);
    cmd.SetValue(QStringLiteral("@z_myimage"), picture);
    cmd.SetValue(QStringLiteral("@z_imgpath"), QStringLiteral("c:\\pics\\a.jpg"));
    cmd.Execute();
    // The command keeps @z_filial from the earlier call, so this second upload adds another
    // picture to the same member; the download therefore returns two rows.
    cmd.SetValue(QStringLiteral("@z_myimage"), QByteArray("small"));
    cmd.SetValue(QStringLiteral("@z_imgpath"), QStringLiteral("b.jpg"));
    cmd.Execute();

    cmd.SetValue(QStringLiteral("@z_filial"), QStringLiteral("无此人"));
    // A member name the server does not hold makes the upload fail with an error that names both
    // the procedure and the member.
    EXPECT_EQ(ServerErrorOf([&] { cmd.Execute(); }),
              QStringLiteral("调用过程“sp_saveimage”失败：服务器上没有成员“无此人”。"));
    const ServerRows story = rowsOf(QStringLiteral("sp_GetStory"), QStringLiteral("@z_filial"), childName);
    ASSERT_EQ(story.size(), 1);
    EXPECT_EQ(story.value(0, QStringLiteral("hisdescript")),
              QVariant(QStringLiteral("<p>scrambled page</p>")));
    const ServerRows images = rowsOf(QStringLiteral("sp_GetImage"), QStringLiteral("@z_filial"), childName);
    ASSERT_EQ(images.size(), 2);
    // The near-12 MiB picture must come back byte for byte, which shows large binary values pass
    // through in both directions.
    EXPECT_TRUE(images.value(0, QStringLiteral("myimage")).toByteArray() == picture);
    EXPECT_EQ(images.value(0, QStringLiteral("imagepath")), QVariant(QStringLiteral("c:\\pics\\a.jpg")));
    // The second picture row carries the member's stored name in its filial column.
    EXPECT_EQ(images.value(1, QStringLiteral("filial")), QVariant(childName));

    // The seek list of the tree: fathers first, -1 where there is a page text or a picture.
    cmd.SetCommandText(QStringLiteral("sp_GnSeekList2"));
    cmd.SetValue(QStringLiteral("@myacc_id"), account);
    cmd.SetValue(QStringLiteral("@myboy_id"), root);
    const ServerRows seek = cmd.Execute();
    ASSERT_EQ(seek.size(), 2);
    // The root has no page text or picture, so both flag columns are 0; the child has both, so
    // both read -1.
    EXPECT_EQ(seek.rows[0], QVariantList({root, 0, 0}));
    EXPECT_EQ(seek.rows[1], QVariantList({child, -1, -1}));

    // Deleting takes the page text and pictures along; the child's tree is then its own.
    cmd.SetCommandText(QStringLiteral("sp_deleteZpdata"));
    cmd.SetValue(QStringLiteral("@z_filial_id"), root);
    // Deleting the root must also remove its pictures and leave the child with an empty father,
    // which the checks below read back.
    cmd.Execute();
    getMember(root);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_filial_id")).toInt(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("sp_GetImage"), QStringLiteral("@z_filial"), rootName).size(), 0);
    getMember(child);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_father")), QVariant(QString()));
}

TEST_F(ProceduresTest, AFatherIsTheMemberKeptUnderHisNameElseTheOneSentUnderIt) {
    // Deletes a member by id, using the same command the other helpers share.
    const auto remove = [&](qint32 id) {
        cmd.SetCommandText(QStringLiteral("sp_deleteZpdata"));
        cmd.SetValue(QStringLiteral("@z_filial_id"), id);
        cmd.Execute();
    };
    const qint32 theirs = registerAccount(QStringLiteral("theirs"), QStringLiteral("乙"), 1);
    const qint32 theirLi = saveMember(theirs, 0, QStringLiteral("李四"), QString());
    const qint32 firstZhou = saveMember(theirs, 0, QStringLiteral("周八"), QString());
    saveMember(registerAccount(QStringLiteral("closed"), QStringLiteral("丙")), 0, QStringLiteral("钱九"),
               QString());  // not to be seen by others
    const qint32 mine = registerAccount(QStringLiteral("mine"), QStringLiteral("甲"));
    // The name 李四 is already held by the other account, so this account's member is stored as
    // 李四(2).
    saveMember(mine, 0, QStringLiteral("李四"), QString());  // kept as 李四(2)
    saveMember(mine, 0, QStringLiteral("周八"), QString());  // kept as 周八(2), then the only 周八 sent
    const qint32 firstWang = saveMember(mine, 0, QStringLiteral("王五"), QString());
    saveMember(mine, 0, QStringLiteral("王五"), QString());
    saveMember(mine, 0, QStringLiteral("王五"), QString());
    // The first 王五 was kept under the plain name; after it is deleted, two remaining members were
    // sent as 王五 but none is stored under it.
    remove(firstWang);  // two of mine were sent as 王五, none is kept under it
    // The log-on as the other account comes before its first 周八 is deleted, and the log-on as this
    // account follows; the cases below run in that second session.
    ASSERT_EQ(logon(QStringLiteral("theirs"), QStringLiteral("digest-theirs"), 0), 1);
    remove(firstZhou);
    ASSERT_EQ(logon(QStringLiteral("mine"), QStringLiteral("digest-mine"), 0), 1);

    // Another account's name stands for its member only once the server gave it to this account.
    const struct {
        const char* father;
        const char* linked;
        bool theirsGiven;
    } cases[] = {{"李四", "李四(2)", false},  {"李四(2)", "李四(2)", false}, {"周八", "周八(2)", false},
                 {"王五", "", false},         {"王五(2)", "王五(2)", false}, {"李四(2)[1]", "", false},
                 {"李四[1]", "", false},      {"钱九", "", false},           {"李四", "李四", true},
                 {"李四(2)", "李四(2)", true}};
    for (const auto& c : cases) {
        // The fetch stays in effect for every later case, which is why both "given" cases come
        // last.
        if (c.theirsGiven) getMember(theirLi);
        // A new child is saved for every case, so one case's link cannot hide a failure in
        // another.
        getMember(saveMember(mine, 0, QStringLiteral("子"), QString::fromUtf8(c.father)));
        EXPECT_EQ(cmd.Value(QStringLiteral("@z_father")).toString(), QString::fromUtf8(c.linked)) << c.father;
    }
}

TEST_F(ProceduresTest, AnotherAccountCannotChangeAProtectedMember) {
    const qint32 creator = registerAccount(QStringLiteral("creator"), QStringLiteral("甲"), 1);
    QString name;
    // Protection 1 is set by the creator, which makes the member unchangeable for other accounts.
    const qint32 locked = saveMember(creator, 0, QStringLiteral("赵一"), QString(), &name, 1);
    const qint32 open = saveMember(creator, 0, QStringLiteral("赵二"), QString(), nullptr, 0);
    const qint32 other = registerAccount(QStringLiteral("other"), QStringLiteral("乙"));

    // The other account's save returns the locked id but changes nothing: the name and mother keep
    // the creator's values.
    EXPECT_EQ(saveMember(other, locked, QStringLiteral("改名"), QString(), &name, 0, QStringLiteral("x")),
              locked);
    EXPECT_EQ(name, QStringLiteral("赵一"));
    cmd.SetCommandText(QStringLiteral("sp_savestory"));
    cmd.SetValue(QStringLiteral("@z_filial"), name);
    cmd.SetValue(QStringLiteral("@z_descript"), QStringLiteral("not his"));
    cmd.Execute();
    getMember(locked);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_mother")), QVariant(QString()));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_boy_right")), QVariant(1));
    // The page text sent for the locked member must not be stored.
    EXPECT_TRUE(rowsOf(QStringLiteral("sp_GetStory"), QStringLiteral("@z_filial"), name).isEmpty());

    // Unprotected: the other account's change is taken, but the protection stays the creator's.
    EXPECT_EQ(saveMember(other, open, QStringLiteral("赵二"), QString(), nullptr, 2, QStringLiteral("y")),
              open);
    getMember(open);
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_mother")), QVariant(QStringLiteral("y")));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_boy_right")), QVariant(0));
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_myacc_id")), QVariant(creator));

    // Closed again, the creator's tree is hidden from the other account's seek list.
    ASSERT_TRUE(server_->admin().exec(QStringLiteral("UPDATE accounts SET open_level = 0")).ok);
    cmd.SetCommandText(QStringLiteral("sp_GnSeekList2"));
    cmd.SetValue(QStringLiteral("@myacc_id"), other);
    cmd.SetValue(QStringLiteral("@myboy_id"), open);
    // Starting from a member of the closed tree, the other account's seek list returns no rows at
    // all.
    EXPECT_TRUE(cmd.Execute().isEmpty());
}

TEST_F(ProceduresTest, AssociationsAreFoundedAndListed) {
    const qint32 founder = registerAccount(QStringLiteral("founder"), QStringLiteral("会长甲"));
    EXPECT_TRUE(rowsOf(QStringLiteral("sp_GetGroupList")).isEmpty());

    auto create = [&](qint32 account, const QString& name) {
        cmd.SetCommandText(QStringLiteral("sp_CreateGroup"));
        cmd.SetValue(QStringLiteral("@z_acc_id"), account);
        cmd.SetValue(QStringLiteral("@z_maxp_id"), 5);
        cmd.SetValue(QStringLiteral("@z_group_name"), name);
        cmd.Execute();
        // The new association's id is read back from @z_acc_id, which the procedure uses as its
        // output; 0 means nothing was created.
        return cmd.Value(QStringLiteral("@z_acc_id")).toInt();
    };
    const qint32 group = create(founder, QStringLiteral("赵氏%!宗亲会"));
    EXPECT_GT(group, 0);
    // The association name is cleaned like nicks: "赵氏%!宗亲会" is stored as "赵氏宗亲会".
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_group_name")), QVariant(QStringLiteral("赵氏宗亲会")));
    EXPECT_EQ(create(founder, QStringLiteral("第二个")), 0);  // already leads one
    const qint32 other = registerAccount(QStringLiteral("other"), QStringLiteral("乙"));
    // The name is compared after cleaning, so the plain spelling clashes with the stored one.
    EXPECT_EQ(create(other, QStringLiteral("赵氏宗亲会")), 0);  // name taken

    const ServerRows groups = rowsOf(QStringLiteral("sp_GetGroupList"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.columns, QStringList({"group_name", "group_sw", "Group_id", "group_creater", "group_num",
                                           "group_script"}));
    // The new association lists 500 in group_sw, its founder's nick, and a member count of 1.
    EXPECT_EQ(groups.rows[0], QVariantList({QStringLiteral("赵氏宗亲会"), 500, group,
                                            QStringLiteral("会长甲"), 1, QString()}));

    const ServerRows members =
        rowsOf(QStringLiteral("sp_GetMemberList"), QStringLiteral("@z_curgroup_id"), group);
    EXPECT_EQ(members.columns,
              QStringList({"NickName", "User_SW", "acc_id", "position_id", "lastgroup_id", "group_state"}));
    ASSERT_EQ(members.size(), 1);
    // The founder is the only member, and his position_id is the 5 that create sent in @z_maxp_id.
    EXPECT_EQ(members.rows[0], QVariantList({QStringLiteral("会长甲"), 0, founder, 5, 0, 0}));
    // Group id 0 matches no association, so the list is empty.
    EXPECT_TRUE(rowsOf(QStringLiteral("sp_GetMemberList"), QStringLiteral("@z_curgroup_id"), 0).isEmpty());
    // The founder's next log-on names his association.
    EXPECT_EQ(logon(QStringLiteral("founder"), QStringLiteral("digest-founder"), 0), 1);
    // Log-on returns the association the account leads in @z_group_id.
    EXPECT_EQ(cmd.Value(QStringLiteral("@z_group_id")), QVariant(group));
}

// Fathers that loop back to the member the list starts from (as nothing the server saves makes, but a
// database may hold): each member is listed once, fathers first, from wherever the list starts.
TEST_F(ProceduresTest, TheSeekListOfALoopOfFathersListsEachMemberOnce) {
    const qint32 account = registerAccount(QStringLiteral("loop"), QStringLiteral("甲"));
    const qint32 a = saveMember(account, 0, QStringLiteral("甲一"), QString());
    const qint32 b = saveMember(account, 0, QStringLiteral("甲二"), QStringLiteral("甲一"));
    const qint32 c = saveMember(account, 0, QStringLiteral("甲三"), QStringLiteral("甲二"));
    // The loop is closed directly in the database by making the last member the first one's
    // father, which no save through the procedures produces.
    ASSERT_TRUE(server_->admin()
                    .exec(QStringLiteral("UPDATE members SET father_id = $1 WHERE filial_id = $2"), {c, a})
                    .ok);
    // Starting from a and from b, each member is expected exactly once, following the chain of
    // fathers from the start and ending before the start comes round again, so the list finishes
    // even though the fathers form a loop.
    for (const QList<qint32>& order : QList<QList<qint32>>{{a, b, c}, {b, c, a}}) {
        cmd.SetCommandText(QStringLiteral("sp_GnSeekList2"));
        cmd.SetValue(QStringLiteral("@myacc_id"), account);
        cmd.SetValue(QStringLiteral("@myboy_id"), order[0]);
        QList<qint32> listed;
        for (const QVariantList& row : cmd.Execute().rows) listed << row.value(0).toInt();
        EXPECT_EQ(listed, order);
    }
}
