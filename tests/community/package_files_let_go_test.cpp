// Every operation that opens a package, a help book or an e-book lets the file go when it ends, done or
// refused: the process keeps no descriptor of the file or of its lock file, so another copy of the
// program (the other side of a branch exchange) can take it.
#include <QFileInfo>
#include <filesystem>
#include <functional>

#include "community/ebook_publishing.h"
#include "community/ebook_tables.h"
#include "community/help_update.h"
#include "store/branch_marking.h"
#include "store/package_fixture.h"

namespace {

// What the process's descriptors name at or beside the file: the file, its lock file, its journals.
QStringList HeldBeside(const QString& file) {
    const QString canonical = QFileInfo(file).absoluteFilePath();
    QStringList held;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const QString target =
            QString::fromStdString(std::filesystem::read_symlink(fd.path(), error).string());
        if (!error && target.startsWith(canonical)) held << target;
    }
    return held;
}

class PackageFilesLetGo : public PackageTest {};

}  // namespace

TEST_F(PackageFilesLetGo, EveryOperationLeavesNoDescriptorOfItsFile) {
    MakeBook();
    const QString root = help_update::HelpRootName();
    Add(root, "", 8);
    Add("帮助一", root, 9);
    Mark(root, 9);
    const QString help = book_.file("help.mdb");
    ASSERT_EQ(ops_->族谱备份(help, root, 9, kEbookDbPassword), 2);
    const QString package = book_.file("pkg.mdb");
    const struct {
        const char* what;
        QString file;
        std::function<void()> operation;
    } cases[] = {
        {"backup", package, [&] { BackUpBranch(*ops_, "王甲", kBranch, package, "pw123"); }},
        {"backup again over it", package, [&] { BackUpBranch(*ops_, "王甲", kBranch, package, "pw123"); }},
        {"restore", package, [&] { EXPECT_EQ(Import(package), 0); }},
        {"restore with a wrong password", package,
         [&] { EXPECT_EQ(Import(package, QString(), QString(), "wrong"), dao::kErrWrongPassword); }},
        {"help book checked", help, [&] { EXPECT_EQ(help_update::CheckHelpPackage(help, -1), ""); }},
        {"a package checked as a help book", package,
         [&] { EXPECT_NE(help_update::CheckHelpPackage(package, -1), ""); }},
        {"help book merged", help, [&] { EXPECT_EQ(help_update::MergeHelpPackage(help), 0); }},
        {"e-book inspected", help, [&] { EXPECT_TRUE(ebook_publishing::InspectPackage(help).ok); }},
        {"a package inspected as an e-book", package,
         [&] { EXPECT_FALSE(ebook_publishing::InspectPackage(package).ok); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.operation();
        } catch (const dao::DaoError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(HeldBeside(c.file), QStringList());
        EXPECT_FALSE(QFileInfo::exists(c.file + ".lck"));
    }
}
