#pragma once

#include <QList>
#include <QString>

// Names as a package, the server or a folder's file may bring them, and as the book takes them: what a
// typed name loses goes (the tree's and the forms' markup "{", "}", "\", "%", "'", hidden characters,
// blanks at the ends), "/", ";" and blanks inside stay. Every way in is held to this one table.
struct OutsideName {
    QString sent, kept;
};

inline QList<OutsideName> OutsideNames() {
    return {
        {QStringLiteral("王}李四"), QStringLiteral("王李四")},
        {QStringLiteral("王{2}乙"), QStringLiteral("王2乙")},
        {QStringLiteral("王%甲"), QStringLiteral("王甲")},
        {QStringLiteral("王'戊\\丁"), QStringLiteral("王戊丁")},
        {QStringLiteral(" 长房/二支;王 丁 "), QStringLiteral("长房/二支;王 丁")},
        {QStringLiteral("王\u200B丑"), QStringLiteral("王丑")},
    };
}
