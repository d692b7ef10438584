#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// What a page shown, edited or printed by the web engine may read besides itself. Pages in users' books
// were taken in by older versions and may name anything; a page opened from the disk may too.
struct PageGrant {
    QString folder;     // the folder of a page the user opened himself: its files; "" for a book page
    QStringList files;  // files the user put into the page while editing it, each exactly

    static PageGrant UserPage(const QString& path);
};

// The one rule of what the engine may read for such a page: the page's own file, which the program
// loaded itself; the book's pictures; what the grant adds; and pictures written into the page (data:).
// A file counts by its resolved path, so that neither ".." nor a symbolic link leads out of the folder
// it must lie in. Nothing from the web, no other scheme, no frame, no navigation but the program's own,
// and in a page the user opened himself, a link he follows to another page of its folder.
class PageReach {
public:
    enum class Use { Page, Frame, Picture, Medium, Style, Other };
    enum class Move { ProgramLoad, Link, Other };

    // The program loads this address (a file, or about:blank) into the page.
    void Load(const QUrl& page, const PageGrant& grant);
    // A file the user has just put into the page.
    void AddFile(const QString& path);

    // A navigation in the main frame or a frame.
    bool AllowsNavigation(const QUrl& url, bool mainFrame, Move move) const;
    // The view follows a link that AllowsNavigation let through: its page is the one shown now, with the
    // grant it had (the folder of the page the user opened stays the folder).
    void Follow(const QUrl& page) { page_ = page; }
    // A request the engine makes for the page.
    bool Allows(const QUrl& url, Use use) const;

private:
    bool isPage(const QUrl& url) const;

    QUrl page_;
    QString folder_;
    QSet<QString> files_;  // resolved paths
};
