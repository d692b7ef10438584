/*
 * Wrappers for the association pages under "/flsh2/" on the community site. Each one builds a
 * query, sends it through Get, and turns the text reply into a bool, an id or a record.
 * WholeNumber is the single strict number reader: Done, Id and ParseDetail's field reader all go
 * through it. So whitespace around the number is the only slack, and every other reply counts as
 * failure.
 */
#include "community/group_requests.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <limits>

#include "frame/http_procedures.h"
#include "frame/progress.h"
#include "platform/http/http_client.h"

namespace group_requests {

namespace {

using Query = QList<QPair<QString, QString>>;

const QString kSeparator = QStringLiteral("@~");

QString Get(const QString& page, const Query& query) {
    // The progress scope lasts for the whole blocking request. The query values are
    // percent-encoded by the FullyEncoded form of the URL.
    ProgressScope progress;
    return HttpGetTextAsUser(BuildUrl(GetSiteUrl().toString(), QStringLiteral("/flsh2/") + page, query)
                                 .toString(QUrl::FullyEncoded));
}

QString Text(qint64 number) {
    return QString::number(number);
}

std::optional<qint32> Id(const QString& text) {
    const std::optional<qint64> number = WholeNumber(text);
    // Ids must lie in 1..INT32_MAX. A reply of 0, a negative number or a larger value yields
    // nothing.
    if (!number || *number < 1 || *number > std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint32(*number);
}

}  // namespace

std::optional<qint64> WholeNumber(const QString& reply) {
    // At most 18 digits, so toLongLong cannot overflow: the largest, 999…9 (18 nines), is below
    // 2^63.
    static const QRegularExpression whole(QStringLiteral("^\\s*([+-]?[0-9]{1,18})\\s*$"));
    const QRegularExpressionMatch match = whole.match(reply);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toLongLong();
}

bool Done(const QString& reply) {
    // A nullopt never equals 0, so an empty or non-numeric reply is false.
    return WholeNumber(reply) == 0;
}

bool RequestToJoin(qint32 account, qint32 group) {
    return Done(Get(QStringLiteral("requestintogroup.asp"),
                    {{QStringLiteral("accid"), Text(account)}, {QStringLiteral("gid"), Text(group)}}));
}

std::optional<Founded> ParseFounding(const QString& reply) {
    // Only the first "@~" splits the reply. For "42@~a@~b", the group is 42 and the founder is
    // "a@~b".
    const qsizetype at = reply.indexOf(kSeparator);
    if (at < 0) return std::nullopt;
    const std::optional<qint32> group = Id(reply.left(at));
    if (!group) return std::nullopt;
    return Founded{*group, reply.mid(at + kSeparator.size())};
}

std::optional<Founded> Found(const QString& name, qint32 account, quint8 positions) {
    return ParseFounding(Get(QStringLiteral("creategroup.asp"), {{QStringLiteral("gn"), name},
                                                                 {QStringLiteral("accid"), Text(account)},
                                                                 {QStringLiteral("pid"), Text(positions)}}));
}

Detail ParseDetail(const QString& reply) {
    // The three extra separators guarantee at least four fields. For example, "X@~Y" splits into
    // X, Y, "", "", "", and the empty number fields read as 0.
    const QStringList fields = (reply + kSeparator + kSeparator + kSeparator).split(kSeparator);
    const auto number = [](const QString& text) {
        const std::optional<qint64> n = WholeNumber(text);
        // Counts outside 1..INT32_MAX also read as 0, which is what GroupName uses to tell "no
        // such group".
        return n && *n > 0 && *n <= std::numeric_limits<qint32>::max() ? qint32(*n) : 0;
    };
    return {fields.at(0), fields.at(1), number(fields.at(2)), number(fields.at(3))};
}

Detail GroupDetail(qint32 group) {
    return ParseDetail(Get(QStringLiteral("getgroupdetail.asp"), {{QStringLiteral("gid"), Text(group)}}));
}

bool Approve(qint32 officer, qint32 member) {
    return Done(Get(QStringLiteral("approveintogroup.asp"),
                    {{QStringLiteral("accid"), Text(member)}, {QStringLiteral("myaccid"), Text(officer)}}));
}

bool Refuse(qint32 officer, qint32 member) {
    return Done(Get(QStringLiteral("ejectintogroup.asp"),
                    {{QStringLiteral("accid"), Text(member)}, {QStringLiteral("myaccid"), Text(officer)}}));
}

bool Raise(qint32 officer, qint32 member, quint8 top) {
    // The page takes the member, then the top position, then the acting officer.
    return Done(Get(QStringLiteral("memberupgrade.asp"), {{QStringLiteral("accid"), Text(member)},
                                                          {QStringLiteral("pid"), Text(top)},
                                                          {QStringLiteral("myaccid"), Text(officer)}}));
}

bool Leave(qint32 account, qint32 group) {
    return Done(Get(QStringLiteral("exitgroup2.asp"),
                    {{QStringLiteral("accid"), Text(account)}, {QStringLiteral("gid"), Text(group)}}));
}

std::optional<qint32> Expel(qint32 officer, qint32 member, qint32 group, QString* refusal) {
    const QString reply = Get(QStringLiteral("TiOutgroup.asp"), {{QStringLiteral("accid"), Text(member)},
                                                                 {QStringLiteral("gid"), Text(group)},
                                                                 {QStringLiteral("myaccid"), Text(officer)}});
    // The refusal text is filled in whether or not the expel succeeded; callers show it only on
    // failure.
    if (refusal) *refusal = PageRefusal(reply);
    return Id(reply);
}

}  // namespace group_requests
