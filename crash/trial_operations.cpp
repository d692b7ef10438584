/*
 * Runs one named command of the program against a trial book, with every dialog answered at once
 * so that nothing waits for a user. Operations() builds a name-to-lambda table on its first call.
 * Run looks the name up, installs GoingAhead as the interaction, sets the nodes per page, creates
 * one Cls数据操作 and calls ready before the chosen lambda runs. Commands that change the tree hold a
 * TreeChangeMark for their whole body and end by repaginating or by calling Del后续分页标志. An unknown
 * name or a failed step reaches Run's caller as a std::runtime_error.
 */
#include "trial_operations.h"

#include <QMap>
#include <functional>
#include <stdexcept>

#include "community/ebook_publishing.h"
#include "community/ebook_tables.h"
#include "community/help_update.h"
#include "frame/app_state.h"
#include "mainwin/folder_import.h"
#include "mainwin/tree_pages.h"
#include "member/member_record.h"
#include "online/member_exchange.h"
#include "platform/bookdir.h"
#include "platform/dao/dao_database.h"
#include "platform/interaction/interaction.h"
#include "print/chm_doc.h"
#include "print/print_zp.h"
#include "store/branch_marking.h"
#include "store/data_ops.h"
#include "store/memory_tree_nodes.h"
#include "trial_book.h"

namespace trial_operations {

namespace {

// Export, backup and delete all pass this one value, so the marking call and the call that acts on
// the marking agree on the branch.
constexpr qint32 kBranch = 11;

// Answers every question as a user who goes ahead would: yes, OK, generation 1.
class GoingAhead : public Interaction {
public:
    int MsgBox(const QString&, int style, const QString&) override {
        // Only the low three bits of style are compared, so other flags ORed into the style do not
        // change the answer.
        const int buttons = style & 7;
        return buttons == vb::YesNo || buttons == vb::YesNoCancel ? vb::Yes : vb::OK;
    }
    // Every prompt takes its proposed text, and the ok flag is left untouched.
    QString InputBox(const QString&, const QString&, const QString& defaultText, bool*) override {
        return defaultText;
    }
    // The file and folder choosers return empty strings, and the color and font pickers return no
    // value, so any command that needs such a choice gets nothing.
    QString GetOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString GetSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    std::optional<quint32> ChooseColor(const QString&) override { return std::nullopt; }
    std::optional<QFont> ChooseFont(const QFont&) override { return std::nullopt; }
    // Printing always starts from page 1.
    std::optional<int> ChoosePrintFromPage(int) override { return 1; }
    int ShowForm(const QString& name, bool) override {
        // Of all forms, only FrmLittle leaves a value behind, in App().FormParamString; every form
        // returns 1.
        if (name == QLatin1String("FrmLittle")) App().FormParamString = QStringLiteral("1");
        return 1;
    }
    bool OpenUrl(const QString&) override { return false; }
};

// A false result becomes an exception carrying the label, and that exception is how a failed
// operation reaches Run's caller.
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// Calls 标识世祖 with start 0 and fixed values for the three local arguments, so every operation that
// marks a branch marks it the same way. Export, backup, numbering and deleteroot all use it.
void Mark(Cls数据操作& ops, const QString& root, qint32 branch) {
    qint32 first = 1;
    qint16 force = -1;
    quint8 protection = 99;
    ops.标识世祖(root, branch, 0, first, force, protection);
}

// What the window does after a command changed the tree on page 1. Commands that change the tree hold a
// TreeChangeMark from before the change to after this, as the window's do.
void RepaginateFromFirstPage(Cls数据操作& ops) {
    // The flag is set before Find世祖 runs, so it is already raised while Find世祖 works.
    App().RepaginateNeeded = true;
    ops.Find世祖(0, QString());
}

// Builds the node for a member and recurses into each row whose father is that member, ordered by
// filial_id. A member whom nobody names as father gets an empty children list, and that ends the
// recursion.
ChmTocNode TocOf(dao::Database& db, const QString& name) {
    ChmTocNode node{name, {}};
    for (dao::Recordset rs = db.OpenRecordset(
             QStringLiteral("SELECT \"filial\" FROM \"本姓成员\" WHERE \"father\"=? ORDER BY \"filial_id\""),
             {name});
         rs.hasRow(); rs.MoveNext())
        node.children.push_back(TocOf(db, rs.value(0).toString()));
    return node;
}

// Writes branch.mdb into the output folder after marking BranchMember with kBranch. A result of
// zero or less from 族谱备份 counts as a failure. Export and backup differ only in compact, which adds
// Dao修复压缩 with gmap.mdb from the application path.
void Package(Cls数据操作& ops, const QString& root, bool compact) {
    const QString target = trial_book::OutputDir(root) + QStringLiteral("/branch.mdb");
    Mark(ops, trial_book::BranchMember(), kBranch);
    Check(ops.族谱备份(target, trial_book::BranchMember(), kBranch, QStringLiteral("pw")) > 0,
          "nothing exported");
    if (compact) ops.Dao修复压缩(target, GetAppPath() + QStringLiteral("gmap.mdb"), QStringLiteral("pw"));
}

// The table is a function-local static, built once. Because QMap keeps its keys sorted, Names()
// lists the operations alphabetically.
const QMap<QString, std::function<void(Cls数据操作&, const QString&)>>& Operations() {
    static const QMap<QString, std::function<void(Cls数据操作&, const QString&)>> operations{
        {QStringLiteral("import"),
         [](Cls数据操作& ops, const QString& root) {
             // The mark is created first, so it spans both the reload and the repagination until
             // the lambda returns.
             TreeChangeMark changing;
             QString error;
             // Import passes trial_book::ImportUnder() where restore passes an empty string; apart
             // from the error pointer, that argument is the only difference between the two.
             Check(ops.ReLoad(trial_book::InputDir(root) + QStringLiteral("/branch.mdb"),
                              QStringLiteral("pw"), trial_book::ImportUnder(), QString(), &error) == 0,
                   "import failed");
             RepaginateFromFirstPage(ops);
         }},
        {QStringLiteral("restore"),
         [](Cls数据操作& ops, const QString& root) {
             TreeChangeMark changing;
             Check(ops.ReLoad(trial_book::InputDir(root) + QStringLiteral("/branch.mdb"),
                              QStringLiteral("pw"), QString(), QString()) == 0,
                   "restore failed");
             RepaginateFromFirstPage(ops);
         }},
        {QStringLiteral("export"), [](Cls数据操作& ops, const QString& root) { Package(ops, root, false); }},
        {QStringLiteral("backup"), [](Cls数据操作& ops, const QString& root) { Package(ops, root, true); }},
        {QStringLiteral("split"),
         [](Cls数据操作& ops, const QString&) {
             TreeChangeMark changing;
             Cls子女 member;
             // An empty string from 创建分支谱 counts as a refusal. Afterwards only Del后续分页标志(1) runs,
             // not a full repagination from the first page.
             Check(!member.创建分支谱(QStringLiteral("分支新祖"), trial_book::BranchMember()).isEmpty(),
                   "split refused");
             ops.Del后续分页标志(1);
         }},
        {QStringLiteral("numbering"),
         [](Cls数据操作& ops, const QString&) { Mark(ops, trial_book::Root(), 1); }},
        {QStringLiteral("pagejump"),
         [](Cls数据操作& ops, const QString&) {
             App().RepaginateNeeded = true;
             qint32 pageCount = 0;
             // The target page is 1 << 30, which is 1073741824; WalkToPage writes its count into
             // pageCount.
             WalkToPage(ops, 1 << 30, pageCount);
         }},
        {QStringLiteral("rename"),
         [](Cls数据操作& ops, const QString&) {
             Cls子女 member;
             // Find自已 returns 0 when the member exists. The new name comes from TongMing字 given
             // "改名" plus the member's name, and Whnt自已 writes the record back under the old name.
             Check(member.Find自已(trial_book::BranchMember()) == 0, "no member to rename");
             member.strBoy = ops.TongMing字(false, QStringLiteral("改名") + trial_book::BranchMember(), 0);
             member.Whnt自已(trial_book::BranchMember());
         }},
        {QStringLiteral("delete"),
         [](Cls数据操作& ops, const QString&) {
             TreeChangeMark changing;
             // The branch is marked by MarkBranchToActOn here rather than by Mark, and the
             // deletion and the page-flag call both follow inside the mark's scope.
             MarkBranchToActOn(ops, trial_book::BranchMember(), kBranch);
             ops.删除有标识的子女(kBranch);
             ops.Del后续分页标志(0);
         }},
        // One member: his children move up to his father, as the window's node_del does.
        {QStringLiteral("deleteone"),
         [](Cls数据操作&, const QString&) {
             Cls子女 member;
             // Find父母 must run first, because it fills strFather and strMother, which
             // DeleteRaisingChildren receives.
             Check(member.Find父母(trial_book::BranchMember()) == 0, "no member to delete");
             member.DeleteRaisingChildren(trial_book::BranchMember(), member.strFather, member.strMother, 0);
         }},
        // A root with everything below it, as node_del does on a root.
        {QStringLiteral("deleteroot"),
         [](Cls数据操作& ops, const QString&) {
             // The whole tree from Root is marked with kBranch, and 删除有标识的子女 then gets an extra 0.
             // This command holds no TreeChangeMark.
             Mark(ops, trial_book::Root(), kBranch);
             ops.删除有标识的子女(kBranch, 0);
         }},
        {QStringLiteral("merge"),
         [](Cls数据操作& ops, const QString&) {
             TreeChangeMark changing;
             QString error;
             // The merge reads from member_exchange::StagingPath() rather than from the trial
             // folder, and a nonzero result fails.
             Check(ops.DaReLoad(member_exchange::StagingPath(), &error) == 0, "merge failed");
             RepaginateFromFirstPage(ops);
         }},
        {QStringLiteral("folder"),
         [](Cls数据操作& ops, const QString& root) {
             TreeChangeMark changing;
             // The FolderImport fills this in-memory tree from the pages folder, and the tree
             // lives only for this lambda.
             MemoryTreeNodes tree;
             FolderImport(ops, tree).Run(trial_book::InputDir(root) + QStringLiteral("/pages"));
             ops.Del后续分页标志(0);
         }},
        {QStringLiteral("help"),
         [](Cls数据操作& ops, const QString& root) {
             TreeChangeMark changing;
             QString error;
             Check(help_update::MergeHelpPackage(trial_book::InputDir(root) + QStringLiteral("/help.mdb"),
                                                 &error) == 0,
                   "help update failed");
             RepaginateFromFirstPage(ops);
         }},
        // The publishing's look at an e-book the user chose and the update's check of a help book: the
        // chosen file gets no lock file beside it, and the copy they work on is cleared at the next start.
        {QStringLiteral("ebooklook"),
         [](Cls数据操作&, const QString& root) {
             // Only the ok field of the inspection is checked.
             Check(ebook_publishing::InspectPackage(trial_book::InputDir(root) + QStringLiteral("/help.mdb"))
                       .ok,
                   "e-book refused");
         }},
        {QStringLiteral("helpcheck"),
         [](Cls数据操作&, const QString& root) {
             // An empty string from CheckHelpPackage means the book was accepted; any text fails
             // the operation.
             Check(help_update::CheckHelpPackage(trial_book::InputDir(root) + QStringLiteral("/help.mdb"), -1)
                       .isEmpty(),
                   "help book refused");
         }},
        {QStringLiteral("print"),
         [](Cls数据操作&, const QString&) {
             Check(clsPrintZp().传记谱(trial_book::Root(), 1), "book not printed");
         }},
        {QStringLiteral("ebook"),
         [](Cls数据操作&, const QString&) {
             // The table of contents is read from App().DataDb, starting at BranchMember.
             Check(ClsChmDoc().init_Nopen_Chm(TocOf(App().DataDb, trial_book::BranchMember()), false),
                   "e-book not built");
         }},
    };
    return operations;
}

}  // namespace

// The names come in QMap key order, that is, sorted.
QStringList Names() {
    return Operations().keys();
}

// Only the numbering operation counts as a marking result.
bool ResultIsMarking(const QString& name) {
    return name == QLatin1String("numbering");
}

void Run(const QString& name, const QString& root, const std::function<void()>& ready) {
    const auto it = Operations().constFind(name);
    // The lookup happens before any global state changes, so an unknown name throws without
    // installing GoingAhead or touching NodesPerPage.
    if (it == Operations().constEnd()) throw std::runtime_error("no operation " + name.toStdString());
    SetInteraction(std::make_unique<GoingAhead>());
    // NodesPerPage is set before Cls数据操作 is constructed, and ready() runs after construction and
    // just before the operation itself.
    App().NodesPerPage = trial_book::kNodesPerPage;
    Cls数据操作 ops;
    ready();
    (*it)(ops, root);
}

}  // namespace trial_operations
