#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "db/pg_connection.h"

// How the program reads a value of the type: the JSON value is read back as this kind.
QString KindOf(quint32 type);

// What a call answered: its JSON text, byte for byte as QJsonDocument writes it compact, and a
// procedure's out values besides (a later call of a batch may name them). A function's rows are written
// straight from their values, so that an answer costs the service about its own size and no tree of
// JSON values first (a batch of 500 readings took thirty times its answer).
struct DoorAnswer {
    QByteArray text;
    QJsonObject out;

    // {"out": {name: value}} for a procedure, {"columns", "kinds", "rows"} for a function.
    static DoorAnswer Of(bool isProcedure, const PgResult& result);
    // An answer kept earlier, as its text.
    static DoorAnswer Kept(const QByteArray& text);
};

// A function's answer written as its rows arrive (all at once or one at a time), within a bound: once its
// text would pass it, what was written goes and so does every row after, and the answer is cut.
class DoorRowsText {
public:
    explicit DoorRowsText(qsizetype most) : most_(most) {}

    // The result's rows; its columns are written with the first.
    void add(const PgResult& rows);
    bool cut() const { return cut_; }
    qsizetype size() const { return json_.size(); }
    // The whole answer; empty once cut.
    QByteArray finish();

private:
    qsizetype most_;
    QByteArray json_;
    bool begun_ = false;
    bool cut_ = false;
    qsizetype rows_ = 0;
};
