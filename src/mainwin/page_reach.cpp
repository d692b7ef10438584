#include "mainwin/page_reach.h"

#include <QFileInfo>

#include "store/picture_refs.h"

namespace {

// The resolved path: links followed, "." and ".." gone; "" for a file that is not there.
QString Resolved(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// Whether a resolved path lies inside a resolved folder.
bool Inside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    return path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// A file: address of this machine as a local path; "" for any other address.
QString LocalFile(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 || !url.host().isEmpty())
        return QString();
    return url.toLocalFile();
}

}  // namespace

PageGrant PageGrant::UserPage(const QString& path) {
    return {QFileInfo(path).absolutePath(), {}};
}

void PageReach::Load(const QUrl& page, const PageGrant& grant) {
    page_ = page;
    folder_ = Resolved(grant.folder);
    files_.clear();
    for (const QString& file : grant.files) AddFile(file);
}

void PageReach::AddFile(const QString& path) {
    if (const QString resolved = Resolved(path); !resolved.isEmpty()) files_.insert(resolved);
}

bool PageReach::isPage(const QUrl& url) const {
    return !page_.isEmpty() && url.adjusted(QUrl::RemoveFragment) == page_.adjusted(QUrl::RemoveFragment);
}

bool PageReach::AllowsNavigation(const QUrl& url, bool mainFrame, Move move) const {
    if (!mainFrame) return false;
    if (move == Move::ProgramLoad) return isPage(url);
    if (move != Move::Link) return false;
    const QString file = Resolved(LocalFile(url));
    return QFileInfo(file).isFile() && Inside(file, folder_);
}

bool PageReach::Allows(const QUrl& url, Use use) const {
    if (use == Use::Page) return isPage(url);
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) return use == Use::Picture;
    if (use == Use::Frame || use == Use::Other) return false;
    const QString file = Resolved(LocalFile(url));
    if (file.isEmpty()) return false;
    if (use != Use::Style && (files_.contains(file) || Inside(file, Resolved(picture_refs::TempFolder()))))
        return true;
    // A page of the user's own keeps its styles beside it; the book's pages have none to read.
    return Inside(file, folder_);
}
