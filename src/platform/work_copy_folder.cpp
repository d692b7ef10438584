/*
 * Makes a uniquely named work folder held by an flock on a lock file beside it. The constructor
 * makes and locks the lock file, checks that it still exists, then makes the folder, named as the
 * lock without its suffix. The destructor removes the folder first and the lock last.
 * RemoveLeftovers removes each prefixed folder or lock whose lock it can take.
 */
#include "platform/work_copy_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cstring>

namespace {

const QString kPrefix = QStringLiteral("qentara-import-");
constexpr const char* kLockSuffix = ".busy";

QDir Parent(const QString& parent) {
    return parent.isEmpty() ? QDir::temp() : QDir(parent);
}

}  // namespace

WorkCopyFolder::WorkCopyFolder(const QString& parent) : parent_(Parent(parent).absolutePath()) {
    QByteArray lock =
        QFile::encodeName(QDir(parent_).filePath(kPrefix + QStringLiteral("XXXXXX"))) + kLockSuffix;
    // mkostemps fills in the six X's ahead of the suffix and creates the file exclusively; on
    // failure fd_ stays negative and the object invalid.
    fd_ = ::mkostemps(lock.data(), int(std::strlen(kLockSuffix)), O_CLOEXEC);
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_EX);
    // Another run's clean-up may have taken the lock file between its making and the lock.
    struct stat held {};
    // A link count of zero means the lock file was unlinked after it was made, so the lock would
    // guard nothing.
    if (::fstat(fd_, &held) != 0 || held.st_nlink == 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    lock_ = QFile::decodeName(lock);
    path_ = lock_.chopped(int(std::strlen(kLockSuffix)));
    // If the folder cannot be made, the lock is released and the object is left invalid.
    if (!QDir().mkdir(path_)) Release();
}

WorkCopyFolder::~WorkCopyFolder() {
    if (!isValid()) return;
    QDir(path_).removeRecursively();
    Release();
}

CopyFailure WorkCopyFolder::CopyIn(const QString& source, const QString& name) const {
    if (!isValid()) return NoRoomLeftAt(parent_) ? CopyFailure::NoRoom : CopyFailure::Writing;
    const QString copy = path_ + QLatin1Char('/') + name;
    const CopyFailure failure = CopyWholeFile(source, copy);
    if (failure == CopyFailure::None) QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return failure;
}

void WorkCopyFolder::RemoveLeftovers(const QString& parent) {
    const QDir folder = Parent(parent);
    const QStringList names = folder.entryList({kPrefix + '*'}, QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString entry = folder.filePath(name);
        const bool lockFile = name.endsWith(QLatin1String(kLockSuffix));
        // A folder goes with its lock; an earlier version kept the lock inside the folder ("busy").
        if (!lockFile && names.contains(name + QLatin1String(kLockSuffix))) continue;
        // In the older layout, the lock is the file "busy" inside the folder.
        const QString lock = lockFile ? entry : entry + QStringLiteral("/busy");
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
        // When no lock file can be opened, the entry is still removed, since nothing holds it.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;  // another run is working there
        }
        // The folder goes before its lock, so a kill in between leaves a lock alone, which the
        // next run clears.
        QDir(lockFile ? entry.chopped(int(std::strlen(kLockSuffix))) : entry).removeRecursively();
        if (lockFile) QFile::remove(entry);
        if (fd >= 0) ::close(fd);
    }
}

void WorkCopyFolder::Release() {
    QFile::remove(lock_);
    ::close(fd_);
    fd_ = -1;
}
