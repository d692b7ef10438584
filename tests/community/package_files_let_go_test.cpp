// Every operation that opens a package, a help book or an e-book lets the file go when it ends, done or
// refused: no descriptor is left on the file or its lock file, so another copy of the program can take it.
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>

#include "community/ebook_publishing.h"
#include "community/ebook_tables.h"
#include "community/help_update.h"
#include "store/branch_marking.h"
#include "store/package_fixture.h"

namespace {

class PackageFilesLetGo : public PackageTest {};

// The descriptors of this process on the file or a file named after it ("-journal", ".lck"): the links
// in /proc name resolved paths, so the file's own path is resolved too (the temp folder may be a link).
QStringList HeldBeside(const QString& file) {
    const QString resolved =
        QString::fromStdString(std::filesystem::weakly_canonical(file.toStdString()).string());
    QStringList held;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const QString target =
            QString::fromStdString(std::filesystem::read_symlink(fd.path(), error).string());
        if (!error && target.startsWith(resolved)) held << target;
    }
    return held;
}

}  // namespace

TEST_F(PackageFilesLetGo, EveryOperationLeavesNoDescriptorOfItsFile) {
    MakeBook();
    const QString root = help_update::HelpRootName(), help = book_.file("help.mdb"),
                  pkg = book_.file("pkg.mdb");
    Add(root, "", 8);
    Mark(root, 9);
    ASSERT_EQ(ops_->族谱备份(help, root, 9, kEbookDbPassword), 1);
    const std::pair<QString, std::function<bool()>> cases[] = {
        {pkg, [&] { return BackUpBranch(*ops_, "王甲", kBranch, pkg, "pw123") == 5; }},
        {pkg, [&] { return Import(pkg) == 0; }},
        {pkg, [&] { return Import(pkg, QString(), QString(), "wrong") == dao::kErrWrongPassword; }},
        {help, [&] { return help_update::CheckHelpPackage(help, -1).isEmpty(); }},
        {pkg, [&] { return !help_update::CheckHelpPackage(pkg, -1).isEmpty(); }},
        {help, [&] { return help_update::MergeHelpPackage(help) == 0; }},
        {help, [&] { return ebook_publishing::InspectPackage(help).ok; }},
        {pkg, [&] { return !ebook_publishing::InspectPackage(pkg).ok; }},
    };
    for (const auto& [file, operation] : cases) {
        EXPECT_TRUE(operation());
        EXPECT_EQ(HeldBeside(file), QStringList());
        EXPECT_FALSE(QFileInfo::exists(file + ".lck"));
    }
    // The check itself sees a descriptor held on either file.
    for (const QString& file : {pkg, help}) {
        QFile held(file);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        EXPECT_EQ(HeldBeside(file), QStringList{QFileInfo(file).canonicalFilePath()});
    }
}
