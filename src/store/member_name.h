#pragma once

#include <QString>

// A member's name is the key of its row, its page, its pictures and its tree node, and the tree and the
// old page texts take some characters as markup: "'" and "%" (quoting and field separators), line
// breaks, "{" and "}" (the generation label of a node), "\" (the path separator of a node's full path).
// Every path that creates or renames a member from typed text cleans the name here, once.

// Names keep at most this many characters.
constexpr qsizetype kMemberNameLength = 49;

// What no name of the book holds, whoever made it: controls (line breaks, tabs, DEL, the C1 range),
// format characters (the marks that turn the direction of text, U+200B, U+FEFF and the like) and the
// line and paragraph separators. Each would make one name show as another ("王\u200B五" as "王五").
bool IsHiddenInName(char32_t c);

// The name without the hidden characters and the markup above, trimmed of spaces, cut to its first
// maxLength characters (never through a character outside the basic plane); a negative maxLength cuts
// nothing.
QString CleanMemberName(const QString& text, qsizetype maxLength = kMemberNameLength);

// One member's name, as the names field keeps it for one member: also without "/" (a path in the page
// and folder imports) and ";" (the separator of several names).
QString CleanSingleMemberName(const QString& text, qsizetype maxLength = kMemberNameLength);

// A name that comes with a package: without the hidden characters and trimmed of spaces, nothing more.
// The book's own names hold every other character (a rename keeps "/" and ";", a download what the
// server holds), so a branch backed up and restored keeps its names.
QString CleanOutsideMemberName(const QString& text);
