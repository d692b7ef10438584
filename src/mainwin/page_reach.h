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
// it must lie in. Nothing from the web, no other scheme, no frame, no navigation but the program's own.
class PageReach {
public:
    enum class Use { Page, Frame, Picture, Medium, Style, Other };

    // The program loads this address (a file, or about:blank) into the page.
    void Load(const QUrl& page, const PageGrant& grant);
    // A file the user has just put into the page.
    void AddFile(const QString& path);

    // A navigation: only the program's own load of the page, in the main frame.
    bool AllowsNavigation(const QUrl& url, bool mainFrame, bool programLoad) const;
    // A request the engine makes for the page.
    bool Allows(const QUrl& url, Use use) const;

private:
    bool isPage(const QUrl& url) const;

    QUrl page_;
    QString folder_;
    QSet<QString> files_;  // resolved paths
};
