// Every text the server keeps has a longest length: at it the text is kept, one character more is
// refused with its field and its length said where the answer can say it, and nothing is kept. The
// log-on form lets nobody type more than the server keeps.

#include <gtest/gtest.h>
#include <QUrl>

#include "frame/builtin_seeds.h"
#include "frame/text_scramble.h"
#include "online/logon_rules.h"
#include "platform/http/installation_header.h"
#include "support/community_server.h"

namespace {

// Sent by page() as the value of the installation secret header on every request that goes to the
// pages service.
const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Each test gets the pages service started and `cmd` bound to a fresh door connection, so the
// tests can call procedures through `cmd`, query tables through value() and send raw page requests
// through page().
class LengthsTest : public CommunityServerTest {
protected:
    void SetUp() override {
        CommunityServerTest::SetUp();
        // If the base setup skipped the test or failed, stop here so that server_ is never
        // touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // startPages() returns an empty string on success; any other text is its error and shows
        // up in the assertion.
        ASSERT_EQ(server_->startPages(), QString());
        connection = OpenTestConnection();
        // CallTryLogon in the tests goes through `cmd`, so `cmd` must be bound before any test
        // body runs.
        cmd.SetActiveConnection(connection.get());
    }
    // Returns the first column of the first row. value(0) on an empty list gives an empty QString,
    // so a query with no rows reads as "".
    QString value(const QString& sql) { return server_->admin().exec(sql).rows.value(0).value(0); }
    // Sends one raw GET with Connection: close and the installation header, and returns the status
    // and body.
    RawReply page(const QByteArray& target) {
        return RawExchange(server_->pages()->port(),
                           "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                               kInstallationSecretHeader + ": " + kSecret.toLatin1() + "\r\n\r\n");
    }

    // `connection` is declared before `cmd`, so members are destroyed in reverse order: `cmd` goes
    // first, while the connection it points to is still alive.
    std::unique_ptr<DoorConnection> connection;
    ServerCommand cmd;
};

// Joins the pairs into key=value with '&' between them. Only the values are percent-encoded; the
// keys go out as Latin-1. For example, {{"a","x y"},{"b","é"}} gives "a=x%20y&b=%C3%A9".
QByteArray Query(const QList<QPair<QString, QString>>& values) {
    QByteArray query;
    for (const auto& [key, value] : values)
        query += (query.isEmpty() ? "" : "&") + key.toLatin1() + '=' + QUrl::toPercentEncoding(value);
    return query;
}

}  // namespace

TEST_F(LengthsTest, RegistrationKeepsNumbersAndNicknamesUpToTheirLengthAndSaysWhichIsTooLong) {
    // The refusal names the account-number field and its limit of 50. The next line does the same
    // for the nickname.
    const QString number = QStringLiteral("调用过程“sp_trylogon”失败：“帐号”超过 50 个字，服务器不予注册。");
    const QString nickname = QStringLiteral("调用过程“sp_trylogon”失败：“昵称”超过 50 个字，服务器不予注册。");
    const struct {
        const char* what;
        QString number;
        QString nick;
        QString refusal;
    } cases[] = {
        {"the longest number", QString(50, u'号'), QStringLiteral("甲"), {}},
        {"a number one longer", QString(51, u'号'), QStringLiteral("甲"), number},
        {"the longest nickname", QStringLiteral("nick-50"), QString(50, u'名'), {}},
        {"a nickname one longer", QStringLiteral("nick-51"), QString(51, u'名'), nickname},
        {"a nickname far longer", QStringLiteral("nick-5000"), QString(5000, u'名'), nickname},
        // Refused alike whether the number is taken or not.
        {"a taken number with a nickname too long", QString(50, u'号'), QString(51, u'名'), nickname},
        // What is cleaned away does not count: the separators go before the length is measured.
        {"a nickname cleaned to the longest", QStringLiteral("nick-clean"),
         QString(50, u'名') + QStringLiteral("@~%!"), {}},
    };
    // Counting accounts before and after each call shows that an accepted case adds exactly one
    // account and a refused case adds none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = value(QStringLiteral("SELECT count(*) FROM accounts")).toInt();
        // The 1 asks for a registration rather than a log-on, with the password "d".
        const QString error = ServerErrorOf([&] { CallTryLogon(cmd, c.number, QStringLiteral("d"), 1, c.nick); });
        EXPECT_EQ(error, c.refusal);
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM accounts")).toInt(),
                  before + (c.refusal.isEmpty() ? 1 : 0));
    }
    // Three cases were accepted: the longest number, the longest nickname and the cleaned one. The
    // longest kept nickname is 50, which shows the cleaned nickname lost its four separators and
    // nothing more.
    EXPECT_EQ(value(QStringLiteral("SELECT max(char_length(nickname)) FROM accounts")), QStringLiteral("50"));
    // The log-on page registers nothing too long either: 400 with "".
    for (const QByteArray& query : {"u_no=" + QByteArray(51, 'n') + "&pswd=d&pswd2=d&Nick=ok&R=1",
                                    QByteArray("u_no=page-nick&pswd=d&pswd2=d&Nick=") + QByteArray(51, 'n') +
                                        "&R=1"}) {
        // The 51 'n' characters need no encoding, so the query is sent exactly as built.
        const RawReply reply = page("/flsh2/tryLogon3.asp?" + query);
        EXPECT_EQ(reply.status, 400) << query.constData();
        EXPECT_EQ(reply.body, QByteArray());
    }
    // Three accounts in all, which are the three accepted cases in the table. The two page
    // requests added none.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM accounts")), QStringLiteral("3"));

    // An account kept from before with a longer number still logs on.
    const QString old(60, u'旧');
    // The row is written straight into the table, so the length check is never run. The password
    // is hashed with bcrypt at cost 4, and the second password hash is left empty.
    server_->admin().exec(QStringLiteral("INSERT INTO accounts (user_no, pswd_hash, pswd2_hash) VALUES ('%1', "
                                         "crypt('d', gen_salt('bf', 4)), '')")
                              .arg(old));
    // The 0 asks for a log-on, and state 1 means it succeeded, so the length limit applies only to
    // new registrations.
    EXPECT_EQ(CallTryLogon(cmd, old, QStringLiteral("d"), 0), 1);

    // The log-on form's fields hold what the server keeps.
    EXPECT_EQ(value(QStringLiteral("SELECT zp_limit('account_no_chars') || '/' || zp_limit('nickname_chars')")),
              QStringLiteral("%1/%2").arg(LogonRules::kMaxAccountChars).arg(LogonRules::kMaxNicknameChars));
}

TEST_F(LengthsTest, AnEbookEntryKeepsEachTextUpToItsLength) {
    const QString softNo(32, u's');
    auto publication = [&](const QString& field, int length) {
        QList<QPair<QString, QString>> values = {
            {QStringLiteral("soft_no"), softNo},
            {QStringLiteral("strgpswd"), QString(128, u'p')},
            {QStringLiteral("netpath"), QStringLiteral("http://a.cn/") + QString(1024 - 12, u'e')},
            {QStringLiteral("bk_name"), QString(100, u'书')},
            {QStringLiteral("bk_org"), QString(100, u'o')},
            {QStringLiteral("bk_e"), QString(100, u'e')},
            {QStringLiteral("bk_key"), QString(1000, u'k')},
            {QStringLiteral("bk_odklj"), QString(50, u'c')},
            {QStringLiteral("bk_id"), QStringLiteral("0")},
            {QStringLiteral("bk_right"), QStringLiteral("0")},
            {QStringLiteral("bk_size"), QStringLiteral("1.5")},
            {QStringLiteral("ip"), QString(128, u'9')},
            {QStringLiteral("netcard"), QString(128, u'a')},
        };
        for (auto& [key, value] : values)
            if (key == field) value = key == QLatin1String("netpath")
                                          ? QStringLiteral("http://a.cn/") + QString(length - 12, u'e')
                                          : QString(length, value.isEmpty() ? u'x' : value.back());
        return page("/flsh2/ebPublication3.asp?" + Query(values));
    };
    // `most` is the longest length kept, and `caption` is the name the refusal gives the field.
    const struct {
        const char* field;
        int most;
        const char* caption;  // as the publishing window names it
    } fields[] = {{"soft_no", 32, "安装号码"},  {"strgpswd", 128, "强力密码"}, {"netpath", 1024, "下载路径"},
                  {"bk_name", 100, "文档名称"}, {"bk_org", 100, "原创者"},     {"bk_e", 100, "辑录者"},
                  {"bk_key", 1000, "简要说明"}, {"bk_odklj", 50, "分类"},      {"ip", 128, "IP"},
                  {"netcard", 128, "网卡"}};
    // Each field one character over its limit must get 422 and a body starting "0@~" that names
    // the caption and the limit. For example, bk_odklj at 51 names 分类 with 50.
    for (const auto& f : fields) {
        const RawReply refused = publication(QString::fromLatin1(f.field), f.most + 1);
        EXPECT_EQ(refused.status, 422) << f.field;
        EXPECT_EQ(QString::fromUtf8(refused.body), QStringLiteral("0@~“%1”超过 %2 个字，服务器不予发布。")
                                                       .arg(QString::fromUtf8(f.caption))
                                                       .arg(f.most))
            << f.field;
    }
    // No refused publication left an ebook or an installation proof behind.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ebooks")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM installation_proofs")), QStringLiteral("0"));
    // Everything at its longest is published.
    const RawReply kept = publication(QString(), 0);
    // toInt() gives 0 for a body that is not a number, so a refusal fails this check and its body
    // is printed.
    EXPECT_GT(kept.body.toInt(), 0) << kept.body.constData();
    EXPECT_EQ(value(QStringLiteral("SELECT char_length(ebook_name) || '/' || char_length(netpath) FROM ebooks")),
              QStringLiteral("100/1024"));
    // A request line longer than the door takes (32 KB) the service refuses itself.
    EXPECT_EQ(publication(QStringLiteral("bk_key"), 40000).status, 414);
}

// A size is kept to the cent as a number of 12 digits at most; anything else is refused in words.
TEST_F(LengthsTest, AnEbookSizeIsKeptOnlyAsANumberTheCatalogueHolds) {
    const QByteArray words = "0@~“文件大小”不是服务器能保存的数字，服务器不予发布。";
    // "999999999999.99" is the only size accepted. The same digits with a third decimal,
    // "999999999999.996", are refused, as are inf, nan and 1e300.
    const struct {
        QByteArray size;
        int status;
        QByteArray body;
    } sizes[] = {{"inf", 422, words},
                 {"nan", 422, words},
                 {"1e300", 422, words},
                 {"999999999999.996", 422, words},
                 {"999999999999.99", 200, {}}};
    // Every other field is empty or short, so bk_size alone decides the outcome.
    for (const auto& c : sizes) {
        const RawReply reply = page(
            "/flsh2/ebPublication3.asp?soft_no=S1&strgpswd=&netpath=http://a.cn/e.mdb&"
            "bk_name=x&bk_org=&bk_e=&bk_key=&bk_odklj=&bk_id=0&bk_right=0&ip=&netcard=&"
            "bk_size=" +
            c.size);
        EXPECT_EQ(reply.status, c.status) << c.size.constData();
        // The body is compared only for refusals; a success is checked by its status alone.
        if (c.status != 200) EXPECT_EQ(reply.body, c.body) << c.size.constData();
    }
    // Aggregating across all ebooks gives just the one accepted size, so none of the refused sizes
    // was stored.
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(size_mb::text, ',') FROM ebooks")),
              QStringLiteral("999999999999.99"));
}

TEST_F(LengthsTest, BoardAndInstallationNumbersLongerThanTheServerKeepsAreRefused) {
    // 32 characters is the longest number the server keeps; 33 must be refused.
    const QByteArray longest(32, '7'), longer(33, '7');
    const struct {
        const char* what;
        QByteArray target;
        int status;
        QByteArray body;
    } cases[] = {
        {"a message from a number one longer",
         "/flsh/addmsg_a.asp?gsno=800018080&bno=&msg=x&ano=" + longer, 400, ""},
        {"a message to a partner one longer", "/flsh/addmsg_a.asp?bno=&msg=x&ano=1&gsno=" + longer, 400, ""},
        {"a name for a number one longer", "/flsh/editABname.asp?gsno=800018080&name=x&no=" + longer, 400,
         "0"},
        {"a name under a partner one longer", "/flsh/editABname.asp?no=1&name=x&gsno=" + longer, 400, "0"},
        {"a claim of a number one longer", "/flsh/claim.asp?soft_no=&ano=" + longer, 400, "0"},
        {"a message from the longest number", "/flsh/addmsg_a.asp?gsno=800018080&bno=&msg=x&ano=" + longest,
         200, "8001"},
    };
    for (const auto& c : cases) {
        const RawReply reply = page(c.target);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.body, c.body) << c.what;
    }
    // Only the message from the longest number was stored; each one-longer request stored nothing.
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(user_no, ',') FROM board_messages")),
              QString::fromLatin1(longest));
    // The single board_users row pairs partner 800018080 with the longest number, so none of the
    // refused name or message requests added a row.
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(partner_no || '/' || user_no, ',') FROM board_users")),
              QStringLiteral("800018080/") + QString::fromLatin1(longest));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM installation_proofs")), QStringLiteral("1"));
}
