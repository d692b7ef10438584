#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "store/data_ops.h"

// The page save's transformation, apart from any window or database: from the edited document to the
// page text to store and the files to store with it. The page is written again from its tree
// (page_tree) and keeps anchors, web and mail links, pictures written into it (data:), the member's
// own pictures, and what the user put in during this edit; every other address goes with its
// attribute. An address the page held when the edit began is never read or fetched: a page may have
// come from anyone. What the user put in becomes the stored reference the store gives its file
// (picture_refs::StoredReference), so the page finds its copy again after a reload; the member's own
// pictures keep their stored references, and their rows, without their files being read again. A page
// the user opened himself brings the pictures, backgrounds and media of its folder and below (by their
// resolved paths) as if he had put them in; the others it held are left out, and listed.
namespace page_save {

struct DomFacts {
    QString html;              // the document as the editor writes it out
    QString documentPath;      // the local file the document was loaded from, "" for none
    QString userFolder;        // the folder of a page the user opened himself, "" for a book page
    QSet<QString> heldAtOpen;  // the addresses the document held when the edit began, as AddressKey
    QStringList putIn;         // addresses the user put in with the editor's commands
};

struct Plan {
    QString html;
    QList<PageFileSource> files;  // to read (or fetch) and store: each once, in the order the page names them
    QStringList kept;             // the member's pictures the page still names: their stored references
    QStringList leftOut;          // a page of the user's: its pictures, backgrounds and media not taken in
};

// ownPictures: the stored references of the member's pictures ("file://_app.path_\...").
Plan BuildPageSave(const DomFacts& facts, const QStringList& ownPictures);

// The form in which an address is looked up among those the page held: without blanks and controls
// anywhere, so that no reader's way of trimming them makes a held address look new. (Two addresses
// that differ only there count as one: the held one, never read.)
QString AddressKey(const QString& address);

// The page with a GB18030 declaration, unless it declares a GB character set already: after the
// opening head tag (any letter case), in a head of its own when the page has none.
QString WithCharsetDeclaration(const QString& html);

// The media element inserted before the first closing body tag (any letter case), or at the end of a
// page without one.
QString InsertMediaBeforeBodyEnd(const QString& html, const QString& file);

}  // namespace page_save
