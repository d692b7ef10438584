#include "store/package_walk.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>
#include <numeric>

#include "frame/text_scramble.h"
#include "frame/text_utils.h"
#include "platform/dao/dao_database.h"
#include "platform/dao/dao_file_guard.h"
#include "platform/interaction/do_events.h"
#include "platform/vbcompat.h"
#include "store/member_name.h"
#include "store/package_format.h"
#include "store/reserved_names.h"

namespace {

constexpr qint64 kEventsEveryMs = 100;

[[noreturn]] void Refuse(int number, const QString& description) {
    throw dao::DaoError(number, description);
}

// The scramble shifts each character by its place: a name is restored whole, blanks and all, and only
// then held to the rules of names. Null is no name and stays empty.
QString Restored(const QVariant& stored, const QString& key) {
    return stored.isValid() ? DecodeText(stored.toString(), key) : QString();
}

// A member without a name, named to the user by its place among the package's members and its father.
QString NamelessText(qint64 count, qint64 place, const QString& father) {
    const QString number = QString::number(place);
    const QString member = father.isEmpty() ? QStringLiteral("第 %1 个成员（没有父亲）").arg(number)
                                            : QStringLiteral("第 %1 个成员（父亲“%2”）").arg(number, father);
    const QString which =
        count == 1
            ? QStringLiteral("族谱包中的%1没有名字").arg(member)
            : QStringLiteral("族谱包中有 %1 个成员没有名字，第一个是%2").arg(QString::number(count), member);
    return which + QStringLiteral("，这个包已损坏。没有导入任何成员。");
}

}  // namespace

QString PackageWalk::Incoming(const QString& name) {
    return IncomingMemberName(name);
}

qint32 PackageWalk::Named(const QString& name) const {
    if (!bySentName_.isEmpty())
        if (const auto it = bySentName_.constFind(NameColumnKey(name)); it != bySentName_.constEnd())
            return *it;
    return byName_.value(NameColumnKey(CleanMemberName(name, -1)), -1);
}

PackageWalk PackageWalk::Read(dao::Database& package, const package_format::Keys& keys, const QString& file) {
    PackageWalk walk;
    QHash<qint32, QString> sentFathers;  // of the members whose father's name the rule changed
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (dao::Recordset rs = package.OpenRecordset(
             QStringLiteral("SELECT rowid, \"father\", \"filial\" FROM ") +
             dao::QuoteIdent(package_format::kMembers) + QStringLiteral(" ORDER BY rowid"));
         rs.hasRow(); rs.MoveNext()) {
        const qint64 row = rs.value(0).toLongLong();
        // A sound file never holds one row number twice.
        if (!walk.members.empty() && walk.members.back().row == row)
            Refuse(dao::kErrDamaged, dao::DamagedFileText(QFileInfo(file).canonicalFilePath(), QString()));
        const qint32 index = qint32(walk.members.size());
        const QVariant fatherCell = rs.value(1);
        const QString sent = Restored(rs.value(2), keys.second);
        const QString sentFather = Restored(fatherCell, keys.first);
        walk.members.push_back(
            {row, CleanMemberName(sent, -1), CleanMemberName(sentFather, -1), !fatherCell.isValid(), -1});
        const Member& m = walk.members.back();
        if (m.name != sent) {
            walk.cleaned.push_back(index);
            const QString key = NameColumnKey(sent);
            if (!walk.bySentName_.contains(key)) walk.bySentName_.insert(key, index);
        }
        if (m.father != sentFather) sentFathers.insert(index, sentFather);
        if (sinceEvents.elapsed() >= kEventsEveryMs) {
            DoEvents();
            sinceEvents.restart();
        }
    }

    // A member without a name cannot be placed: its children would attach to whoever bears their
    // father's name in the book. Its name is looked at as the book would take it: a name made only of
    // hidden characters, blanks and a copy number is none.
    qint64 nameless = 0;
    qint64 first = -1;
    for (qint64 i = 0; i < qint64(walk.members.size()); ++i) {
        if (!Incoming(walk.members[size_t(i)].name).isEmpty()) continue;
        if (nameless++ == 0) first = i;
    }
    if (nameless > 0)
        Refuse(dao::kErrDamaged, NamelessText(nameless, first + 1, walk.members[size_t(first)].father));
    walk.Link(sentFathers);
    // Names restored with the wrong keys are told by their links: the fathers of a sound package name
    // its members, those restored with the wrong key name nobody. The strong-password record may have
    // been removed, so this does not rely on it.
    const bool fathers = std::any_of(walk.members.begin(), walk.members.end(),
                                     [](const Member& m) { return !m.father.isEmpty(); });
    const bool linked =
        std::any_of(walk.members.begin(), walk.members.end(), [](const Member& m) { return m.parent >= 0; });
    if (fathers && !linked) Refuse(dao::kErrWrongPassword, QStringLiteral("强力密码不正确！再试一次吧。"));
    // A member under a parent in the package takes its father from the parent: its own text goes.
    for (Member& m : walk.members)
        if (m.parent >= 0) m.father = QString();
    walk.Order();
    return walk;
}

// Each member's parent is the first package member its father names (Named), itself aside unless it is
// the only one; a name without text is nobody's. A name the rule left as it was names its own member
// before one the rule made so.
void PackageWalk::Link(const QHash<qint32, QString>& sentFathers) {
    QHash<QString, qint32> second;  // the next member bearing a name, for a member that names himself
    byName_.reserve(qsizetype(members.size()));
    const auto bear = [&](qint32 i) {
        const QString key = NameColumnKey(members[size_t(i)].name);
        if (!byName_.contains(key))
            byName_.insert(key, i);
        else if (!second.contains(key))
            second.insert(key, i);
    };
    std::vector<bool> changed(members.size(), false);
    for (const qint32 i : cleaned) changed[size_t(i)] = true;
    for (qint32 i = 0; i < qint32(members.size()); ++i)
        if (!changed[size_t(i)]) bear(i);
    for (const qint32 i : cleaned) bear(i);
    for (qint32 i = 0; i < qint32(members.size()); ++i) {
        Member& m = members[size_t(i)];
        if (m.father.isEmpty()) continue;
        // A father the rule left as it was is found among the kept names alone.
        const auto sent = sentFathers.constFind(i);
        const qint32 first =
            sent != sentFathers.constEnd() ? Named(*sent) : byName_.value(NameColumnKey(m.father), -1);
        // A member whose father names only himself is his own parent: a loop of one.
        m.parent = first != i ? first : second.value(NameColumnKey(m.father), i);
    }
    // The export leaves the root's father empty.
    for (qint32 i = 0; i < qint32(members.size()) && root < 0; ++i)
        if (members[size_t(i)].father.isEmpty()) root = i;
}

// Levels as the walk reaches the members: the root's line first, then the lines of the members whose
// father is not in the package, then, one by one, the lowest member still unreached (a loop).
void PackageWalk::Order() {
    const qint32 count = qint32(members.size());
    std::vector<qint32> first(size_t(count) + 1, 0);
    for (const Member& m : members)
        if (m.parent >= 0) ++first[size_t(m.parent) + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<qint32> children(size_t(first.back()));
    {
        std::vector<qint32> fill(first.begin(), first.end() - 1);
        for (qint32 i = 0; i < count; ++i)
            if (members[size_t(i)].parent >= 0)
                children[size_t(fill[size_t(members[size_t(i)].parent)]++)] = i;
    }
    std::vector<qint64> level(size_t(count), -1);
    qint64 current = 0;
    std::vector<qint32> frontier;
    std::vector<qint32> next;
    const auto spread = [&] {
        while (!frontier.empty()) {
            next.clear();
            for (qint32 f : frontier)
                for (qint32 k = first[size_t(f)]; k < first[size_t(f) + 1]; ++k)
                    if (level[size_t(children[size_t(k)])] < 0) {
                        level[size_t(children[size_t(k)])] = current + 1;
                        next.push_back(children[size_t(k)]);
                    }
            if (next.empty()) break;
            ++current;
            frontier.swap(next);
        }
    };
    if (root >= 0) {
        level[size_t(root)] = 0;
        frontier = {root};
        spread();
    }
    ++current;
    frontier.clear();
    for (qint32 i = 0; i < count; ++i)
        if (level[size_t(i)] < 0 && members[size_t(i)].parent < 0) {
            level[size_t(i)] = current;
            frontier.push_back(i);
        }
    spread();
    for (qint32 i = 0; i < count; ++i) {
        if (level[size_t(i)] >= 0) continue;
        level[size_t(i)] = ++current;
        frontier = {i};
        spread();
    }
    order.resize(size_t(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qint32 a, qint32 b) { return level[size_t(a)] < level[size_t(b)]; });
}
