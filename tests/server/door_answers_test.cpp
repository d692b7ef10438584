// A function's rows written straight into the answer's text read exactly as the JSON Qt would write of
// the same values: the program reads the same answers as before.

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

#include "pages/door_answers.h"

namespace {

// The answer as it was written through Qt's JSON values.
QByteArray ThroughQt(const PgResult& result) {
    // Typed nulls such as QVariant(QMetaType(QMetaType::Int)) turn into JSON null before the type
    // switch is reached. Every integer type goes through toLongLong, bytes become base64 text, and
    // anything else, text included, goes through toString.
    const auto json = [](const QVariant& value) -> QJsonValue {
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
    };
    QJsonArray columns, kinds, rows;
    // Columns and kinds are filled in parallel by index, so columnTypes must be at least as long
    // as columns.
    for (qsizetype c = 0; c < result.columns.size(); ++c) {
        columns.append(result.columns[c]);
        kinds.append(KindOf(result.columnTypes[c]));
    }
    for (const QVariantList& row : result.values) {
        QJsonArray values;
        for (const QVariant& value : row) values.append(json(value));
        rows.append(values);
    }
    // The compact form has no whitespace, so the direct writer must match Qt's text byte for byte.
    return QJsonDocument(QJsonObject{{"columns", columns}, {"kinds", kinds}, {"rows", rows}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

TEST(DoorAnswerTest, RowsReadAsQtWroteThem) {
    PgResult result;
    result.columns = {"是", "int", "long", "double", "bytes", "text \"q\"", "oid"};
    result.columnTypes = {pgtype::kBool,  pgtype::kInt4, pgtype::kInt8, pgtype::kFloat8,
                          pgtype::kBytea, pgtype::kText, pgtype::kOid};
    // This is a null of text type, which the helper writes as JSON null.
    const QVariant nullText(QMetaType(QMetaType::QString));
    // The unpaired high surrogate checks that both writers treat broken UTF-16 alike.
    const QString lone = QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" end");
    const double infinity = std::numeric_limits<double>::infinity();
    // The rows hold the edge values each writer must render the same way: int and qlonglong
    // limits, NaN, both infinities, -0.0, control characters, U+2028, and empty or null bytes.
    result.values = {
        {true, 0, qlonglong(9007199254740993), 0.1, QByteArray("\0\xff", 2),
         QStringLiteral("引\"\\\n\t\x01\x1f😀/"), 4294967295u},
        {false, std::numeric_limits<int>::min(), qlonglong(-1), 1e300, QByteArray("abc"), nullText, 0u},
        {QVariant(QMetaType(QMetaType::Bool)), QVariant(QMetaType(QMetaType::Int)), qlonglong(42), 5.0,
         QByteArray(), lone, QVariant(QMetaType(QMetaType::UInt))},
        {true, 7, std::numeric_limits<qlonglong>::max(), std::nan(""), QByteArray("ab"), QString(), 1u},
        {false, -7, qlonglong(0), -0.0, QVariant(QMetaType(QMetaType::QByteArray)), QStringLiteral("\u2028"),
         26u},
        {true, 1, qlonglong(1), infinity, QByteArray("a"), QStringLiteral("a"), 2u},
        {false, 2, qlonglong(2), -infinity, QByteArray("b"), QStringLiteral("b"), 3u},
    };
    EXPECT_EQ(DoorAnswer::Of(false, result).text, ThroughQt(result));
    // With no rows left, the columns and kinds still fill the answer, so an empty "rows" array is
    // compared too.
    result.values.clear();
    EXPECT_EQ(DoorAnswer::Of(false, result).text, ThroughQt(result));
}
