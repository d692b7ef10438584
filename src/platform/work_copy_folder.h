#pragma once

#include <QString>

#include "platform/disk_full.h"

// A private folder for work copies of files the user chose (a package to import, an e-book to publish, a
// help book to check) and for files fetched before they are taken in: the chosen file is only read, gets
// no lock file beside it, and cannot be changed by what works on the copy. The folder is held by a lock file
// beside it while it lives; the lock is made and held before the folder and outlives it, so a kill at any
// moment leaves a folder with its lock, or a lock alone, which RemoveLeftovers (at the next start)
// takes away unless another run holds it.
class WorkCopyFolder {
public:
    // In the temporary folder unless another parent is given.
    explicit WorkCopyFolder(const QString& parent = QString());
    ~WorkCopyFolder();
    WorkCopyFolder(const WorkCopyFolder&) = delete;
    WorkCopyFolder& operator=(const WorkCopyFolder&) = delete;

    bool isValid() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // Copies the file in as `name`, for the owner alone; its path is path() + "/" + name. A folder
    // that could not be made counts as a failed write (NoRoom when its parent's disk is full).
    CopyFailure CopyIn(const QString& source, const QString& name) const;

    static void RemoveLeftovers(const QString& parent = QString());

private:
    void Release();
    QString parent_;
    QString lock_;
    QString path_;
    int fd_ = -1;
};
