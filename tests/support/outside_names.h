#pragma once

#include <QList>
#include <QString>

// Names as a package, the server or a folder may bring them, and as the book takes them, whichever way
// they come in: what a typed name loses goes (the markup "{", "}", "\", "%", "'", hidden characters,
// blanks at the ends); "/", ";" and blanks inside stay.
struct OutsideName {
    QString sent, kept;
};
inline QList<OutsideName> OutsideNames() {
    return {{"王}李四", "王李四"},
            {"王{2}乙", "王2乙"},
            {"王%甲", "王甲"},
            {"王'戊\\丁", "王戊丁"},
            {" 长房/二支;王 丁 ", "长房/二支;王 丁"},
            {"王\u200B丑", "王丑"}};
}
