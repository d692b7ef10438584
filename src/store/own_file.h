#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace own_file
