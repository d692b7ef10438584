// The page editor that shares the page area with the viewer: edit mode (b_edit), the editor toolbar
// TbarEditEx and the page save. The editor's pop-up menu is in dsptree_editor_menu.cpp.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QUrl>
#include <exception>

#include "frame/app_state.h"
#include "frame/file_services.h"
#include "mainwin/dhtml_edit.h"
#include "mainwin/forms/dsptree.h"
#include "mainwin/forms/find_bar.h"
#include "mainwin/forms/html_edit_view.h"
#include "mainwin/forms/main_window_shared.h"
#include "mainwin/forms/member_tree_widget.h"
#include "mainwin/forms/page_print_preview.h"
#include "mainwin/forms/page_viewer.h"
#include "mainwin/forms/web_wait.h"
#include "mainwin/page_save_plan.h"
#include "platform/bookdir.h"
#include "platform/dao/dao_error.h"
#include "platform/interaction/do_events.h"
#include "platform/interaction/interaction.h"
#include "platform/vbcompat.h"
#include "store/data_ops.h"
#include "store/page_file.h"

namespace {

using mainwin::Trans;

// Work files in the application folder: kPageFile is the page the editor opens on entering edit
// mode, and kPrintFile is the copy of the editor's document that the viewer loads for printing.
const QString kPageFile = QStringLiteral("ltmp.htm");
const QString kPrintFile = QStringLiteral("lltmp.htm");
const QString kHtmlFilter = QStringLiteral("网页文件(*.Htm)|*.htm|所有文件（*.*）|*.*");
const QString kNoRight = QStringLiteral("创建者不允许修改数据！");
// The longest wait, in milliseconds, for the viewer to load the print copy; the preview opens when
// the wait ends whether or not the load finished.
constexpr int kViewerLoadTimeoutMs = 30000;

// Buttons usable in both modes: find, open, save as, print.
const char* const kAlwaysUsable[] = {"b_2find", "f_open", "f_save", "f_print"};

QString LocalPath(const QString& source) {
    return source.startsWith(QLatin1String("file://")) ? source.mid(7) : source;
}

}  // namespace

void dsptree::SetupPageEditor() {
    editor_ = new HtmlEditView;
    InstallEditor(editor_);
    // The loaded flag set here is the one printShownPage clears and then waits on.
    connect(editor_, &HtmlEditView::documentComplete, this, [this] { SetDocumentLoaded(true); });
    connect(editor_, &HtmlEditView::mouseMoved, this, &dsptree::UpdateEditButtons);
    // The buttons follow the text and the selection as the user types and selects, not only the mouse.
    connect(editor_->bridge(), &HtmlEditBridge::statusesChanged, this, [this] {
        // Statuses pushed while the viewer is showing, or outside edit mode, leave the toolbar as
        // it is.
        if (EditMode() && editorShown()) applyEditButtonStates();
    });
    connect(editor_, &HtmlEditView::contextMenuRequested, this, &dsptree::DHTMLEdit1_ContextMenu);
    for (const char* key : kAlwaysUsable) ToolbarButton(QString::fromLatin1(key))->setEnabled(true);
    // The main toolbar's handler runs edit mode (EditButton_Click); the button itself is this file's.
    ToolbarButton(QStringLiteral("b_edit"))->setEnabled(true);
    SetupEditorMenu();
}

bool dsptree::editorShown() const {
    return pageArea_->currentWidget() == editor_;
}

// DoEvents runs first so that statuses the page has already pushed reach the bridge before the
// command's state is read.
bool dsptree::ButtonEnable(int command) {
    DoEvents();
    return ClsDhtmlEdit::ButtonEnable(*editor_, command);
}

void dsptree::UpdateEditButtons() {
    DoEvents();
    applyEditButtonStates();
}

// Every status button is enabled from the editor's current status for its command; a key with no
// button on the toolbar is skipped.
void dsptree::applyEditButtonStates() {
    for (const auto& [key, command] : ClsDhtmlEdit::StatusButtons())
        if (QAction* button = ToolbarButton(key))
            button->setEnabled(ClsDhtmlEdit::ButtonEnable(*editor_, command));
}

// EditMode() already holds the state the button was toggled to, so entering is true when the user
// has just switched edit mode on; each refusal below sets the mode back.
void dsptree::EditButton_Click() {
    QAction* edit = ToolbarButton(QStringLiteral("b_edit"));
    const bool entering = EditMode();
    if (entering) {
        // Nothing selected: there is no member whose page could be written.
        if (!treeVw_->currentItem()) {
            SetEditMode(false);
            return;
        }
        // The edit is allowed only when the member's right is 3 or 6; any other value turns edit
        // mode off and shows the refusal.
        const quint8 right = DataOps().GetMyRight(-1, SelectedMemberName());
        if (right != 3 && right != 6) {
            SetEditMode(false);
            UI().MsgBox(kNoRight, vb::Critical);
            return;
        }
    }
    edit->setEnabled(true);

    // A file opened with f_open has priority: it switches between the editor and the viewer and is
    // never stored under a member.
    const QString opened = FOpenTag();
    if (!opened.isEmpty()) {
        SetEditingButtonsEnabled(entering);
        if (entering) {
            ShowEditor();
            editor_->LoadDocument(opened, true);
        } else {
            ShowViewer();
            webBrowser1_->Navigate(opened, PageGrant::UserPage(opened));
        }
        return;
    }

    if (entering) {
        // The editor takes the page of the selected member, which is then the one on display.
        const QString member = SelectedMemberName();
        if (member != TreeTag()) {
            ShowMemberPage(member);
            if (ViewerTag().isEmpty()) {  // the stored page could not be read: it must not be overwritten
                SetEditMode(false);
                return;
            }
            SetTreeTag(member);
        }
        SetEditingButtonsEnabled(true);
        ShowEditor();
        const QString page = GetAppPath() + kPageFile;
        // The work page is loaded only when the viewer tag is "0" and the file exists; otherwise
        // the editor starts from an empty page.
        if (ViewerTag() == QLatin1String("0") && QFileInfo::exists(page))
            editor_->LoadDocument(page);
        else
            editor_->Clear();
        edit->setProperty("Tag", 2);
        editor_->setFocus();
        return;
    }

    // Leaving: the page of the member on display is stored; if it cannot be, the editor stays.
    const QString member = TreeTag();
    // If the save fails, edit mode is switched back on so that the editor, still holding the
    // user's text, stays in front.
    if (!SaveEditedPage(member)) {
        SetEditMode(true);
        return;
    }
    SetEditingButtonsEnabled(false);
    ShowMemberPage(member);
}

// Answers true when there is nothing to store: no member, no editor, or no document. Otherwise it
// plans the save from the editor's document and the member's picture references, writes the page
// and its files, and warns about sources that were not found or were left out. Any exception is
// shown to the user and answers false; the caller then keeps the editor open.
bool dsptree::SaveEditedPage(const QString& member) {
    if (member.isEmpty() || !editor_ || !editor_->HasDocument()) return true;
    QString reason;
    try {
        const page_save::Plan plan =
            page_save::BuildPageSave(editor_->DomFacts(), DataOps().PictureReferences(member));
        const QStringList missing = DataOps().SavePageAndFiles(member, plan.html, plan.files, plan.kept);
        if (!missing.isEmpty()) {
            QStringList paths;
            for (const QString& source : missing) paths << LocalPath(source);
            UI().MsgBox(Trans(QStringLiteral("下列文件没有找到，未能随生平事迹保存：")) +
                            QStringLiteral("\n") + paths.join(QStringLiteral("\n")),
                        vb::Exclamation);
        }
        if (!plan.leftOut.isEmpty()) {
            // Only the first 20 left-out files are listed; for example, with 25 left out, 20 names
            // are shown and a final line gives the total of 25.
            constexpr qsizetype kShown = 20;
            QString text = Trans(QStringLiteral("下列图片、背景和音像不是所打开网页的文件夹中的文件，"
                                                "没有随生平事迹保存：")) +
                           QStringLiteral("\n") + plan.leftOut.mid(0, kShown).join(QStringLiteral("\n"));
            if (plan.leftOut.size() > kShown)
                text += QStringLiteral("\n") + Trans(QStringLiteral("……共 %1 个。")).arg(plan.leftOut.size());
            UI().MsgBox(text, vb::Exclamation);
        }
        return true;
    } catch (const EditorError& e) {
        reason = e.message();
    } catch (const dao::DaoError& e) {
        reason = e.Description();
    } catch (const VbError& e) {
        reason = e.Description();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    UI().MsgBox(Trans(QStringLiteral("生平事迹没有保存，书中原有的页面和图片未作改动：")) + reason,
                vb::Critical);
    return false;
}

// Open, save, print, media and find are handled here; every other key goes to the editor as its
// own command.
void dsptree::TbarEditEx_ButtonClick(const QString& key) {
    if (key == QLatin1String("f_open")) {
        openHtmlFile();
    } else if (key == QLatin1String("f_save")) {
        saveShownPage();
    } else if (key == QLatin1String("f_print")) {
        printShownPage();
    } else if (key == QLatin1String("b_meda")) {
        editInsertMedia();
    } else if (key == QLatin1String("b_2find")) {
        // Find uses the editor's command while the editor is shown, and the viewer's find bar
        // otherwise.
        if (editorShown())
            ClsDhtmlEdit().EditCmd(*editor_, QStringLiteral("b_find"));
        else
            webBrowser1_->findBar()->Open();
    } else {
        ClsDhtmlEdit().EditCmd(*editor_, key);
    }
}

// An edit in progress is offered for saving into the current member first. Cancel stops; Yes stops
// if the save fails; No discards it. The chosen file then goes to whichever pane the mode calls
// for, and FOpenTag records it so that the edit button switches that file rather than a member's
// page.
void dsptree::openHtmlFile() {
    if (!TreeTag().isEmpty() && EditMode()) {
        const QString prompt = Trans(QStringLiteral("您是否决定将正在编辑的内容保存在当前结点（ ")) +
                               TreeTag() + QStringLiteral(" ）中？");
        const int answer = UI().MsgBox(prompt, vb::YesNoCancel + vb::Exclamation + vb::DefaultButton2);
        if (answer == vb::Cancel) return;
        if (answer == vb::Yes && !SaveEditedPage(TreeTag())) return;
    }
    const QString path =
        ClsCmDialog().CmDgSelectFile(kHtmlFilter, QString(), ClsCmDialog::kOpenFile).toString();
    if (path.isEmpty()) return;
    if (EditMode()) {
        ShowEditor();
        editor_->LoadDocument(path, true);
    } else {
        ShowViewer();
        webBrowser1_->Navigate(path, PageGrant::UserPage(path));
    }
    SetFOpenTag(path);
}

// From the editor, the live document is written out. From the viewer, the shown file's bytes are
// copied to the target. A blank viewer page returns before any dialog opens.
void dsptree::saveShownPage() {
    const bool fromEditor = editorShown();
    const QString shown = webBrowser1_->LocationURL();
    // A blank page is no file to save.
    if (!fromEditor &&
        (shown.isEmpty() || shown.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0))
        return;
    const QString target =
        ClsCmDialog().CmDgSelectFile(kHtmlFilter, QString(), ClsCmDialog::kSaveFile).toString();
    if (target.isEmpty()) return;
    try {
        if (fromEditor) {
            editor_->SaveDocument(target);
        } else if (QFileInfo(target).absoluteFilePath() != QFileInfo(shown).absoluteFilePath()) {
            QFile source(shown);
            if (!source.open(QIODevice::ReadOnly))
                throw VbError(75, QStringLiteral("不能读出文件 '%1'。").arg(shown));
            WriteWholeFile(target, source.readAll());
        }
    } catch (const EditorError& e) {
        UI().MsgBox(e.message(), vb::Critical);
    } catch (const VbError& e) {
        UI().MsgBox(e.Description(), vb::Critical);
    }
}

// The viewer's page is previewed directly. The editor's document is first saved to the print copy,
// loaded into the viewer and previewed there, and then the editor is shown again.
void dsptree::printShownPage() {
    if (!editorShown()) {
        ShowPagePrintPreview(webBrowser1_->view());
        return;
    }
    // The viewer prints a copy of the editor's document; the editor keeps its own.
    const QString copy = GetAppPath() + kPrintFile;
    try {
        editor_->SaveDocument(copy);
    } catch (const EditorError& e) {
        UI().MsgBox(e.message(), vb::Critical);
        return;
    } catch (const VbError& e) {
        UI().MsgBox(e.Description(), vb::Critical);
        return;
    }
    // The flag is cleared before navigating so that the wait below ends on this load and not on an
    // earlier one.
    SetDocumentLoaded(false);
    webBrowser1_->Navigate(copy, editor_->Grant());
    ShowViewer();
    WaitUntil([this] { return DocumentLoaded(); }, kViewerLoadTimeoutMs);
    ShowPagePrintPreview(webBrowser1_->view());
    ShowEditor();
}
