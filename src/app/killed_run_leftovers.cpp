/*
 * At start-up, removes in turn each area's leftovers of a killed run: work files, the download's
 * staging file, the hidden .ebook-* folders under chm, and the leftovers of imports, work copies
 * and printing. It then finishes an interrupted help update and recuts the tree's pages.
 */
#include "app/killed_run_leftovers.h"

#include <QDir>

#include "community/help_update.h"
#include "mainwin/tree_pages.h"
#include "online/member_exchange.h"
#include "platform/bookdir.h"
#include "platform/dao/work_file_list.h"
#include "platform/work_copy_folder.h"
#include "print/book_output.h"
#include "store/data_ops.h"

void RemoveKilledRunLeftovers() {
    dao::WorkFileList::RemoveLeftovers();
    dao::WorkFileList::RemoveUnlessHeld(member_exchange::StagingPath());
    const QDir chm(GetAppPath() + QStringLiteral("chm"));
    // QDir::Hidden is needed because entryList leaves out names starting with a dot on Unix.
    for (const QString& work :
         chm.entryList({QStringLiteral(".ebook-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(chm.filePath(work)).removeRecursively();
    Cls数据操作::RemoveImportLeftovers();
    WorkCopyFolder::RemoveLeftovers(GetAppPath());
    BookOutput::RemoveParts();
    help_update::FinishInterruptedUpdate();
    TreeChangeMark::RecutAfterKilledCommand();
}
