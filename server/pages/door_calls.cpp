#include "pages/door_calls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "db/pg_error.h"
#include "pages/door_answers.h"
#include "pages/door_base64.h"
#include "pages/page_request.h"

namespace {

struct Parameter {
    QString name;
    QString mode;  // "in", "out" or "inout"
    quint32 type = 0;
    QString typeName;
};

struct Declaration {
    QString name;
    bool isProcedure = false;
    bool returnsSet = false;
    bool carriesPicture = false;  // a picture goes one way or the other: such a call may take longer
    bool repeatable = false;      // done twice, it does what it did once: its answer is not kept
    // Its rows carry bytes, and can all be read in binary: they are read one at a time so.
    bool rowByRow = false;
    std::vector<Parameter> parameters;
};

// How a call's commit meets the disk (door_open): waiting, as any commit; "later", the flush left to the
// batch's last commit; "flushing", waiting even when the call wrote nothing, for the commits before it.
enum class CommitAs { Waiting, Later, Flushing };

// The statement that opens a call: its account and key, the caller's address, a picture call's longer
// time-out (every other statement of the page service's account stops at the account's own,
// 00_accounts.sql), how its commit meets the disk, and the program's rights for the rest of it.
PgConnection::Statement OpenCall(const QByteArray& credential, const QString& key, const QString& address,
                                 bool picture, CommitAs commitAs) {
    const QString as = commitAs == CommitAs::Later      ? QStringLiteral("later")
                       : commitAs == CommitAs::Flushing ? QStringLiteral("flushing")
                                                        : QString();
    return {QStringLiteral("SELECT door_open($1, $2, $3, $4, $5)"),
            {QString::fromLatin1(credential), credential.isEmpty() ? QString() : key, address, picture, as},
            {pgtype::kText, pgtype::kText, pgtype::kText, pgtype::kBool, pgtype::kText},
            true};
}

// The keeping of a call's answer, in the call's own transaction: as the page service, which the
// program's rights cannot call.
QList<PgConnection::Statement> KeepAnswer(const QString& key, qint32 account, const QByteArray& answer) {
    return {{QStringLiteral("RESET ROLE"), {}, {}, true},
            {QStringLiteral("SELECT door_keep($1, $2::integer, $3)"),
             {key, account, QString::fromUtf8(answer)},
             {},
             true}};
}

// A value as the program sent it: null, text (the value's text form), true/false, a number, or
// {"base64": "..."} for bytes. nullopt for anything else.
std::optional<QVariant> ParamOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return QVariant();
        case QJsonValue::Bool:
            return QVariant(value.toBool());
        case QJsonValue::Double: {
            const double number = value.toDouble();
            if (number == double(qint64(number))) return QVariant(qint64(number));
            return QVariant(number);
        }
        case QJsonValue::String:
            return QVariant(value.toString());
        case QJsonValue::Object: {
            const QJsonValue encoded = value.toObject().value(QStringLiteral("base64"));
            if (!encoded.isString()) return std::nullopt;
            std::optional<QByteArray> decoded = DecodeBase64(encoded.toString());
            if (!decoded) return std::nullopt;
            return QVariant(std::move(*decoded));
        }
        default:
            return std::nullopt;
    }
}

// The database cuts a text at NUL: a request holding one is refused whole.
bool HoldsNul(const QJsonValue& value) {
    if (value.isString()) return value.toString().contains(QChar(0));
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            if (HoldsNul(item)) return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key().contains(QChar(0)) || HoldsNul(it.value())) return true;
    }
    return false;
}

// A failure that took the connection with it goes to the service, which knows whether to try again.
PgResult Checked(PgConnection& db, PgResult result) {
    if (!result.ok && LostConnection(result.sqlState, db)) throw PgError(result.error, result.sqlState);
    return result;
}

// The door's own statements must work: any failure of theirs is the server's (500).
PgResult Must(PgResult result) {
    if (!result.ok) throw PgError(result.error, result.sqlState);
    return result;
}

// Commits made without waiting for the disk are on it once a later commit that waits is: where a batch
// ends without one after them, or answers what another connection kept, an empty one (door_flush).
void Flush(PgConnection& db) {
    const QList<PgResult> flushed = db.pipeline({{QStringLiteral("BEGIN"), {}, {}},
                                                 {QStringLiteral("SELECT door_flush()"), {}, {}, true},
                                                 {QStringLiteral("COMMIT"), {}, {}}});
    for (const PgResult& r : flushed) Must(Checked(db, r));
}

QByteArray Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Declarations found lately, by database and the name asked for: the catalogue is asked again after a
// minute (a server brought up to date meanwhile is seen then). Facts of the schema, not of any client.
struct DeclarationCache {
    std::mutex mutex;
    std::map<QString, std::pair<Declaration, std::chrono::steady_clock::time_point>> found;
};

DeclarationCache& Declarations() {
    static DeclarationCache cache;
    return cache;
}

std::optional<Declaration> LookUpInCatalogue(PgConnection& db, const QString& wanted, DoorReply* refusal);

// The procedure the program names, as the program's rights reach it; nullopt with *refusal set when
// there is none or more than one.
std::optional<Declaration> LookUp(PgConnection& db, const QString& wanted, DoorReply* refusal) {
    constexpr auto kKept = std::chrono::seconds(60);
    const auto now = std::chrono::steady_clock::now();
    const QString cacheKey = db.database() + QLatin1Char('/') + wanted;
    DeclarationCache& cache = Declarations();
    {
        std::lock_guard lock(cache.mutex);
        const auto hit = cache.found.find(cacheKey);
        if (hit != cache.found.end() && now - hit->second.second < kKept) return hit->second.first;
    }
    std::optional<Declaration> declaration = LookUpInCatalogue(db, wanted, refusal);
    if (declaration) {
        std::lock_guard lock(cache.mutex);
        if (cache.found.size() > 1000) cache.found.clear();  // names asked for are the program's few
        cache.found[cacheKey] = {*declaration, now};
    }
    return declaration;
}

std::optional<Declaration> LookUpInCatalogue(PgConnection& db, const QString& wanted, DoorReply* refusal) {
    const PgResult found = Must(
        db.exec(QStringLiteral("SELECT proc_oid, proc_name, is_procedure, returns_set, repeatable, arg_name, "
                               "arg_mode, arg_type, arg_type_name FROM door_procedures($1)"),
                {wanted}));
    // Rows come with the exact spelling first: only those count when there are any.
    QList<QStringList> rows;
    const bool exact = !found.rows.isEmpty() && found.rows.first().value(1) == wanted;
    for (const QStringList& row : found.rows)
        if (!exact || row.value(1) == wanted) rows << row;
    if (rows.isEmpty()) {
        *refusal = DoorReply::Failed(404, "no_procedure");
        return std::nullopt;
    }
    for (const QStringList& row : rows)
        if (row.value(0) != rows.first().value(0)) {
            *refusal = DoorReply::Failed(409, "ambiguous");
            return std::nullopt;
        }
    Declaration declaration;
    declaration.name = rows.first().value(1);
    declaration.isProcedure = rows.first().value(2) == QLatin1String("t");
    declaration.returnsSet = rows.first().value(3) == QLatin1String("t");
    declaration.repeatable = !declaration.isProcedure || rows.first().value(4) == QLatin1String("t");
    bool rowsInBinary = true;
    for (const QStringList& row : rows) {
        if (row.value(6).isNull()) continue;  // no parameters at all
        const quint32 type = row.value(7).toUInt();
        if (type == pgtype::kBytea) declaration.carriesPicture = true;
        const QString mode = row.value(6);
        if (mode == QLatin1String("t")) {  // a column of the rows it returns
            declaration.rowByRow = declaration.rowByRow || type == pgtype::kBytea;
            rowsInBinary = rowsInBinary && PgConnection::ReadsInBinary(type);
            continue;
        }
        declaration.parameters.push_back({row.value(5),
                                          mode == QLatin1String("o")   ? QStringLiteral("out")
                                          : mode == QLatin1String("b") ? QStringLiteral("inout")
                                                                       : QStringLiteral("in"),
                                          type, row.value(8)});
    }
    declaration.rowByRow = declaration.rowByRow && declaration.returnsSet && rowsInBinary;
    return declaration;
}

QJsonObject DescriptionOf(const Declaration& declaration) {
    QJsonArray parameters;
    for (const Parameter& p : declaration.parameters)
        parameters.append(QJsonObject{{QStringLiteral("name"), p.name},
                                      {QStringLiteral("mode"), p.mode},
                                      {QStringLiteral("type"), qint64(p.type)},
                                      {QStringLiteral("typeName"), p.typeName},
                                      {QStringLiteral("kind"), KindOf(p.type)}});
    return {{QStringLiteral("procedure"), declaration.name},
            {QStringLiteral("isProcedure"), declaration.isProcedure},
            {QStringLiteral("returnsRows"), declaration.returnsSet},
            {QStringLiteral("pictures"), declaration.carriesPicture},
            {QStringLiteral("parameters"), parameters}};
}

// A procedure that failed: what the server's functions said on purpose goes to the user as it stands;
// the program words every other failure by its code.
DoorReply ProcedureFailed(const Declaration& declaration, const PgResult& result) {
    // A refusal of the server's own (a guesser kept waiting) is no fault, and would fill the log.
    if (!result.sqlState.startsWith(QLatin1String("QN4")))
        std::cerr << "door: " << declaration.name.toStdString() << ": " << result.sqlState.toStdString()
                  << ' ' << result.error.toStdString() << std::endl;
    QJsonObject body{{QStringLiteral("code"), QStringLiteral("failed")},
                     {QStringLiteral("state"), result.sqlState}};
    if (result.raised) body.insert(QStringLiteral("message"), result.error);
    return {422, Json(body)};
}

// More values than the procedure has parameters: nothing the program sends (it names each parameter
// once), and work for nothing.
bool NamesTooMany(const QJsonObject& values, const Declaration& declaration) {
    return values.size() > qsizetype(declaration.parameters.size());
}

// A batch stopped between two round trips, its caller gone or its time up: answered as a statement the
// database stopped for its time (the program says the server took too long).
DoorReply TookTooLong() {
    return {422, Json({{QStringLiteral("code"), QStringLiteral("failed")},
                       {QStringLiteral("state"), QStringLiteral("57014")}})};
}

// A batch stopped: by its time on a connection, as at its bound (the program's download goes on with the
// calls not answered, in the next request); else as TookTooLong.
DoorReply Stopped(const DoorRequest& request) {
    if (!request.overBudget || !request.overBudget()) return TookTooLong();
    return {422, Json({{QStringLiteral("code"), QStringLiteral("failed")},
                       {QStringLiteral("state"), QStringLiteral("54000")},
                       {QStringLiteral("message"),
                        QStringLiteral("一次请求占用服务器的时间已达上限，其余的调用没有执行。")}})};
}

DoorReply Open(const DoorRequest& request, PgConnection& db) {
    const PgResult begun = Checked(
        db, db.exec(QStringLiteral("SELECT door_begin($1, '')"), {QString::fromLatin1(request.credential)}));
    if (!begun.ok && begun.sqlState == QLatin1String("QN401")) return DoorReply::Failed(401, "lapsed");
    Must(begun);
    return {200, Json({{QStringLiteral("account"), begun.rows.value(0).value(0).toInt()}})};
}

// The statement that runs the declared procedure with the values sent (by lower-case name); nullopt for
// a value the door cannot read.
std::optional<PgConnection::Statement> StatementOf(const Declaration& declaration,
                                                   const QHash<QString, QJsonValue>& sent) {
    PgConnection::Statement statement;
    QStringList placeholders;
    for (const Parameter& p : declaration.parameters) {
        // A function takes only its inputs; a procedure takes every parameter, its outputs as NULL.
        if (p.mode == QLatin1String("out") && !declaration.isProcedure) continue;
        std::optional<QVariant> value = QVariant();
        if (p.mode != QLatin1String("out")) value = ParamOf(sent.value(p.name.toLower()));
        if (!value) return std::nullopt;
        statement.params << *value;
        statement.types << p.type;
        placeholders << QStringLiteral("$%1").arg(statement.params.size());
    }
    const QString target = QStringLiteral("public.") + PgConnection::QuoteIdentifier(declaration.name) +
                           QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    statement.sql = declaration.isProcedure ? QStringLiteral("CALL ") + target
                                            : QStringLiteral("SELECT * FROM ") + target;
    statement.prepared = true;
    statement.rowByRow = declaration.rowByRow;
    return statement;
}

// Log-off: the credential sent is forgotten, and refused from then on (401 when it stood for nothing).
DoorReply Close(const DoorRequest& request, PgConnection& db) {
    const PgResult closed = Must(Checked(
        db, db.exec(QStringLiteral("SELECT door_close($1)"), {QString::fromLatin1(request.credential)})));
    const qint32 account = closed.rows.value(0).value(0).toInt();
    if (account == 0) return DoorReply::Failed(401, "lapsed");
    return {200, Json({{QStringLiteral("account"), account}})};
}

// Calls sent together (POST /door/calls): at most this many in one request; its bytes are bounded by the
// door's body limit.
constexpr qsizetype kMaxBatchCalls = 500;
// An answer, a single call's or a batch's, is at most this large, so that what one request holds in the
// service's memory is bounded from its first byte whatever its calls read: a reading whose rows would
// pass it is not answered (a member's pictures come in parts well within it, sp_GetImage). Calls that
// read rows go at most this many to a round trip, whose calls after the one that passed the bound ran
// for nothing.
constexpr qsizetype kMostAnswer = 64 * 1024 * 1024;
constexpr int kRowCallsPerTrip = 8;

// A request stopped at its bound: in a batch, the answers so far and in words why no more; alone, why
// none.
DoorReply AnswerTooLarge(bool batch) {
    return {422, Json({{QStringLiteral("code"), QStringLiteral("failed")},
                       {QStringLiteral("state"), QStringLiteral("54000")},
                       {QStringLiteral("message"),
                        batch ? QStringLiteral("一次请求的回答已达 64 MB 的上限，其余的调用没有执行。")
                              : QStringLiteral("一次请求的回答超过 64 MB 的上限，服务器不予回答。")}})};
}

// The one procedure that proves a password. It has a door of its own, which nginx limits per address.
const QLatin1String kLogOnProcedure("sp_trylogon");

DoorReply Call(const QJsonObject& call, const DoorRequest& request, PgConnection& db) {
    DoorReply refusal;
    const std::optional<Declaration> found =
        LookUp(db, call.value(QStringLiteral("procedure")).toString().trimmed(), &refusal);
    if (!found) return refusal;
    const Declaration& declaration = *found;
    // A log-on proves its account by itself: its success carries the credential for the later calls.
    const bool logOn = request.path == QLatin1String("/door/logon");
    if (logOn != (declaration.name == kLogOnProcedure)) return DoorReply::Failed(404, "no_procedure");
    const QByteArray credential = logOn ? QByteArray() : request.credential;

    QHash<QString, QJsonValue> sent;
    const QJsonObject values = call.value(QStringLiteral("values")).toObject();
    if (NamesTooMany(values, declaration)) return DoorReply::Failed(400, "too_many_values");
    for (auto it = values.begin(); it != values.end(); ++it) sent.insert(it.key().toLower(), it.value());
    const std::optional<PgConnection::Statement> statement = StatementOf(declaration, sent);
    if (!statement) return DoorReply::Failed(400, "malformed");
    // What a procedure did is kept under the program's key, unless doing it twice changes nothing.
    const QString key = declaration.repeatable ? QString() : call.value(QStringLiteral("key")).toString();
    // A call without a credential keeps nothing: a log-on (done again when sent again, it changes nothing
    // twice) or a reading.
    // A call whose answer is neither kept nor followed by a credential ends in the same round trip.
    const bool oneTrip = !logOn && (key.isEmpty() || credential.isEmpty());

    // The transaction, its account and key, where it came from (registrations and wrong passwords are
    // counted per address), the program's rights, the call: one round trip.
    QList<PgConnection::Statement> opening{
        {QStringLiteral("BEGIN"), {}, {}},
        OpenCall(credential, key, request.remoteAddress, declaration.carriesPicture, CommitAs::Waiting),
        *statement};
    if (oneTrip) opening.append({QStringLiteral("COMMIT"), {}, {}});
    const qsizetype callAt = opening.size() - (oneTrip ? 2 : 1);
    // Rows are written as they arrive, within the bound from the first; past it, they are let go.
    DoorAnswer answer;
    DoorRowsText rows(kMostAnswer);
    const auto rowTaken = [&](qsizetype at, PgResult& r) {
        if (at == callAt) rows.add(r);
        r.values.clear();
    };
    const QList<PgResult> opened = db.pipeline(
        opening,
        [&](qsizetype at, PgResult& r) {
            if (at != callAt || !r.ok) return;
            if (declaration.isProcedure) {
                answer = DoorAnswer::Of(true, r);
            } else {
                rows.add(r);
                answer.text = rows.finish();
            }
            r.values.clear();
        },
        rowTaken);
    const PgResult& begun = opened[1];
    const PgResult& result = opened[callAt];
    for (const PgResult& r : opened)
        if (!r.ok && !r.sqlState.isEmpty()) Checked(db, r);
    if (!opened[0].ok && opened[0].sqlState.isEmpty()) throw PgError(opened[0].error);
    if (!result.ok) {
        db.rollback();
        if (!begun.ok) {
            if (begun.sqlState == QLatin1String("QN401")) return DoorReply::Failed(401, "lapsed");
            // Sent before and done then: what it answered, once that is on disk.
            if (begun.sqlState == QLatin1String("QN409")) {
                Flush(db);
                return {200, begun.detail.toUtf8()};
            }
            if (begun.sqlState == QLatin1String("22023")) return DoorReply::Failed(400, "malformed");
            if (begun.sqlState == QLatin1String("42501")) return DoorReply::Failed(403, "not_yours");
            // The account's fill of kept answers: said to the user as a procedure's refusal is.
            if (begun.raised) return ProcedureFailed(declaration, begun);
            throw PgError(begun.error, begun.sqlState);
        }
        for (qsizetype i = 0; i < callAt; ++i) Must(opened[i]);
        return ProcedureFailed(declaration, result);
    }
    // A reading only (a function keeps nothing): refused whole, as a batch past its bound answers no call.
    if (rows.cut()) return AnswerTooLarge(false);
    const qint32 account = begun.values.value(0).value(0).toInt();
    const QByteArray& answerText = answer.text;
    if (oneTrip) {
        Must(opened.last());
        return {200, answerText};
    }
    QList<PgConnection::Statement> closing =
        logOn ? QList<PgConnection::Statement>{{QStringLiteral("RESET ROLE"), {}, {}, true},
                                               {QStringLiteral("SELECT zp_session_token()"), {}, {}, true}}
              : KeepAnswer(key, account, answerText);
    closing.append({QStringLiteral("COMMIT"), {}, {}});
    const QList<PgResult> closed = db.pipeline(closing);
    for (const PgResult& r : closed) Must(Checked(db, r));
    const QVariant issued = logOn ? closed[1].values.value(0).value(0) : QVariant();
    if (issued.isNull()) return {200, answerText};
    const QJsonObject withCredential{{QStringLiteral("out"), answer.out},
                                     {QStringLiteral("credential"), issued.toString()}};
    return {200, Json(withCredential)};
}

// The parameters by which a caller names the account a call acts for.
bool NamesAccount(const QString& lowerName) {
    return lowerName == QLatin1String("@z_accid") || lowerName == QLatin1String("@z_acc_id") ||
           lowerName == QLatin1String("@myacc_id");
}

struct BatchCall {
    std::optional<Declaration> declaration;
    DoorReply refusal;                  // why it cannot run as sent, said at its place in the batch
    QHash<QString, QJsonValue> values;  // by lower-case name
    // Parameters that take an out value of an earlier call of the batch: name -> (call, out name).
    QHash<QString, std::pair<qsizetype, QString>> references;
    QString key;
};

QJsonValue OutValue(const QJsonObject& out, const QString& name) {
    if (out.contains(name)) return out.value(name);
    for (auto it = out.begin(); it != out.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    return QJsonValue::Null;
}

// Reads every call before any runs, so that what is wrong with the request as a whole refuses it whole:
// nullopt and *refusal set for a request that is not a batch, or one of whose calls names more values
// than its procedure takes. A call that cannot run is refused where it stands.
std::optional<std::vector<BatchCall>> ReadBatch(const QJsonArray& sent, bool mayHoldNul, PgConnection& db,
                                                DoorReply* refusal) {
    *refusal = DoorReply::Failed(400, "malformed");
    std::vector<BatchCall> calls(size_t(sent.size()));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (!sent[i].isObject()) return std::nullopt;
        const QJsonObject call = sent[i].toObject();
        BatchCall& c = calls[size_t(i)];
        c.key = call.value(QStringLiteral("key")).toString();
        const QJsonObject values = call.value(QStringLiteral("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString name = it.key().toLower();
            const QJsonObject reference = it.value().toObject();
            if (!it.value().isObject() || !reference.contains(QStringLiteral("from"))) {
                c.values.insert(name, it.value());
                continue;
            }
            const qsizetype from = reference.value(QStringLiteral("from")).toInteger(-1);
            const QString out = reference.value(QStringLiteral("out")).toString();
            // An account is named only as sent, never taken from another call's answer.
            if (from < 0 || from >= i || out.isEmpty() || NamesAccount(name)) return std::nullopt;
            c.references.insert(name, {from, out});
        }
        if (mayHoldNul && HoldsNul(call)) {
            c.refusal = DoorReply::Failed(400, "nul");
            continue;
        }
        c.declaration = LookUp(db, call.value(QStringLiteral("procedure")).toString().trimmed(), &c.refusal);
        if (c.declaration && NamesTooMany(values, *c.declaration)) {
            *refusal = DoorReply::Failed(400, "too_many_values");
            return std::nullopt;
        }
    }
    return calls;
}

// Whether a call of the batch names an account other than the one the request proves.
bool NamesAnotherAccount(const std::vector<BatchCall>& calls, qint32 proven) {
    for (const BatchCall& c : calls) {
        if (!c.declaration) continue;
        for (const Parameter& p : c.declaration->parameters) {
            if (p.mode == QLatin1String("out") || !NamesAccount(p.name.toLower())) continue;
            const std::optional<QVariant> value = ParamOf(c.values.value(p.name.toLower()));
            if (!value || value->isNull()) continue;
            bool number = false;
            const qint64 named = value->toString().toLongLong(&number);
            if (number && named != 0 && named != proven) return true;
        }
    }
    return false;
}

// The account the credential proves (0 without one), nothing kept; nullopt when it has lapsed.
std::optional<qint32> ProvenAccount(const QByteArray& credential, PgConnection& db) {
    if (credential.isEmpty()) return 0;
    const QList<PgResult> asked = db.pipeline(
        {{QStringLiteral("BEGIN"), {}, {}},
         {QStringLiteral("SELECT door_begin($1, '')"), {QString::fromLatin1(credential)}, {}, true},
         {QStringLiteral("ROLLBACK"), {}, {}}});
    for (const PgResult& r : asked)
        if (!r.ok && !r.sqlState.isEmpty()) Checked(db, r);
    if (!asked[1].ok) {
        db.rollback();
        if (asked[1].sqlState == QLatin1String("QN401")) return std::nullopt;
        throw PgError(asked[1].error, asked[1].sqlState);
    }
    Must(asked[2]);
    return asked[1].values.value(0).value(0).toInt();
}

// Runs the calls in order, each its own transaction exactly as /door/call runs it, with the statements of
// consecutive calls sent together: a call goes with the others once the answers it names are known, so
// one round trip to the database carries the end of one member's save, his page and pictures, and the
// next save. Stops at the first call that fails; the answers of the calls before it are kept.
DoorReply Calls(const DoorRequest& request, PgConnection& db) {
    const QJsonObject& body = request.json;
    const QByteArray& credential = request.credential;
    if (!body.value(QStringLiteral("calls")).isArray()) return DoorReply::Failed(400, "malformed");
    const QJsonArray sent = body.value(QStringLiteral("calls")).toArray();
    if (sent.size() > kMaxBatchCalls) return DoorReply::Failed(413, "too_many_calls");
    DoorReply refusal;
    std::optional<std::vector<BatchCall>> read = ReadBatch(sent, request.mayHoldNul, db, &refusal);
    if (!read) return refusal;
    std::vector<BatchCall>& calls = *read;
    // The log-on keeps to its own door, where the guesses from one address are counted.
    if (std::any_of(calls.begin(), calls.end(), [](const BatchCall& c) {
            return c.declaration && c.declaration->name == kLogOnProcedure;
        }))
        return DoorReply::Failed(404, "no_procedure");
    const std::optional<qint32> proven = ProvenAccount(credential, db);
    if (!proven) return DoorReply::Failed(401, "lapsed");
    if (NamesAnotherAccount(calls, *proven)) return DoorReply::Failed(403, "other_account");

    const qsizetype n = qsizetype(calls.size());
    QList<DoorAnswer> known;  // the answer of each call run, the last one perhaps not yet committed
    // The reply, each answer's text moved into it as its call commits: the text is held once.
    QByteArray reply = "{\"answers\":[";
    qsizetype committed = 0;
    const auto commitNext = [&] {
        if (committed > 0) reply += ',';
        reply += std::exchange(known[committed].text, QByteArray());
        ++committed;
    };
    struct Pending {
        QString key;
        qint32 account = 0;
        bool later = false;  // its commit leaves the flush to a later one
    };
    std::optional<Pending> pending;  // a call whose answer is kept by the next round trip
    std::optional<DoorReply> failure;
    // An answer to come that may not be on disk yet: a commit of the batch that did not wait since the
    // last that did, or another connection's kept answer.
    bool unflushed = false;
    try {
        while (!failure && (known.size() < n || pending)) {
            // Its caller gone or its time up: what is done stays done, and nothing more is begun.
            if (request.stopped && request.stopped()) {
                failure = Stopped(request);
                break;
            }
            QList<PgConnection::Statement> statements;
            if (pending)
                statements << KeepAnswer(pending->key, pending->account, known.last().text)
                           << PgConnection::Statement{QStringLiteral("COMMIT"), {}, {}};
            const qsizetype answered = reply.size() + (pending ? known.last().text.size() : 0);
            struct Planned {
                qsizetype index;
                qsizetype begun;  // where its door_open stands among the statements
                qsizetype call;
                bool oneTrip;
                bool later;
                QString key;
            };
            QList<Planned> planned;
            std::vector<const Declaration*> answering;  // by statement, the call each one's answer is
            bool full = false;
            int rowCalls = 0;
            for (qsizetype at = known.size(); at < n; ++at) {
                // Past its bound the batch begins no further call.
                if (answered >= kMostAnswer) {
                    full = true;
                    break;
                }
                BatchCall& c = calls[size_t(at)];
                if (!c.declaration) break;
                const QString key = c.declaration->repeatable ? QString() : c.key;
                const bool oneTrip = key.isEmpty() || credential.isEmpty();
                // What follows another call in its round trip may go unanswered past the bound, and is then
                // said not to have run: what commits in the round trip must run twice to the same effect,
                // and nothing else follows a reading.
                if (!c.declaration->repeatable && (rowCalls > 0 || (oneTrip && !planned.isEmpty()))) break;
                // A call that names an answer of this round trip waits for the next.
                if (std::any_of(c.references.begin(), c.references.end(),
                                [&](const auto& r) { return r.first >= known.size(); }))
                    break;
                QHash<QString, QJsonValue> values = c.values;
                for (auto it = c.references.begin(); it != c.references.end(); ++it)
                    values.insert(it.key(), OutValue(known[it.value().first].out, it.value().second));
                const std::optional<PgConnection::Statement> statement = StatementOf(*c.declaration, values);
                if (!statement) {
                    c.declaration.reset();
                    c.refusal = DoorReply::Failed(400, "malformed");
                    break;
                }
                // Only the batch's last commit waits for the disk, and brings every one before it there.
                const bool last = at == n - 1;
                const CommitAs commitAs = !last   ? CommitAs::Later
                                          : n > 1 ? CommitAs::Flushing
                                                  : CommitAs::Waiting;
                const qsizetype first = statements.size();
                statements << PgConnection::Statement{QStringLiteral("BEGIN"), {}, {}}
                           << OpenCall(credential, key, request.remoteAddress, c.declaration->carriesPicture,
                                       commitAs)
                           << *statement;
                planned.append({at, first + 1, statements.size() - 1, oneTrip, !last, key});
                answering.resize(size_t(statements.size()), nullptr);
                answering.back() = &*c.declaration;
                if (oneTrip) statements << PgConnection::Statement{QStringLiteral("COMMIT"), {}, {}};
                // Its answer is kept with the next round trip, which also runs what names it.
                if (!oneTrip) break;
                // Rows may be many: the bound above is looked at again after a few readings.
                if (!c.declaration->isProcedure && ++rowCalls == kRowCallsPerTrip) break;
            }
            if (statements.isEmpty()) {
                failure = full ? AnswerTooLarge(true) : calls[size_t(known.size())].refusal;
                break;
            }
            answering.resize(size_t(statements.size()), nullptr);
            // Each answer is written as its rows arrive, and their values let go. A reading whose rows
            // would take the batch past its bound is not answered, nor are the calls after it in the round
            // trip (which may run twice); a procedure's few values are.
            std::vector<DoorAnswer> answers(size_t(statements.size()));
            qsizetype tripBytes = 0;
            qsizetype cut = statements.size();
            std::optional<DoorRowsText> rows;  // of the reading whose rows arrive now
            const auto rowsOf = [&](qsizetype at, const PgResult& r) {
                if (!rows) rows.emplace(kMostAnswer - answered - tripBytes);
                rows->add(r);
                if (rows->cut()) cut = at;
            };
            const auto rowTaken = [&](qsizetype at, PgResult& r) {
                if (at < cut) rowsOf(at, r);
                r.values.clear();
            };
            const auto taken = [&](qsizetype at, PgResult& r) {
                const Declaration* declaration = answering[size_t(at)];
                // The door's own statements keep what they answered.
                if (!declaration) return;
                if (r.ok && at < cut) {
                    if (declaration->isProcedure) {
                        answers[size_t(at)] = DoorAnswer::Of(true, r);
                    } else {
                        rowsOf(at, r);
                        if (at < cut) answers[size_t(at)].text = rows->finish();
                    }
                    tripBytes += answers[size_t(at)].text.size();
                }
                rows.reset();
                r.values.clear();
            };
            const QList<PgResult> results = db.pipeline(statements, taken, rowTaken);
            for (const PgResult& r : results)
                if (!r.ok && !r.sqlState.isEmpty()) Checked(db, r);
            if (!results[0].ok && results[0].sqlState.isEmpty()) throw PgError(results[0].error);
            if (pending) {
                for (int i = 0; i < 3; ++i) Must(results[i]);
                unflushed = pending->later;
                pending.reset();
                commitNext();
            }
            for (const Planned& p : planned) {
                if (p.call >= cut) {
                    // A call after it that failed left its transaction open.
                    if (db.inTransaction()) db.rollback();
                    failure = AnswerTooLarge(true);
                    break;
                }
                const Declaration& declaration = *calls[size_t(p.index)].declaration;
                const PgResult& begun = results[p.begun];
                const PgResult& result = results[p.call];
                if (!result.ok) {
                    db.rollback();
                    if (begun.ok) {
                        for (qsizetype q = p.begun; q < p.call; ++q) Must(results[q]);
                        const bool cancelled =
                            result.sqlState == QLatin1String("57014") && request.stopped && request.stopped();
                        failure = cancelled ? Stopped(request) : ProcedureFailed(declaration, result);
                    } else if (begun.sqlState == QLatin1String("QN409")) {
                        // Sent before and done then: what it answered, and on with the next.
                        known.append(DoorAnswer::Kept(begun.detail.toUtf8()));
                        commitNext();
                        unflushed = true;
                    } else if (begun.sqlState == QLatin1String("QN401")) {
                        failure = DoorReply::Failed(401, "lapsed");
                    } else if (begun.sqlState == QLatin1String("22023")) {
                        failure = DoorReply::Failed(400, "malformed");
                    } else if (begun.sqlState == QLatin1String("42501")) {
                        failure = DoorReply::Failed(403, "not_yours");
                    } else if (begun.raised) {
                        failure = ProcedureFailed(declaration, begun);
                    } else {
                        throw PgError(begun.error, begun.sqlState);
                    }
                    break;  // what followed in the round trip did not run
                }
                known.append(std::move(answers[size_t(p.call)]));
                if (p.oneTrip) {
                    Must(results[p.call + 1]);
                    commitNext();
                    unflushed = p.later;
                } else {
                    pending = Pending{p.key, begun.values.value(0).value(0).toInt(), p.later};
                }
            }
        }
    } catch (const PgError& e) {
        // Nothing done yet: the service decides whether to try again. A connection lost after commits
        // went out is answered as lost, and the program sends the batch again (each call keeps its key).
        if (committed == 0 || LostConnection(e.SqlState(), db)) throw;
        if (db.inTransaction()) db.rollback();
        // The cancel of a stopped batch may land on the door's own statements rather than a procedure's.
        if (e.SqlState() == QLatin1String("57014") && request.stopped && request.stopped()) {
            failure = Stopped(request);
        } else {
            std::cerr << "door: a batch stopped after " << committed
                      << " calls: " << e.Description().toStdString() << std::endl;
            failure = DoorReply::Failed(500, "server");
        }
    }
    // Nothing is answered before it is on disk: a batch stopped early, or one that answered a kept answer.
    if (unflushed) Flush(db);
    reply += ']';
    if (failure)
        reply += ",\"failure\":" +
                 Json({{QStringLiteral("status"), failure->status},
                       {QStringLiteral("reply"), QJsonDocument::fromJson(failure->body).object()}});
    reply += '}';
    return {200, reply};
}

}  // namespace

DoorReply DoorReply::Failed(int status, const char* code, const QString& message) {
    QJsonObject body{{QStringLiteral("code"), QString::fromLatin1(code)}};
    if (!message.isEmpty()) body.insert(QStringLiteral("message"), message);
    return {status, Json(body)};
}

bool IsDoorPath(const QString& path) {
    for (const char* served : {"/door/open", "/door/describe", "/door/call", "/door/calls", "/door/logon",
                               "/door/close"})
        if (path == QLatin1String(served)) return true;
    return false;
}

DoorReply AnswerDoor(const DoorRequest& request, PgConnection& db) {
    const QJsonObject& body = request.json;
    const QString& path = request.path;
    // A call of a batch holding NUL is refused at its place, after the calls before it.
    if (path == QLatin1String("/door/calls")) return Calls(request, db);
    if (request.mayHoldNul && HoldsNul(body)) return DoorReply::Failed(400, "nul");
    if (path == QLatin1String("/door/open")) return Open(request, db);
    if (path == QLatin1String("/door/describe")) {
        DoorReply refusal;
        const std::optional<Declaration> declaration =
            LookUp(db, body.value(QStringLiteral("procedure")).toString().trimmed(), &refusal);
        return declaration ? DoorReply{200, Json(DescriptionOf(*declaration))} : refusal;
    }
    if (path == QLatin1String("/door/call") || path == QLatin1String("/door/logon"))
        return Call(body, request, db);
    if (path == QLatin1String("/door/close")) return Close(request, db);
    return DoorReply::Failed(404, "no_such_request");
}
