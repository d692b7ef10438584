#pragma once

#include <QString>

// A member's name is the key of its row, its page, its pictures and its tree node, and the tree and the
// old page texts take some characters as markup: "'" and "%" (quoting and field separators), line
// breaks, "{" and "}" (the generation label of a node), "\" (the path separator of a node's full path).
// Every path that creates or renames a member cleans the name here, once, whether typed or brought from
// outside (packages, e-books, the help book, the server, a folder's file names): no name of the book
// holds what a typed name cannot.

// Names keep at most this many characters.
constexpr qsizetype kMemberNameLength = 49;

// What no name of the book holds, whoever made it: controls (line breaks, tabs, DEL, the C1 range),
// format characters (the marks that turn the direction of text, U+200B, U+FEFF and the like) and the
// line and paragraph separators. Each would make one name show as another ("王\u200B五" as "王五").
bool IsHiddenInName(char32_t c);

// The name without the hidden characters and the markup above, trimmed of spaces, cut to its first
// maxLength characters (never through a character outside the basic plane); a negative maxLength cuts
// nothing (the unique-name rule cuts a name from outside as it cuts a typed one). "/", ";" and blanks
// inside stay.
QString CleanMemberName(const QString& text, qsizetype maxLength = kMemberNameLength);

// One member's name, as the names field keeps it for one member: also without "/" (a path in the page
// and folder imports) and ";" (the separator of several names).
QString CleanSingleMemberName(const QString& text, qsizetype maxLength = kMemberNameLength);

// The name a member brought from outside asks of the book, to be made unique: cleaned as a typed name,
// without its copy number ("[n]") and the blanks before it, not yet cut (the unique-name rule cuts it).
// Empty: nothing of the name is left.
QString IncomingMemberName(const QString& text);

// What a member whose name left nothing is called where it cannot be refused (a folder's file, a
// member downloaded from the server).
QString UnnamedMember();
