// The editor's pop-up menu: the edit_* items of nodemenu, shown when the editor is right-clicked.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTreeWidget>
#include <exception>

#include "frame/app_state.h"
#include "frame/file_services.h"
#include "mainwin/dhtml_edit.h"
#include "mainwin/forms/dsptree.h"
#include "mainwin/forms/frm_prop.h"
#include "mainwin/forms/html_edit_view.h"
#include "mainwin/forms/main_window_shared.h"
#include "mainwin/forms/member_tree_widget.h"
#include "mainwin/page_save_plan.h"
#include "member/member_record.h"
#include "platform/dao/dao_error.h"
#include "platform/interaction/form_registry.h"
#include "platform/interaction/interaction.h"
#include "platform/vbcompat.h"
#include "store/data_ops.h"
#include "store/member_name.h"

namespace {

using mainwin::SharedMember;
using mainwin::Trans;

// editPageKeyword keeps at most this many characters of the selected text as the keyword.
constexpr int kKeywordLength = 50;
const QString kMediaFilter =
    QStringLiteral("视音频文件（*.mp3;*.wma）|*.mp3;*.wma|Flash文件(*.swf)|*.swf|所有文件(*.*)|*.*|");
const QString kAnyFileFilter = QStringLiteral("所有文件(*.*)|*.*|");

// The items that follow their command's status when the menu opens; the others keep theirs.
constexpr std::pair<const char*, int> kStatusItems[] = {
    {"edit_cut", decmd::kCut},        {"edit_copy", decmd::kCopy},
    {"edit_delete", decmd::kDelete},  {"edit_selectall", decmd::kSelectAll},
    {"edit_insimage", decmd::kImage}, {"edit_selectfont", decmd::kFont},
};

}  // namespace

// Each of the first seven items passes its b_* key to ClsDhtmlEdit::EditCmd on this window's
// editor; the last five run the edit* handlers below.
void dsptree::SetupEditorMenu() {
    // key points to a string literal, so the pointer captured by the inner lambda stays valid
    // after this method returns.
    const auto command = [this](const char* item, const char* key) {
        ConnectMenuItem(QString::fromLatin1(item),
                        [this, key] { ClsDhtmlEdit().EditCmd(*editor_, QString::fromLatin1(key)); });
    };
    command("edit_cut", "b_cut");
    command("edit_copy", "b_copy");
    command("edit_paste", "b_paste");
    command("edit_delete", "b_delete");
    command("edit_selectall", "b_selectall");
    command("edit_insimage", "b_img");
    command("edit_selectfont", "b_font");
    ConnectMenuItem(QStringLiteral("edit_instv"), [this] { editInsertMedia(); });
    ConnectMenuItem(QStringLiteral("edit_download"), [this] { editDownloadLink(); });
    ConnectMenuItem(QStringLiteral("edit_pagebg"), [this] { editPageProperties(); });
    ConnectMenuItem(QStringLiteral("edit_nodename"), [this] { editRenameMember(); });
    ConnectMenuItem(QStringLiteral("edit_pagekey"), [this] { editPageKeyword(); });
}

void dsptree::DHTMLEdit1_ContextMenu(const QPoint& globalPos) {
    SetMenuVisible(false);
    UpdateEditButtons();
    // Only the six items listed in kStatusItems take ButtonEnable's answer here; paste and the
    // dialog items keep whatever state they had.
    for (const auto& [item, command] : kStatusItems)
        if (QAction* action = MenuItem(QString::fromLatin1(item))) action->setEnabled(ButtonEnable(command));
    PopupNodeMenu(globalPos);
}

// The clipboard is emptied first, so when copy is not enabled it stays empty and the result is "".
// When copy is enabled the selection is put on the clipboard and returned trimmed.
QString dsptree::selectedEditorText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QString text;
    if (ButtonEnable(decmd::kCopy)) {
        text = editor_->SelectedText();
        clipboard->setText(text);
    }
    return Trim(text);
}

void dsptree::editInsertMedia() {
    const QString file =
        ClsCmDialog().CmDgSelectFile(kMediaFilter, QString(), ClsCmDialog::kOpenFile).toString();
    if (file.isEmpty()) return;
    // The whole document is read, rewritten with the media placed before the body's end and set
    // back; an EditorError is shown as a message instead of leaving the handler.
    try {
        editor_->SetDocumentHTML(page_save::InsertMediaBeforeBodyEnd(editor_->DocumentHTML(), file));
    } catch (const EditorError& e) {
        UI().MsgBox(e.message(), vb::Critical);
    }
}

void dsptree::editDownloadLink() {
    // The selection is taken before the file dialog opens. The dialog opens even with nothing
    // selected, and no link is made unless both text and file are there.
    const QString text = selectedEditorText();
    const QString file =
        ClsCmDialog().CmDgSelectFile(kAnyFileFilter, QString(), ClsCmDialog::kOpenFile).toString();
    if (file.isEmpty() || text.isEmpty()) return;
    editor_->ExecCommand(decmd::kHyperlink, {decmd::kExecDontPrompt, file});
}

void dsptree::editPageProperties() {
    // The dialog works on this window's editor: it is registered for the one showing.
    FormRegistry::Register(QStringLiteral("frmProp"), [this]() -> QObject* {
        auto* form = new frmProp(*editor_);
        form->Form_Load();
        return form;
    });
    // The destructor removes the registration on every way out, also when ShowForm throws, so no
    // factory holding this window outlives the call.
    struct Unregister {
        ~Unregister() { FormRegistry::Unregister(QStringLiteral("frmProp")); }
    } unregister;
    UI().ShowForm(QStringLiteral("frmProp"), true);
}

void dsptree::editRenameMember() {
    QString name = CleanMemberName(selectedEditorText());
    if (name.isEmpty()) return;
    const QString old = SelectedMemberName();
    // Until the rename is stored, the editor's page stays tied to the old name.
    App().FormParamString = old;
    Cls子女& member = SharedMember();
    // Find自已 returns 0 when it finds the member; any other result leaves the book untouched.
    if (old.isEmpty() || member.Find自已(old) != 0) return;
    // The member's own id is passed, so its current name is not counted as a clash; an unchanged
    // result means there is nothing to write.
    name = DataOps().TongMing字(false, name, member.lBoy_ID);
    if (name == old) return;
    member.strBoy = name;
    try {
        member.Whnt自已(old);
    } catch (const dao::DaoError& e) {
        UI().MsgBox(Trans(QStringLiteral("成员没有改名：")) + e.Description(), vb::Critical);
        return;
    }
    // The page in the editor now belongs to the new name, and is stored under it.
    App().FormParamString = name;
    if (App().RootAncestorName == old) App().RootAncestorName = name;
    if (TreeTag() == old) SetTreeTag(name);
    const QString key = TreeNodeSink::MemberKey(old);
    if (!TreeNodes().Exists(key)) return;
    // The node keeps its generation label.
    const qint32 node = TreeNodes().IndexOf(key);
    const QString text = TreeNodes().TextAt(node);
    // The text up to and including the first "}" is kept: "{12}张三" renamed to 李四 gives "{12}李四";
    // text with no "}" becomes the new name alone.
    const qsizetype brace = text.indexOf(QLatin1Char('}'));
    TreeNodes().SetKeyAndText(node, TreeNodeSink::MemberKey(name),
                              (brace >= 0 ? text.left(brace + 1) : QString()) + name);
}

// The keyword is the trimmed selection cut to 50 characters; FrmLittle gets the member and keyword
// joined by "%" and runs as prompt 10.
void dsptree::editPageKeyword() {
    const QString keyword = selectedEditorText().left(kKeywordLength);
    if (keyword.isEmpty()) return;
    App().FormParamString = SelectedMemberName() + QLatin1Char('%') + keyword;
    App().LittleRunType = 10;
    UI().ShowForm(QStringLiteral("FrmLittle"), true);
}
