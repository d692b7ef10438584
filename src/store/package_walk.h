#pragma once

#include <QHash>
#include <QString>
#include <vector>

namespace dao {
class Database;
}
namespace package_format {
struct Keys;
}

// A package's members as the import places them, worked out in memory: names restored, each member's
// parent found among them by its father's name (as the name columns compare names), and the order of
// the walk, in which every parent comes before its children: breadth first from the package's root,
// then from the members whose father is not in the package, then from whatever a loop in the father
// links kept out of reach.
struct PackageWalk {
    struct Member {
        qint64 row;      // in the package's member table
        QString name;    // the package's name by the rule of typed names, its copy number kept
        QString father;  // the same; kept only where no parent is found
        bool fatherNull;
        qint32 parent;  // index of the member its father names, -1 for none
    };
    std::vector<Member> members;  // in the order of their rows
    std::vector<qint32> order;    // indexes of members, in the order of the walk
    std::vector<qint32> cleaned;  // the members whose package names that rule changed, in row order
    qint32 root = -1;             // the member the export made the root (its father empty)

    // The name a member asks of the book, to be made unique: its name without its copy number ("[n]"),
    // as a typed name goes, not yet cut (the unique-name rule cuts it). Empty: the member has no name.
    static QString Incoming(const QString& name);

    // The member a name of the package (a father, a page's or a picture's owner) names: the first (by
    // row) bearing exactly it, else the first bearing it once cleaned, as the name columns compare
    // names; -1 for none.
    qint32 Named(const QString& name) const;

    // Reads the package's members, restores their names with the keys and places them. Refuses (throws
    // a DaoError) a damaged package (a row number twice, members without a name, named `file` to the
    // user) and names the keys do not restore.
    static PackageWalk Read(dao::Database& package, const package_format::Keys& keys, const QString& file);

private:
    void Link(const QHash<qint32, QString>& sentFathers);
    void Order();
    QHash<QString, qint32> byName_;      // name key: the first member bearing it, as cleaned
    QHash<QString, qint32> bySentName_;  // the same for the names as sent, of the cleaned members only
};
