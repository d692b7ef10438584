/*
 * Turns a database call's result into the JSON text answered for it. A function's rows go through
 * DoorRowsText, which writes the column names and their kinds once, then appends each row's values
 * straight into one byte buffer, and drops it all once the text would pass its bound. A
 * procedure's first row becomes a QJsonObject under "out". JsonOf and AppendJson map each QVariant
 * type the same way, so both paths write a value in the same form.
 */
#include "pages/door_answers.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>
#include <utility>

#include "platform/door/door_json.h"

namespace {

// Integers of every listed width become one 64-bit JSON number, and bytes become a base64 string;
// an unlisted type falls back to its text form.
QJsonValue JsonOf(const QVariant& value) {
    if (value.isNull()) return QJsonValue::Null;
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return value.toLongLong();
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::QByteArray:
            return QString::fromLatin1(value.toByteArray().toBase64());
        default:
            return value.toString();
    }
}

// The value as JsonOf would have it written.
void AppendJson(QByteArray& json, const QVariant& value) {
    if (value.isNull()) {
        json += "null";
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            json += value.toBool() ? "true" : "false";
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            json += QByteArray::number(value.toLongLong());
            return;
        case QMetaType::Double: {
            const double number = value.toDouble();
            // NaN and infinities have no JSON form and go as null; finite numbers use the shortest
            // digits that read back to the same double.
            json += std::isfinite(number) ? QByteArray::number(number, 'g', QLocale::FloatingPointShortest)
                                          : QByteArray("null");
            return;
        }
        case QMetaType::QByteArray:
            json += '"';
            door_json::AppendBase64(json, value.toByteArray());
            json += '"';
            return;
        default:
            door_json::AppendString(json, value.toString());
    }
}

}  // namespace

// Int2 and int4 share "int", int8 and oid share "long", numeric reads as a double like the float
// types, and every other type is text.
QString KindOf(quint32 type) {
    switch (type) {
        case pgtype::kBool:
            return QStringLiteral("bool");
        case pgtype::kInt2:
        case pgtype::kInt4:
            return QStringLiteral("int");
        case pgtype::kInt8:
        case pgtype::kOid:
            return QStringLiteral("long");
        case pgtype::kFloat4:
        case pgtype::kFloat8:
        case pgtype::kNumeric:
            return QStringLiteral("double");
        case pgtype::kBytea:
            return QStringLiteral("bytes");
        default:
            return QStringLiteral("text");
    }
}

DoorAnswer DoorAnswer::Of(bool isProcedure, const PgResult& result) {
    if (!isProcedure) {
        // The bound is the largest qsizetype, so a single result is not cut here.
        DoorRowsText rows(std::numeric_limits<qsizetype>::max());
        rows.add(result);
        return {rows.finish(), {}};
    }
    QJsonObject out;
    // Only the first row is read; with no row, value(0) gives an empty list and every out value
    // becomes null.
    const QVariantList row = result.values.value(0);
    for (qsizetype c = 0; c < result.columns.size(); ++c) out.insert(result.columns[c], JsonOf(row.value(c)));
    return {QJsonDocument(QJsonObject{{QStringLiteral("out"), out}}).toJson(QJsonDocument::Compact), out};
}

DoorAnswer DoorAnswer::Kept(const QByteArray& text) {
    // Text that is not a JSON object yields an empty object, answered as {} with no out values.
    const QJsonObject answer = QJsonDocument::fromJson(text).object();
    return {QJsonDocument(answer).toJson(QJsonDocument::Compact),
            answer.value(QStringLiteral("out")).toObject()};
}

void DoorRowsText::add(const PgResult& rows) {
    if (cut_) return;
    // The header comes from the first result's columns only; later results add rows, and rows_
    // counts across them so the commas fall right.
    if (!begun_) {
        begun_ = true;
        json_ = "{\"columns\":[";
        for (qsizetype c = 0; c < rows.columns.size(); ++c) {
            if (c > 0) json_ += ',';
            door_json::AppendString(json_, rows.columns[c]);
        }
        json_ += "],\"kinds\":[";
        for (qsizetype c = 0; c < rows.columns.size(); ++c) {
            if (c > 0) json_ += ',';
            door_json::AppendString(json_, KindOf(rows.columnTypes.value(c)));
        }
        json_ += "],\"rows\":[";
    }
    for (const QVariantList& row : rows.values) {
        json_ += rows_++ > 0 ? ",[" : "[";
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0) json_ += ',';
            AppendJson(json_, row[c]);
        }
        json_ += ']';
        // The closing brackets to come count too.
        if (json_.size() + 3 > most_) {
            // The buffer is freed and later add calls return at once, so a cut answer holds no
            // memory; finish then returns empty.
            cut_ = true;
            json_ = QByteArray();
            return;
        }
    }
}

QByteArray DoorRowsText::finish() {
    if (cut_) return {};
    // With nothing added, an empty result writes {"columns":[],"kinds":[],"rows":[]}.
    if (!begun_) add(PgResult());
    json_ += "]}";
    return std::exchange(json_, QByteArray());
}
