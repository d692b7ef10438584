// A publication is one GET query through the door: every field at its longest in Chinese (9 bytes a
// character once escaped) is published whole, and one the door refuses as too long is told in words.

#include <gtest/gtest.h>

#include "community/ebook_online_fixture.h"
#include "community/ebook_publishing.h"

namespace {

class EbookThroughTheDoor : public EbookOnlineTest {};

TEST_F(EbookThroughTheDoor, EveryFieldAtItsLongestIsPublishedAndATooLongRequestIsToldInWords) {
    ASSERT_EQ(server_->startDoor(), QString());
    ebook_publishing::Publication p{QStringLiteral("210987654321"),
                                    QString(128, u'密'),
                                    QStringLiteral("https://a.cn/") + QString(1024 - 13, u'径'),
                                    QString(100, u'书'),
                                    QString(100, u'原'),
                                    QString(100, u'辑'),
                                    QString(1000, u'说'),
                                    QString(50, u'类'),
                                    QStringLiteral("0"),
                                    QStringLiteral("1.50M"),
                                    QString(128, u'址'),
                                    QString(128, u'卡')};
    QString refusal = QStringLiteral("-");
    ASSERT_TRUE(ebook_publishing::Publish(p, &refusal));
    EXPECT_EQ(refusal, QString());
    const QStringList kept{p.name,    p.author,       p.compiler, p.description, p.category,
                           p.netpath, p.strongRecord, p.ip,       p.netcard};
    EXPECT_EQ(
        serverValue(QStringLiteral("SELECT concat_ws('|', ebook_name, author_org, author_e, description, "
                                   "category, netpath, strgpswd, ip, netcard) FROM ebooks")),
        kept.join(u'|'));

    p.description = QString(4000, u'说');  // beyond the door's 32 KB of request line
    EXPECT_FALSE(ebook_publishing::Publish(p, &refusal));
    EXPECT_EQ(refusal, QStringLiteral("发布的内容太长，服务器拒收。"));
    EXPECT_EQ(serverValue(QStringLiteral("SELECT count(*) FROM ebooks")), QStringLiteral("1"));
}

}  // namespace
