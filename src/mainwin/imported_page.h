#pragma once

#include <QByteArray>
#include <QString>

#include <QStringList>

class AttachedSideFiles;
class Cls数据操作;

// One page file of a folder import, made into a member's stored page without the page editor.
namespace imported_page {

// The file's text by its encoding: a byte-order mark, else the character set its <meta> declares,
// else UTF-8 when the bytes are valid UTF-8, else GB18030.
QString Decode(const QByteArray& bytes);

// The page as it is kept, apart from its pictures: read and written again as a page from outside
// (outside_page), its head emptied. A ".txt" file is plain text: escaped, its line breaks kept, in a
// page of its own.
QString CleanText(const QString& text, bool plainText);

// Stores the file as the member's page, inside the caller's transaction with the picture and page
// files attached (side). Its pictures that lie inside rootFolder (relative ones resolved against the
// file's own folder) are stored with the member and referred to as stored pictures; every other address
// that would lead outside the book goes (outside_page). Only files that resolve inside rootFolder are
// read. A file or picture that cannot be read there is added to unread, a picture whose bytes are no
// picture the engine shows to notPictures; false when the page itself was not read (nothing stored).
bool Store(Cls数据操作& ops, const AttachedSideFiles& side, const QString& member, const QString& filePath,
           const QString& rootFolder, QStringList& unread, QStringList& notPictures);

}  // namespace imported_page
