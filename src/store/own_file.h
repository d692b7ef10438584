#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

// What a member's own file (a row of the picture table) may be when it comes from outside: a picture
// the engine shows or a sound or film, told by its bytes, never by its name. Anything else (a page, an
// SVG drawing, a script, a Flash film) a browser could run as a document where the site or the e-book
// is read, so it is not kept, and never written out.
namespace own_file {

enum class Kind { None, Picture, Medium };

struct Type {
    Kind kind = Kind::None;
    QString extension;  // ".png", ".mp3", ...: the name the bytes go out under; "" for None
};

// The type of a file from its first bytes (kHeadBytes are enough).
Type TypeOf(const QByteArray& bytes);
inline constexpr qsizetype kHeadBytes = 64;

// Whether a file of these bytes may be a member's own.
inline bool Kept(const QByteArray& bytes) {
    return TypeOf(bytes).kind != Kind::None;
}

// What one way into the book (a package, a download from the server) left out as no member's own, by
// the members it came with under their names in the book, in the order met; and the user's message.
class Dropped {
public:
    // Whether the member's file of these bytes (the first kHeadBytes are enough) comes in. One without
    // bytes does (an older book's picture, which writes nothing out); one that does not is noted, once,
    // by the path the picture table stores it under.
    bool Passes(const QString& member, const QByteArray& bytes, const QString& storedPath);
    void Clear();
    // "" when nothing was left out.
    QString Notice() const;

private:
    QList<std::pair<QString, QStringList>> byMember_;  // member, files below the temp folder
    QHash<QString, qsizetype> at_;                     // member -> index in byMember_
    QSet<QString> seen_;                               // member, U+0000, file
};

}  // namespace own_file
