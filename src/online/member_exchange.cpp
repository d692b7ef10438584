/*
 * Moves family members between the server and the local book. Server answers are read into a
 * ServerMember and its page and pictures, with the text re-encoded from the server's key to the
 * store's key. Members are written into "本姓成员", and a renamed member's name is carried through
 * every table that refers to it. Particulars fixes one column order, and MemberOf, FetchedColumns
 * and StoreMember all rely on it, so a member's values bind to the right columns.
 */
#include "online/member_exchange.h"

#include "frame/app_state.h"
#include "frame/book_schema.h"
#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "frame/language.h"
#include "frame/text_scramble.h"
#include "platform/bookdir.h"
#include "platform/dao/dao_database.h"
#include "platform/door/server_command.h"
#include "store/page_start_store.h"

namespace member_exchange {

namespace {

// A staged table and the book table whose definition it copies.
struct StagedTable {
    const char* name;
    const char* source;
    QString (*definition)();
};
const StagedTable kStagedTables[] = {{"本姓成员", "本姓成员", book_schema::MemberTable},
                                     {"tmp2", "本姓成员", book_schema::MemberTable},
                                     {"tempflag", "tempflag", book_schema::FlagQueueTable},
                                     {"imageylk", "imageylk", book_schema::PictureTable},
                                     {"tmp2img", "imageylk", book_schema::PictureTable},
                                     {"story", "story", book_schema::StoryTable},
                                     {"tmp2stry", "story", book_schema::StoryTable}};

// Only the first occurrence of the quoted source name is replaced. That is the table name in the
// CREATE statement, so "本姓成员" becomes "tmp2" for the tmp2 entry.
QString StagedDefinition(const StagedTable& table) {
    QString statement = table.definition();
    const QString source = dao::QuoteIdent(QString::fromUtf8(table.source));
    return statement.replace(statement.indexOf(source), source.size(),
                             dao::QuoteIdent(QString::fromUtf8(table.name)));
}

}  // namespace

// Built once, on first call. The 16 listed columns each take "@z_" plus their own name, and
// filial_protect alone reads "@z_boy_right", making 17 fields in this fixed order.
const QList<Field>& Particulars() {
    static const QList<Field> fields = [] {
        QList<Field> list;
        for (const char* column :
             {"mother", "Boy_Sex", "boy_birthday", "boy_active", "boy_death", "mother_birthday",
              "mother_death", "Mother_active", "mother_folk", "m_education", "m_position", "boy_folk",
              "boy_education", "boy_position", "c_jc_w_z_h", "boy_sort"})
            list.append({QString::fromLatin1(column), QStringLiteral("@z_") + QString::fromLatin1(column)});
        list.append({QStringLiteral("filial_protect"), QStringLiteral("@z_boy_right")});
        return list;
    }();
    return fields;
}

// The 17 Particulars columns followed by myacc_id, 18 in all. MemberOf appends its values in
// exactly this order.
const QStringList& FetchedColumns() {
    static const QStringList columns = [] {
        QStringList list;
        for (const Field& field : Particulars()) list << field.column;
        return list << QStringLiteral("myacc_id");
    }();
    return columns;
}

QString StagingPath() {
    return GetAppPath() + QStringLiteral("downtmp.mdb");
}

// Create refuses an existing file, so an earlier staging file must be gone first. Every table is
// created in one transaction, with no password.
dao::Database CreateStaging(const QString& path) {
    dao::Database staging = dao::Database::Create(path, QString());
    dao::Transaction tx = staging.BeginTrans();
    for (const StagedTable& table : kStagedTables) staging.Execute(StagedDefinition(table));
    tx.Commit();
    return staging;
}

// The values come in Particulars order and then myacc_id, so values[i] belongs to
// FetchedColumns()[i].
ServerMember MemberOf(const std::function<QVariant(const QString&)>& out) {
    ServerMember member;
    member.id = out(QStringLiteral("@z_filial_id")).toInt();
    member.name = out(QStringLiteral("@z_filial")).toString();
    member.father = out(QStringLiteral("@z_father")).toString();
    for (const Field& field : Particulars()) member.values << out(field.parameter);
    member.values << out(QStringLiteral("@z_myacc_id"));
    return member;
}

// Runs sp_Getzpdata2 for one id, then reads the member from the command's output parameters.
ServerMember FetchMember(ServerCommand& cmd, qint32 id) {
    cmd.SetCommandText(QStringLiteral("sp_Getzpdata2"));
    cmd.SetValue(QStringLiteral("@z_filial_id"), id);
    cmd.Execute();
    return MemberOf([&](const QString& name) { return cmd.Value(name); });
}

// An empty answer means no page. Only the first row's Hisdescript is used, decoded with the server
// key and re-encoded with the store key.
std::optional<QString> PageOf(const ServerRows& rows) {
    if (rows.isEmpty()) return std::nullopt;
    const QString plain = DecodeTextEx(rows.value(0, QStringLiteral("Hisdescript")).toString(), ServerKey());
    // The server keeps a page as anyone sent it: whatever takes it into the book cleans it there, with
    // the pictures it comes with (outside_page).
    return EncodeText(plain, StoreKey());
}

// Rows with an empty myimage are skipped, so the list can be shorter than the answer.
QList<Picture> PicturesOf(const ServerRows& rows) {
    QList<Picture> pictures;
    for (int row = 0; row < rows.size(); ++row) {
        QByteArray bytes = rows.value(row, QStringLiteral("myimage")).toByteArray();
        if (bytes.isEmpty()) continue;
        const QString path = rows.value(row, QStringLiteral("imagepath")).toString();
        pictures.append({rows.value(row, QStringLiteral("filial")).toString(), std::move(bytes),
                         DecodeText(EncodeTextEx(path, StoreKey()), StoreKey())});
    }
    return pictures;
}

// With no translator set, the text is returned unchanged.
QString Translated(const QString& text) {
    const auto& translator = App().Translator;
    return translator ? translator->TransLanguage(text) : text;
}

// The reverse of PageOf: stored text is decoded with the store key and re-encoded with the server
// key before it is sent.
QString ServerPageText(const QString& storedText) {
    return EncodeTextEx(DecodeText(storedText, StoreKey()), ServerKey());
}

QString ServerPicturePath(const QString& storedPath) {
    return DecodeTextEx(EncodeText(storedPath, StoreKey()), StoreKey());
}

// values must hold one entry per FetchedColumns column, 18 in all. With rowId, the UPDATE binds
// name, the 18 values, then rowId: 20 marks. Father and mysql_id stay as they are. Without rowId,
// the INSERT binds father, name, serverId, then the 18 values: 21 marks.
void StoreMember(dao::Database& db, std::optional<qint64> rowId, const QString& father, const QString& name,
                 qint32 serverId, const QVariantList& values) {
    const QStringList& columns = FetchedColumns();
    dao::Params params = values;
    if (rowId) {
        QString assignments = QStringLiteral("\"filial\" = ?");
        for (const QString& column : columns)
            assignments += QStringLiteral(", ") + dao::QuoteIdent(column) + QStringLiteral(" = ?");
        params.prepend(name);
        params << *rowId;
        db.Execute(QStringLiteral("UPDATE \"本姓成员\" SET ") + assignments +
                       QStringLiteral(" WHERE \"filial_id\" = ?"),
                   params);
        return;
    }
    QString names = QStringLiteral("\"father\", \"filial\", \"mysql_id\"");
    QString marks = QStringLiteral("?, ?, ?");
    for (const QString& column : columns) {
        names += QStringLiteral(", ") + dao::QuoteIdent(column);
        marks += QStringLiteral(", ?");
    }
    params = dao::Params{father, name, serverId} + values;
    db.Execute(
        QStringLiteral("INSERT INTO \"本姓成员\" (") + names + QStringLiteral(") VALUES (") + marks + ')',
        params);
}

// Every reference to oldName follows the rename: the father column of the member's children, the
// page starts, pageindx and both side-file tables. Each UPDATE binds newName first, then oldName.
void FollowRename(dao::Database& db, const AttachedSideFiles& side, const QString& oldName,
                  const QString& newName) {
    const dao::Params rename{newName, oldName};
    db.Execute(QStringLiteral("UPDATE \"本姓成员\" SET \"father\" = ? WHERE \"father\" = ?"), rename);
    PageStartStore(db).Rename(oldName, newName);
    db.Execute(QStringLiteral("UPDATE \"pageindx\" SET \"filial\" = ? WHERE \"filial\" = ?"), rename);
    for (const QString& table : {side.Pictures(), side.Pages()})
        db.Execute(
            QStringLiteral("UPDATE ") + table + QStringLiteral(" SET \"filial\" = ? WHERE \"filial\" = ?"),
            rename);
}

}  // namespace member_exchange
