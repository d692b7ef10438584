/*
 * Wraps one libpq connection for the server: opening it with time-outs and keepalives, running
 * single statements, and running batches in pipeline mode with optional server-side prepared
 * statements. Parameters go through SentParams (text, except bytea in binary). Results come back
 * as strings from exec, or as typed QVariants through TakeValues from execValues and pipeline.
 * Failures never throw: TakeStatus records them in the PgResult. The object counts finished
 * statements and statements that may have committed, caches prepared names keyed by SQL and
 * parameter types, and hands out a PgCancel for use from another thread; close() drops the cancel
 * handle and the name cache with the session.
 */
#include "db/pg_connection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <libpq-fe.h>
#include <poll.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// One minute. It is sent in the connection options and recorded in statementTimeoutMs_, so
// setStatementTimeout can skip a round trip when asked for the same value.
constexpr int kOpenStatementTimeoutMs = 60000;

// libpq prints notices to stderr by default; procedures may raise many of them.
void IgnoreNotice(void*, const char*) {}

// Dates and times go as ISO text, which the server parses whatever its date style. Booleans go as
// true or false, and everything else goes through QVariant::toString.
QByteArray ParamText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? "true" : "false";
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate).toUtf8();
        case QMetaType::QTime:
            return value.toTime().toString(Qt::ISODateWithMs).toUtf8();
        default:
            return value.toString().toUtf8();
    }
}

QString ClientError(PGconn* conn) {
    // Trimmed because libpq messages end with a newline.
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// True when the statement succeeded; otherwise the result carries the failure and res is freed.
bool TakeStatus(PGconn* conn, PGresult* res, PgResult& result) {
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        result.ok = true;
        // PQcmdTuples gives an empty string for commands that report no count, and toInt turns
        // that into 0.
        result.affectedRows = QByteArray(PQcmdTuples(res)).toInt();
        return true;
    }
    // The primary message alone: the user is shown it, not the server's context lines.
    result.error = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    // Falls back from the primary message to the result's full message, then to the connection's
    // message, so error is not left empty when any of them has text.
    if (result.error.isEmpty()) result.error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    if (result.error.isEmpty()) result.error = ClientError(conn);
    result.sqlState = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
    result.detail = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL));
    // A function's own RAISE says so in the context's last line.
    const char* context = PQresultErrorField(res, PG_DIAG_CONTEXT);
    result.raised = context && QByteArray(context).split('\n').first().trimmed().endsWith("at RAISE");
    PQclear(res);
    return false;
}

// The last result of the statement just sent (earlier ones are dropped), nullptr when none came.
PGresult* LastResult(PGconn* conn) {
    // Reads until libpq returns null, which leaves the connection free for the next command; only
    // the last result survives, and the caller must free it.
    PGresult* last = nullptr;
    while (PGresult* next = PQgetResult(conn)) {
        if (last) PQclear(last);
        last = next;
    }
    return last;
}

// int2 and int4 both map to Int; oids this switch does not list come back as QString.
int TypeIdOf(quint32 type) {
    switch (type) {
        case pgtype::kBool:
            return QMetaType::Bool;
        case pgtype::kInt2:
        case pgtype::kInt4:
            return QMetaType::Int;
        case pgtype::kInt8:
            return QMetaType::LongLong;
        case pgtype::kOid:
            return QMetaType::UInt;
        case pgtype::kFloat4:
        case pgtype::kFloat8:
        case pgtype::kNumeric:
            return QMetaType::Double;
        case pgtype::kBytea:
            return QMetaType::QByteArray;
        default:
            return QMetaType::QString;
    }
}

QVariant TypedValue(quint32 type, const char* text, int length) {
    switch (TypeIdOf(type)) {
        case QMetaType::Bool:
            // In text form a boolean is "t" or "f", so only the first character is checked.
            return QVariant(text[0] == 't');
        case QMetaType::Int:
            return QVariant(QByteArray::fromRawData(text, length).toInt());
        case QMetaType::LongLong:
            return QVariant(QByteArray::fromRawData(text, length).toLongLong());
        case QMetaType::UInt:
            return QVariant(QByteArray::fromRawData(text, length).toUInt());
        case QMetaType::Double:
            return QVariant(QByteArray::fromRawData(text, length).toDouble());
        case QMetaType::QByteArray: {
            size_t size = 0;
            // The escaped text is decoded into a buffer that libpq allocates, which must be freed
            // with PQfreemem once copied. A null result becomes an empty array.
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            if (!bytes) return QVariant(QByteArray());
            QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(size));
            PQfreemem(bytes);
            return QVariant(value);
        }
        default:
            return QVariant(QString::fromUtf8(text, length));
    }
}

// A value sent in binary: big-endian numbers, bytes and text as they are.
template <typename T>
T BigEndian(const char* data) {
    T value = 0;
    // Accumulates the bytes most significant first: 00 00 01 02 read as a quint32 gives 258.
    for (size_t i = 0; i < sizeof(T); ++i) value = T((value << 8) | T(static_cast<unsigned char>(data[i])));
    return value;
}

QVariant BinaryValue(quint32 type, const char* data, int length) {
    switch (type) {
        case pgtype::kBool:
            return QVariant(length > 0 && data[0] != 0);
        case pgtype::kInt2:
            // The cast through qint16 restores the sign: FF FE is 65534 unsigned and -2 signed.
            return QVariant(int(qint16(BigEndian<quint16>(data))));
        case pgtype::kInt4:
            return QVariant(int(qint32(BigEndian<quint32>(data))));
        case pgtype::kOid:
            return QVariant(uint(BigEndian<quint32>(data)));
        case pgtype::kInt8:
            return QVariant(qlonglong(BigEndian<quint64>(data)));
        case pgtype::kFloat4: {
            const quint32 bits = BigEndian<quint32>(data);
            float number = 0;
            // The integer's bits are copied into the float unchanged, since the wire carries the
            // IEEE bit pattern in network order.
            std::memcpy(&number, &bits, sizeof number);
            return QVariant(double(number));
        }
        case pgtype::kFloat8: {
            const quint64 bits = BigEndian<quint64>(data);
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            return QVariant(number);
        }
        case pgtype::kBytea:
            // Binary bytea arrives raw, so it needs none of TypedValue's unescaping.
            return QVariant(QByteArray(data, length));
        default:
            return QVariant(QString::fromUtf8(data, length));
    }
}

// The parameters of one statement as libpq takes them: values in text form, bytes in binary.
struct SentParams {
    // buffers own the bytes that values points into, so a SentParams must outlive the send call
    // that reads it; both callers keep it on the stack across that call.
    std::vector<QByteArray> buffers;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<Oid> oids;

    SentParams(const QList<QVariant>& params, const QList<quint32>& types) {
        const size_t count = size_t(params.size());
        buffers.resize(count);
        values.assign(count, nullptr);
        lengths.assign(count, 0);
        formats.assign(count, 0);
        oids.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            const QVariant& value = params[qsizetype(i)];
            // A missing type becomes oid 0, which leaves the parameter's type for the server to
            // infer.
            const quint32 type = types.value(qsizetype(i), 0);
            oids[i] = type;
            // A null parameter keeps a nullptr value, which libpq sends as SQL NULL.
            if (value.isNull()) continue;
            // bytea, or any QByteArray without a declared type, goes in binary format 1; a QString
            // sent for bytea is sent as its UTF-8 bytes.
            if (type == pgtype::kBytea || (type == 0 && value.typeId() == QMetaType::QByteArray)) {
                buffers[i] =
                    value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
                formats[i] = 1;
            } else if (type == pgtype::kBool) {
                // Yes/No fields may hold the old True (-1) as well as 1.
                buffers[i] = value.toBool() ? "true" : "false";
            } else {
                buffers[i] = ParamText(value);
            }
            values[i] = buffers[i].constData();
            lengths[i] = int(buffers[i].size());
        }
    }
    int count() const { return int(values.size()); }
};

// A result's rows as typed values (see execValues).
void TakeValues(PGresult* res, PgResult& result) {
    const int columns = PQnfields(res);
    for (int c = 0; c < columns; ++c) {
        result.columns << QString::fromUtf8(PQfname(res, c));
        // Column types are recorded first, because each value below is decoded by its column's
        // oid.
        result.columnTypes << PQftype(res, c);
    }
    const int rows = PQntuples(res);
    result.values.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const quint32 type = result.columnTypes[c];
            // A NULL becomes a null QVariant of the column's mapped type, so callers still see the
            // type.
            if (PQgetisnull(res, r, c))
                row << QVariant(QMetaType(TypeIdOf(type)));
            else if (PQfformat(res, c) == 1)
                row << BinaryValue(type, PQgetvalue(res, r, c), PQgetlength(res, r, c));
            else
                row << TypedValue(type, PQgetvalue(res, r, c), PQgetlength(res, r, c));
        }
        result.values << row;
    }
}

}  // namespace

PgCancel::~PgCancel() {
    if (handle_) PQfreeCancel(handle_);
}

bool PgCancel::cancel() {
    char error[256];
    // PQcancel returning 1 means the request was sent, not that the statement stopped. Without a
    // handle the call returns false.
    return handle_ && PQcancel(handle_, error, int(sizeof error)) == 1;
}

PgConnection::~PgConnection() {
    close();
}

// The source is left with a null conn_, so its destructor's close() does not finish the moved
// session.
PgConnection::PgConnection(PgConnection&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)),
      canceller_(std::move(other.canceller_)),
      lastError_(std::move(other.lastError_)),
      statementTimeoutMs_(other.statementTimeoutMs_),
      prepared_(std::move(other.prepared_)),
      preparedCount_(other.preparedCount_),
      statementsDone_(other.statementsDone_),
      commitsSent_(other.commitsSent_) {}

// The self-move guard matters, because close() on this object would otherwise destroy the very
// session being moved.
PgConnection& PgConnection::operator=(PgConnection&& other) noexcept {
    if (this != &other) {
        close();
        conn_ = std::exchange(other.conn_, nullptr);
        canceller_ = std::move(other.canceller_);
        lastError_ = std::move(other.lastError_);
        statementTimeoutMs_ = other.statementTimeoutMs_;
        prepared_ = std::move(other.prepared_);
        preparedCount_ = other.preparedCount_;
        statementsDone_ = other.statementsDone_;
        commitsSent_ = other.commitsSent_;
    }
    return *this;
}

// On failure the result is null and *error, when given, holds lastError(); on success *error is
// cleared.
std::unique_ptr<PgConnection> PgConnection::Open(const PgParams& params, QString* error) {
    auto connection = std::make_unique<PgConnection>();
    const bool opened = connection->open(params);
    if (error) *error = opened ? QString() : connection->lastError();
    if (!opened) connection.reset();
    return connection;
}

bool PgConnection::open(const PgParams& params) {
    // Closing first means reopening an object drops the old session and its prepared-name cache.
    close();
    lastError_.clear();

    // Empty fields are left out so that libpq falls back to its own defaults.
    std::vector<QByteArray> keys, values;
    auto add = [&](const char* key, const QString& value) {
        if (value.isEmpty()) return;
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", params.host);
    add("port", params.port);
    add("dbname", params.dbname);
    add("user", params.user);
    add("password", params.password);
    // Without a time-out an unreachable server would block the caller indefinitely.
    add("connect_timeout", QString::number(params.connectTimeoutSec > 0 ? params.connectTimeoutSec : 5));
    add("client_encoding", QStringLiteral("UTF8"));
    // A server that stops answering mid-operation must not freeze the program either: statements are
    // bounded, and keepalives notice a dead connection. Nor does the server go on working for a client
    // that is gone (a page service killed mid-statement): it looks every two seconds.
    add("options", QStringLiteral("-c statement_timeout=%1 -c client_connection_check_interval=2000")
                       .arg(kOpenStatementTimeoutMs));
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QStringLiteral("30"));
    add("keepalives_interval", QStringLiteral("10"));
    add("keepalives_count", QStringLiteral("3"));

    std::vector<const char*> keyPtrs, valuePtrs;
    for (size_t i = 0; i < keys.size(); ++i) {
        keyPtrs.push_back(keys[i].constData());
        valuePtrs.push_back(values[i].constData());
    }
    // PQconnectdbParams needs both arrays ended by a null pair. The final 0 stops dbname from
    // being read as a connection string.
    keyPtrs.push_back(nullptr);
    valuePtrs.push_back(nullptr);

    PGconn* conn = PQconnectdbParams(keyPtrs.data(), valuePtrs.data(), 0);
    if (!conn) {
        lastError_ = QStringLiteral("out of memory");
        return false;
    }
    // A connection that failed still has to be released with PQfinish.
    if (PQstatus(conn) != CONNECTION_OK) {
        lastError_ = ClientError(conn);
        PQfinish(conn);
        return false;
    }
    PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
    conn_ = conn;
    // Made here, on the connection's own thread: libpq lets only the handle cross threads.
    if (pg_cancel* handle = PQgetCancel(conn)) canceller_ = std::make_shared<PgCancel>(handle);
    // Matches the timeout sent in the options. commitsSent_ is not reset, so it keeps counting
    // across reopenings.
    statementTimeoutMs_ = kOpenStatementTimeoutMs;
    statementsDone_ = 0;
    return true;
}

void PgConnection::close() {
    canceller_.reset();
    prepared_.clear();
    preparedCount_ = 0;
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

QString PgConnection::database() const {
    return conn_ ? QString::fromUtf8(PQdb(conn_)) : QString();
}

bool PgConnection::isOpen() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

bool PgConnection::stillAlive() {
    if (!isOpen()) return false;
    // The poll has a zero timeout, so it only peeks. When nothing is readable, the connection is
    // still up.
    pollfd waiting{PQsocket(conn_), POLLIN, 0};
    if (poll(&waiting, 1, 0) == 0) return true;
    // Nothing is asked of an idle connection, so whatever came is its end.
    close();
    return false;
}

pg_result* PgConnection::run(const QString& sql, const QList<QVariant>& params, const QList<quint32>& types,
                             PgResult& result, Sent sent) {
    if (!isOpen()) {
        result.error = QStringLiteral("connection is not open");
        return nullptr;
    }

    const SentParams values(params, types);
    const QByteArray text = sql.toUtf8();
    // Commit always counts, and Statement counts only outside a transaction, where it commits by
    // itself; Begin, which rollback also uses, never counts.
    const bool commits = sent == Sent::Commit || (sent == Sent::Statement && !inTransaction());
    // Sent and answered separately, so that a statement that never left is known as such.
    if (!PQsendQueryParams(conn_, text.constData(), values.count(),
                           types.isEmpty() ? nullptr : values.oids.data(), values.values.data(),
                           values.lengths.data(), values.formats.data(), 0)) {
        result.error = ClientError(conn_);
        return nullptr;
    }
    // Counted once the send succeeded but before any answer, so a statement whose reply is lost
    // still counts as possibly committed.
    if (commits) ++commitsSent_;
    PGresult* res = LastResult(conn_);
    if (!res) {
        result.error = ClientError(conn_);
        return nullptr;
    }
    // On failure TakeStatus has already freed res. On success the caller owns the result and must
    // PQclear it.
    if (!TakeStatus(conn_, res, result)) return nullptr;
    ++statementsDone_;
    return res;
}

// Every value comes back as text, with NULL turned into QString(); use execValues for typed
// values.
PgResult PgConnection::exec(const QString& sql, const QList<QVariant>& params) {
    PgResult result;
    PGresult* res = run(sql, params, {}, result);
    if (!res) return result;
    const int columns = PQnfields(res);
    for (int c = 0; c < columns; ++c) result.columns << QString::fromUtf8(PQfname(res, c));
    const int rows = PQntuples(res);
    result.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(res, r, c))
                row << QString();
            else
                row << QString::fromUtf8(PQgetvalue(res, r, c), PQgetlength(res, r, c));
        }
        result.rows << row;
    }
    PQclear(res);
    return result;
}

PgResult PgConnection::execValues(const QString& sql, const QList<QVariant>& params,
                                  const QList<quint32>& types) {
    PgResult result;
    PGresult* res = run(sql, params, types, result);
    if (!res) return result;
    TakeValues(res, result);
    PQclear(res);
    return result;
}

// The types whose binary form BinaryValue can decode: numbers and bool by their own cases, and the
// text-like types through its UTF-8 default.
bool PgConnection::ReadsInBinary(quint32 type) {
    switch (type) {
        case pgtype::kBool:
        case pgtype::kBytea:
        case pgtype::kName:
        case pgtype::kInt8:
        case pgtype::kInt2:
        case pgtype::kInt4:
        case pgtype::kText:
        case pgtype::kOid:
        case pgtype::kFloat4:
        case pgtype::kFloat8:
        case pgtype::kBpchar:
        case pgtype::kVarchar:
            return true;
        default:
            return false;
    }
}

// Queues every statement, then one sync, then reads the answers in the same order. taken receives
// each statement's result once it is complete, and rowTaken receives each row of a row-by-row
// statement.
QList<PgResult> PgConnection::pipeline(const QList<Statement>& statements,
                                       const std::function<void(qsizetype, PgResult&)>& taken,
                                       const std::function<void(qsizetype, PgResult&)>& rowTaken) {
    QList<PgResult> results(statements.size());
    // Only results that neither succeeded nor already hold an error get this error; the lambda
    // returns a copy of all results.
    const auto failAll = [&](const QString& error) {
        for (PgResult& r : results)
            if (!r.ok && r.error.isEmpty()) r.error = error;
        return results;
    };
    if (!isOpen()) return failAll(QStringLiteral("connection is not open"));
    // The transaction state starts from the server's, then follows the exact texts BEGIN and
    // COMMIT; any other spelling counts as an ordinary statement.
    bool inBlock = inTransaction();
    if (!PQenterPipelineMode(conn_)) return failAll(ClientError(conn_));
    // commitsSent_ grows by at most one per pipeline, however many of its statements may commit.
    bool counted = false;
    bool sentAll = true;
    // Of each prepared statement: its key among the connection's names, and whether its text went too.
    std::vector<QString> keys(size_t(statements.size()));
    std::vector<bool> parsing(size_t(statements.size()), false);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const Statement& statement = statements[i];
        const SentParams sent(statement.params, statement.types);
        const QByteArray text = statement.sql.toUtf8();
        const Oid* oids = statement.types.isEmpty() ? nullptr : sent.oids.data();
        // What may commit once it has left: COMMIT, and a statement outside a transaction block.
        bool commits = false;
        if (statement.sql == QLatin1String("BEGIN")) {
            inBlock = true;
        } else if (statement.sql == QLatin1String("COMMIT")) {
            commits = true;
            inBlock = false;
        } else {
            commits = !inBlock;
        }
        QByteArray name;
        if (statement.prepared) {
            QString& key = keys[size_t(i)];
            // The text and its types' numbers, each as two UTF-16 units: a key, never shown.
            key = statement.sql;
            // Each quint32 type becomes two QChars, so one type oid adds two units to the key.
            key.append(reinterpret_cast<const QChar*>(statement.types.constData()),
                       2 * statement.types.size());
            name = prepared_.value(key);
            // Past kMaxPrepared, statements run unprepared instead of getting a new name. Names
            // run qentara_1, qentara_2 and so on.
            if (name.isEmpty() && preparedCount_ < kMaxPrepared) {
                name = "qentara_" + QByteArray::number(++preparedCount_);
                // Parsed before it runs, in order, whatever the pipeline holds before it.
                if (!PQsendPrepare(conn_, name.constData(), text.constData(), sent.count(), oids)) {
                    sentAll = false;
                    break;
                }
                // Cached before the server answers; the reading loop removes the key if the
                // prepare failed.
                prepared_.insert(key, name);
                // Tells the reading loop that this statement's answers begin with the prepare's
                // result.
                parsing[size_t(i)] = true;
            }
        }
        // Row-by-row statements ask for binary results, which TakeValues then decodes through
        // BinaryValue.
        const int resultFormat = statement.rowByRow ? 1 : 0;
        const bool queued =
            name.isEmpty()
                ? PQsendQueryParams(conn_, text.constData(), sent.count(), oids, sent.values.data(),
                                    sent.lengths.data(), sent.formats.data(), resultFormat)
                : PQsendQueryPrepared(conn_, name.constData(), sent.count(), sent.values.data(),
                                      sent.lengths.data(), sent.formats.data(), resultFormat);
        if (!queued) {
            sentAll = false;
            break;
        }
        if (commits && !counted) {
            ++commitsSent_;
            counted = true;
        }
    }
    // When anything failed to queue or sync, the pipeline's state is unknown, so the connection is
    // closed and every result gets the error.
    if (!sentAll || !PQpipelineSync(conn_)) {
        const QString error = ClientError(conn_);
        PQexitPipelineMode(conn_);
        close();
        return failAll(error);
    }
    // The connection failed while the answers came: what is unanswered says why, and it is closed.
    const auto lostMidway = [&] {
        // Called when a result expected here was missing.
        failAll(ClientError(conn_));
        close();
        return results;
    };
    for (qsizetype i = 0; i < results.size(); ++i) {
        PgResult& result = results[i];
        if (parsing[size_t(i)]) {
            PGresult* parsed = PQgetResult(conn_);
            if (!parsed) return lostMidway();
            const ExecStatusType status = PQresultStatus(parsed);
            // A prepare that failed leaves its key out of the cache, so the next pipeline tries
            // again under a new name.
            if (status != PGRES_COMMAND_OK) prepared_.remove(keys[size_t(i)]);
            // Success and an aborted pipeline are simply cleared. Any other status records its
            // error in this statement's result, and TakeStatus frees it on failure.
            if (status == PGRES_COMMAND_OK || status == PGRES_PIPELINE_ABORTED ||
                TakeStatus(conn_, parsed, result))
                PQclear(parsed);
            while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        }
        // In a pipeline, asked for just before the statement's first result is read.
        const bool oneByOne = statements[i].rowByRow && PQsetSingleRowMode(conn_) == 1;
        PGresult* res = PQgetResult(conn_);
        // Each row becomes its own PgResult passed to rowTaken and is not added to results; the
        // final result that ends the rows is read after the loop.
        while (oneByOne && res && PQresultStatus(res) == PGRES_SINGLE_TUPLE) {
            PgResult row;
            row.ok = true;
            TakeValues(res, row);
            PQclear(res);
            if (rowTaken) rowTaken(i, row);
            res = PQgetResult(conn_);
        }
        if (!res) return lostMidway();
        const ExecStatusType status = PQresultStatus(res);
        // Statements after a failure within the same sync are never run and get this note, unless
        // their prepare already recorded an error.
        if (status == PGRES_PIPELINE_ABORTED) {
            if (result.error.isEmpty()) result.error = QStringLiteral("not run after an earlier failure");
            PQclear(res);
        } else if (TakeStatus(conn_, res, result)) {
            ++statementsDone_;
            TakeValues(res, result);
            PQclear(res);
        } else if (!keys[size_t(i)].isEmpty() && result.sqlState == QLatin1String("0A000")) {
            // Its result no longer what it was parsed for (the schema changed under it): parsed anew
            // under another name next time.
            prepared_.remove(keys[size_t(i)]);
        }
        // Each statement's results end with a null.
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        if (taken) taken(i, result);
    }
    // The sync's own result, then the connection leaves pipeline mode.
    while (PGresult* res = PQgetResult(conn_)) {
        const bool synced = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
        PQclear(res);
        if (synced) break;
    }
    PQexitPipelineMode(conn_);
    return results;
}

PgResult PgConnection::execScript(const QString& sql) {
    PgResult result;
    if (!isOpen()) {
        result.error = QStringLiteral("connection is not open");
        return result;
    }
    // Counted as a possible commit every time, since the script may hold any statements. PQexec
    // takes several semicolon-separated statements without parameters, and only its last result is
    // reported.
    ++commitsSent_;
    PGresult* res = PQexec(conn_, sql.toUtf8().constData());
    if (!res) {
        result.error = ClientError(conn_);
        return result;
    }
    if (TakeStatus(conn_, res, result)) {
        ++statementsDone_;
        PQclear(res);
    }
    return result;
}

bool PgConnection::setStatementTimeout(int ms) {
    // An unchanged value costs no round trip and just reports whether the connection is open.
    if (ms == statementTimeoutMs_) return isOpen();
    const PgResult set =
        exec(QStringLiteral("SELECT set_config('statement_timeout', $1, false)"), {QString::number(ms)});
    if (set.ok) statementTimeoutMs_ = ms;
    return set.ok;
}

PgResult PgConnection::begin() {
    PgResult result;
    // Sent::Begin keeps BEGIN out of the commit count.
    PGresult* res = run(QStringLiteral("BEGIN"), {}, {}, result, Sent::Begin);
    if (res) PQclear(res);
    return result;
}

PgResult PgConnection::commit() {
    PgResult result;
    PGresult* res = run(QStringLiteral("COMMIT"), {}, {}, result, Sent::Commit);
    if (res) PQclear(res);
    return result;
}

void PgConnection::rollback() {
    // Outside a transaction there is nothing to undo and no statement is sent. Errors from
    // ROLLBACK are discarded.
    if (!inTransaction()) return;
    PgResult result;
    PGresult* res = run(QStringLiteral("ROLLBACK"), {}, {}, result, Sent::Begin);
    if (res) PQclear(res);
}

bool PgConnection::inTransaction() const {
    if (!conn_) return false;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    // A failed transaction still needs ROLLBACK, and a statement still in progress also counts as
    // in a transaction.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

QString PgConnection::QuoteIdentifier(const QString& name) {
    // Each double quote is doubled before the name is wrapped, so a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
