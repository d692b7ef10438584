#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "store/page_tree.h"

namespace dao {
class Database;
}

// A page that comes from outside (a package, an e-book, the server, a folder) names what its sender
// chose. The book keeps it inert: it is read as the engine reads it and written again from what it
// keeps (page_tree), so nothing in it runs, and nothing in it leads the program, or the engine that
// shows and prints it, to a file of this computer or to an address on the web. What stays: the
// pictures, backgrounds, media and linked files the page brings with it, links to web pages (followed
// only by a reader's click, never by the program), anchors, mail addresses and pictures written into
// the page itself. Every other address goes with its attribute.
namespace outside_page {

// The address a page writes for one of its own pictures, from the picture's file below the temp
// folder ("family/x.png"); an empty answer keeps the placeholder as the page has it.
using OwnAddress = std::function<QString(const QString& fileBelowTemp)>;

// The page without what would run or lead outside. pictures: the stored references of the pictures
// the page comes with (picture_refs form, "file://_app.path_\..."); a placeholder address keeps
// working only for those, and only as long as it does not climb out of its folder.
QString Cleaned(const QString& html, const QStringList& pictures, const OwnAddress& own = {});

// The page as the engine shows and prints it: cleaned, each of the member's pictures named by its file in
// the book's temp folder. Only the addresses change: a placeholder in a style or a text stays as it is.
QString Showable(const QString& html, const QStringList& pictures);

// The same on a stored (scrambled) page, with the pictures' paths as the picture table stores them;
// the very same text when nothing was cut. The page it gives is noted as the reader's (page_proofs).
QString StoredCleaned(const QString& storedPage, const QStringList& storedPicturePaths);

// The stored paths of a member's pictures in a picture table (as the caller names it, attached or not).
QStringList StoredPicturePaths(dao::Database& db, const QString& table, const QString& filial);

// Whether an address stays whoever wrote it: an anchor, a web or mail link, a picture written into
// the page ("data:image/...").
bool KeepsAsWritten(const page_tree::Address& address);

// The file below the temp folder a placeholder address stands for ("family/x.png"); "" when the
// address is none, or climbs out of its folder.
QString PlaceholderFile(const QString& address);

}  // namespace outside_page
