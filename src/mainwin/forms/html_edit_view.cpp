/*
 * Hosts the page editor: a web engine view in design mode above a find bar, or, when the engine is
 * disabled, plain fields that hold the HTML, the properties and the commands given. Two injected
 * scripts set up a web channel and the editor script; the editor script records every address the
 * document held at open, turns design mode on, and pushes command statuses to HtmlEditBridge. Each
 * load goes through load() and stays marked by loading_ until onLoadingChanged sees the requested
 * URL finish, and only then is the held-at-open snapshot read. Readers such as DomFacts,
 * DocumentHTML and the property calls wait for the load and the snapshot, then query the page by
 * script, throwing EditorError on timeout. Addresses the user inserts are collected in putIn_, and
 * their local files are granted to the page.
 */
#include "mainwin/forms/html_edit_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "frame/file_services.h"
#include "mainwin/forms/find_bar.h"
#include "mainwin/forms/page_viewer.h"
#include "mainwin/forms/web_wait.h"
#include "platform/codepage.h"
#include "platform/interaction/interaction.h"
#include "store/page_file.h"
#include "store/page_tree.h"

namespace {

// The injected scripts, the web channel and every runJavaScript call share the application world,
// apart from any script of the page itself.
constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

// The document Clear() loads, so the editor always has a body to type into.
const QString kEmptyPage = QStringLiteral("<html><head></head><body></body></html>");
const QString kPictureFilter = QStringLiteral(
    "图片文件(*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|所有文件(*.*)|*.*");
// The 2×2 bordered table the table command inserts through insertHTML.
const QString kDefaultTable = QStringLiteral(
    "<table border=1 cellspacing=0 cellpadding=2><tr><td>&nbsp;</td><td>&nbsp;</td></tr>"
    "<tr><td>&nbsp;</td><td>&nbsp;</td></tr></table>");

// The engine's name of each command that runs through execCommand; a status the page pushes for
// each. Copy, cut and paste run as the engine's own actions (the page may not use the clipboard).
const QHash<int, QString>& EditingNames() {
    // Command id to execCommand name. The editor script receives the same map and pushes each
    // status under the id, so QueryStatus can look statuses up by command.
    static const QHash<int, QString> names{
        {decmd::kBold, QStringLiteral("bold")},
        {decmd::kItalic, QStringLiteral("italic")},
        {decmd::kUnderline, QStringLiteral("underline")},
        {decmd::kDelete, QStringLiteral("delete")},
        {decmd::kJustifyLeft, QStringLiteral("justifyLeft")},
        {decmd::kJustifyCenter, QStringLiteral("justifyCenter")},
        {decmd::kJustifyRight, QStringLiteral("justifyRight")},
        {decmd::kOutdent, QStringLiteral("outdent")},
        {decmd::kIndent, QStringLiteral("indent")},
        {decmd::kOrderList, QStringLiteral("insertOrderedList")},
        {decmd::kUnorderList, QStringLiteral("insertUnorderedList")},
        {decmd::kImage, QStringLiteral("insertImage")},
        {decmd::kFont, QStringLiteral("fontName")},
        {decmd::kHyperlink, QStringLiteral("createLink")},
        {decmd::kInsertTable, QStringLiteral("insertHTML")},
        {decmd::kUndo, QStringLiteral("undo")},
        {decmd::kRedo, QStringLiteral("redo")},
        {decmd::kSelectAll, QStringLiteral("selectAll")},
    };
    return names;
}

// Encodes one value as a JSON literal for splicing into a script: the value is wrapped in an
// array, serialised, and the brackets are cut off, e.g. bold becomes "bold" with its quotes and
// any escapes.
QString Json(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// What the document holds: every attribute value as the engine reads it, and the document as the
// engine writes it out, which the save reads with the page reader.
const QString kDocumentHeld = QStringLiteral(R"JS((function () {
  var held = [], all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; ++i)
    for (var j = 0; j < all[i].attributes.length; ++j) held.push(all[i].attributes[j].value);
  return {values: held, html: document.documentElement.outerHTML};
})())JS");

// What the document holds before design mode lets anyone touch it, then design mode on, and the
// command statuses pushed to the program whenever the selection or the text changes. Copy and cut
// follow the selection: the engine answers false for them outside a user's own key press.
QString EditorScript() {
    // Command ids become decimal string keys. The placeholders are filled in order: %1 the name
    // map, %2 and %3 the copy and cut ids, %4 the snapshot expression. In the script, the snapshot
    // is taken only if none exists yet for the window, design mode is set on every run, and the
    // listeners are installed only once. A status is 1 when the engine disables the command, 7 for
    // a latching command that is on, 3 otherwise, and 0 if the query throws; push() merges a burst
    // of events into one report.
    QJsonObject names;
    for (auto it = EditingNames().cbegin(); it != EditingNames().cend(); ++it)
        names.insert(QString::number(it.key()), it.value());
    return QStringLiteral(R"JS((function () {
  if (!window.__heldAtOpen) window.__heldAtOpen = %4;
  document.designMode = 'on';
  if (window.__pageEditor) return;
  window.__pageEditor = true;
  var names = %1, latching = {bold: 1, italic: 1, underline: 1, justifyLeft: 1, justifyCenter: 1,
    justifyRight: 1, insertOrderedList: 1, insertUnorderedList: 1};
  function status(name) {
    try {
      if (!document.queryCommandEnabled(name)) return 1;
      return latching[name] && document.queryCommandState(name) ? 7 : 3;
    } catch (e) { return 0; }
  }
  function collect() {
    var s = {};
    for (var id in names) s[id] = status(names[id]);
    var sel = document.getSelection();
    var selected = !!(sel && sel.rangeCount && !sel.isCollapsed) ? 3 : 1;
    s['%2'] = selected;
    s['%3'] = selected;
    return s;
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.editorBridge, queued = false;
    function push() {
      if (queued) return;
      queued = true;
      // After the event, once: pages run no script of their own, and timers then do not fire either.
      Promise.resolve().then(function () { queued = false; bridge.pushStatuses(collect()); });
    }
    ['selectionchange', 'input', 'keyup', 'mouseup', 'focus'].forEach(function (e) {
      document.addEventListener(e, push, true);
    });
    push();
  });
})();)JS")
        .arg(QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)))
        .arg(decmd::kCopy)
        .arg(decmd::kCut)
        .arg(kDocumentHeld);
}

// The channel client script from Qt's resources; an empty string is returned when the resource
// cannot be opened.
QString WebChannelScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// Every script runs in the main frame only and in kWorld, the world the channel is registered on.
QWebEngineScript MakeScript(const QString& name, const QString& source,
                            QWebEngineScript::InjectionPoint point) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(kWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// Without the engine: the addresses of the text, as the page reader gives them.
QSet<QString> AddressesHeld(const QString& html) {
    // Walks the page reader's addresses without changing any (the callback answers nullopt) and
    // keeps each one's AddressKey.
    QSet<QString> held;
    page_tree::Rewritten(html, [&held](const page_tree::Address& address) -> std::optional<QString> {
        held.insert(page_save::AddressKey(address.value));
        return std::nullopt;
    });
    return held;
}

// The local file an address the user put in names: "file://" and a path, or a path.
QString PutInFile(const QString& address) {
    if (address.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return address.mid(7);
    return address.startsWith(QLatin1Char('/')) ? address : QString();
}

// Maps a point size to an HTML font size from 1 to 7 by counting the bounds it exceeds: 8 or less
// gives 1, 12 gives 3 (it passes 8 and 10), 20 gives 6, and anything above 24 gives 7.
int HtmlFontSize(int points) {
    static constexpr int kBounds[] = {8, 10, 12, 14, 18, 24};
    int size = 1;
    for (const int bound : kBounds) {
        if (points <= bound) return size;
        ++size;
    }
    return size;
}

}  // namespace

// Keys arrive as decimal command ids; each status replaces the stored one, and the rest are kept.
void HtmlEditBridge::pushStatuses(const QVariantMap& statuses) {
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        statuses_.insert(it.key().toInt(), it.value().toInt());
    emit statusesChanged();
}

// The find bar is added after the view, so it sits below it; without the engine there is no view_,
// and each method falls back to its fields.
HtmlEditView::HtmlEditView(QWidget* parent) : QWidget(parent), bridge_(new HtmlEditBridge(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    findBar_ = new FindBar(this);
    if (PageViewer::EngineEnabled()) createView();
    column->addWidget(findBar_);
}

HtmlEditView::~HtmlEditView() = default;

// The channel script is injected at document creation so that QWebChannel exists when the editor
// script runs at document ready.
void HtmlEditView::createView() {
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("DHTMLEdit1View"));
    layout()->addWidget(view_);
    PageViewer::PrepareForStoredPages(view_);
    QWebEnginePage* page = view_->page();
    page->scripts().insert(
        MakeScript(QStringLiteral("webchannel"), WebChannelScript(), QWebEngineScript::DocumentCreation));
    page->scripts().insert(
        MakeScript(QStringLiteral("editor"), EditorScript(), QWebEngineScript::DocumentReady));
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("editorBridge"), bridge_);
    page->setWebChannel(channel_, kWorld);
    connect(page, &QWebEnginePage::loadingChanged, this, &HtmlEditView::onLoadingChanged);
    findBar_->SetPage(page);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The engine asks for the menu from inside its own event, where it answers no script until the event
    // returns: the menu, and the commands that read the page, come once it has.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position is mapped to global coordinates now, while at is still valid, and the
        // signal is queued until the engine's event has returned.
        const QPoint global = view_->mapToGlobal(at);
        QMetaObject::invokeMethod(
            this, [this, global] { emit contextMenuRequested(global); }, Qt::QueuedConnection);
    });
    // The engine's own widget takes the mouse; it comes as a child of the view once a page shows.
    view_->installEventFilter(this);
}

// Each child widget of the view gets this filter as it is added, and mouse moves over those
// children emit mouseMoved; moves over the view itself are not reported.
bool HtmlEditView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
    } else if (watched != view_ && event->type() == QEvent::MouseMove) {
        emit mouseMoved();
    }
    return QWidget::eventFilter(watched, event);
}

// Context menus on the widget itself, outside the engine's view, raise the same signal.
void HtmlEditView::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

// Statuses of the previous document are cleared so they cannot enable buttons for this one;
// requested_ is the URL that onLoadingChanged waits for.
void HtmlEditView::load(const QString& path) {
    hasDocument_ = true;
    bridge_->Clear();
    requested_ = QUrl::fromLocalFile(path);
    loading_ = true;
    PageViewer::LoadStoredPage(view_->page(), path, grant_);
}

// Raising edit_ makes any snapshot reply still owed to the previous document drop out; the grant,
// the held addresses and the inserted addresses all restart empty.
void HtmlEditView::beginEdit(const PageGrant& grant) {
    ++edit_;
    grant_ = grant;
    heldAtOpen_.clear();
    putIn_.clear();
    snapshotPending_ = false;
}

// What the editor script kept of the document when it was ready; a page that failed to load is read
// as it stands.
void HtmlEditView::takeSnapshot() {
    // The reply may arrive after the widget is gone or another document has begun; the QPointer
    // and the edit number discard it in both cases.
    const QPointer<HtmlEditView> self(this);
    const quint64 edit = edit_;
    view_->page()->runJavaScript(
        QStringLiteral("window.__heldAtOpen || ") + kDocumentHeld, kWorld,
        [self, edit](const QVariant& held) {
            if (!self || self->edit_ != edit) return;
            const QVariantMap document = held.toMap();
            for (const QVariant& value : document.value(QStringLiteral("values")).toList())
                self->heldAtOpen_.insert(page_save::AddressKey(value.toString()));
            // Hostile markup reads one way to the engine and another to the page reader: what the reader
            // finds in the document the edit began with was not put in either.
            self->heldAtOpen_.unite(AddressesHeld(document.value(QStringLiteral("html")).toString()));
            self->snapshotPending_ = false;
        });
}

// Before anything replaces the document the edit began with, or reads what it held.
void HtmlEditView::waitSnapshot() {
    // The snapshot is only requested when a load ends, so the load is waited for first.
    waitLoaded();
    if (!WaitUntil([this] { return !snapshotPending_; }, kAnswerTimeoutMs))
        throw EditorError(QStringLiteral("编辑器没有回应。"));
}

void HtmlEditView::notePutIn(const QString& address) {
    putIn_ << address;
    const QString file = PutInFile(address);
    if (file.isEmpty()) return;
    grant_.files << file;
    if (view_) PageViewer::AllowUserFile(view_->page(), file);
}

void HtmlEditView::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    // Load starts and loads of any other URL, such as an earlier work file, are ignored.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || info.url() != requested_) return;
    loading_ = false;
    // The snapshot is taken after failed loads too; the script then reads the document as it
    // stands.
    if (snapshotPending_) takeSnapshot();
    emit documentComplete(requested_.toLocalFile(),
                          info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

void HtmlEditView::waitLoaded() {
    if (!WaitUntil([this] { return !loading_; }, kAnswerTimeoutMs))
        throw EditorError(QStringLiteral("编辑器没有载入页面。"));
}

// Waits for the current load, then for the script's answer; no answer within kAnswerTimeoutMs
// throws EditorError.
QVariant HtmlEditView::runScript(const QString& script) {
    waitLoaded();
    const std::optional<QVariant> result = RunScriptAndWait(view_->page(), script, kWorld, kAnswerTimeoutMs);
    if (!result) throw EditorError(QStringLiteral("编辑器没有回应。"));
    return *result;
}

// A user page is granted its own files. With the engine, the load is asynchronous and the snapshot
// follows it. Without the engine, the file is read at once, the held addresses come from the page
// reader, and documentComplete is emitted immediately; a file that cannot be opened leaves empty
// HTML, no document and a false result.
void HtmlEditView::LoadDocument(const QString& path, bool userPage) {
    documentPath_ = path;
    beginEdit(userPage ? PageGrant::UserPage(path) : PageGrant{});
    if (view_) {
        snapshotPending_ = true;
        load(path);
        return;
    }
    QFile file(path);
    const bool ok = file.open(QIODevice::ReadOnly);
    hasDocument_ = ok;
    const QByteArray bytes = ok ? file.readAll() : QByteArray();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // The decoder chosen from the HTML is used only when the bytes name a charset; otherwise
    // FromGb18030 decodes them.
    html_ =
        decoder.isValid() && bytes.contains("charset") ? QString(decoder.decode(bytes)) : FromGb18030(bytes);
    heldAtOpen_ = AddressesHeld(html_);
    emit documentComplete(path, ok);
}

// The temporary folder is made on first use. Each write takes the next number and removes the file
// two numbers back, so writing page5.htm deletes page3.htm and keeps page4.htm.
QString HtmlEditView::writeWorkFile(const QString& html) {
    if (!workDir_) workDir_ = std::make_unique<QTemporaryDir>();
    // A new name each time: a load is told apart from the one before by its address.
    const QString path = workDir_->filePath(QStringLiteral("page%1.htm").arg(++workFiles_));
    QFile::remove(workDir_->filePath(QStringLiteral("page%1.htm").arg(workFiles_ - 2)));
    WriteHtmlFile(path, html);
    return path;
}

// A cleared editor has no document path and no granted files.
void HtmlEditView::Clear() {
    documentPath_.clear();
    beginEdit({});
    SetDocumentHTML(kEmptyPage);
}

// The pending snapshot is waited for first, so the held set belongs to the document the edit began
// with before a work file replaces it.
void HtmlEditView::SetDocumentHTML(const QString& html) {
    if (!view_) {
        hasDocument_ = true;
        html_ = html;
        return;
    }
    if (snapshotPending_) waitSnapshot();
    load(writeWorkFile(html));
}

// Any EditorError from reading the document, and any error from writing the file, reaches the
// caller.
void HtmlEditView::SaveDocument(const QString& path) {
    WriteHtmlFile(path, DocumentHTML());
}

QString HtmlEditView::DocumentHTML() {
    if (!view_) return html_;
    return runScript(QStringLiteral("document.documentElement.outerHTML")).toString();
}

// Gathers what page_save needs. With the engine, it waits for the snapshot and reads the live
// markup; an answer that is not a string throws EditorError rather than saving a wrong page.
page_save::DomFacts HtmlEditView::DomFacts() {
    page_save::DomFacts facts;
    facts.documentPath = documentPath_;
    facts.userFolder = grant_.folder;
    facts.putIn = putIn_;
    if (!view_) {
        facts.heldAtOpen = heldAtOpen_;
        facts.html = html_;
        return facts;
    }
    waitSnapshot();
    facts.heldAtOpen = heldAtOpen_;
    const QVariant html = runScript(QStringLiteral("document.documentElement.outerHTML"));
    if (html.typeId() != QMetaType::QString) throw EditorError(QStringLiteral("编辑器没有给出页面。"));
    facts.html = html.toString();
    return facts;
}

QString HtmlEditView::SelectedText() {
    if (!view_) return selectedText_;
    // What the engine keeps of the page's selection: no script to wait for.
    return view_->page()->selectedText();
}

// Paste is enabled when the clipboard holds any format, and find is always enabled; every other
// command uses the last status the page pushed.
int HtmlEditView::QueryStatus(int command) {
    if (command == decmd::kPaste) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && !data->formats().isEmpty() ? decmd::kStatusEnabled : decmd::kStatusDisabled;
    }
    if (command == decmd::kFindText) return decmd::kStatusEnabled;
    return bridge_->Status(command);
}

// Name and value go in as JSON literals, and an invalid value becomes null; the call is not waited
// for.
void HtmlEditView::execEditing(const QString& name, const QVariant& value) {
    const QString call =
        QStringLiteral("document.execCommand(%1, false, %2);")
            .arg(Json(name), value.isValid() ? Json(QJsonValue::fromVariant(value)) : QStringLiteral("null"));
    view_->page()->runJavaScript(call, kWorld);
}

// Without the engine, each command is only recorded in commandsRun_. Clipboard, undo and
// select-all use the engine's actions; find opens the bar and returns without refocusing the view;
// a hyperlink needs a non-empty address at rest[1], which is noted as put in before the link is
// made.
void HtmlEditView::ExecCommand(int command, const QVariantList& rest) {
    if (!view_) {
        commandsRun_.append({command, rest});
        return;
    }
    QWebEnginePage* page = view_->page();
    switch (command) {
        case decmd::kCopy:
            page->triggerAction(QWebEnginePage::Copy);
            break;
        case decmd::kCut:
            page->triggerAction(QWebEnginePage::Cut);
            break;
        case decmd::kPaste:
            page->triggerAction(QWebEnginePage::Paste);
            break;
        case decmd::kUndo:
            page->triggerAction(QWebEnginePage::Undo);
            break;
        case decmd::kRedo:
            page->triggerAction(QWebEnginePage::Redo);
            break;
        case decmd::kSelectAll:
            page->triggerAction(QWebEnginePage::SelectAll);
            break;
        case decmd::kFindText:
            findBar_->Open();
            return;
        case decmd::kImage:
            insertImage();
            break;
        case decmd::kFont:
            chooseFont();
            break;
        case decmd::kInsertTable:
            execEditing(EditingNames().value(command), kDefaultTable);
            break;
        case decmd::kHyperlink:
            if (rest.size() >= 2 && !rest.at(1).toString().isEmpty()) {
                notePutIn(rest.at(1).toString());
                execEditing(EditingNames().value(command), rest.at(1));
            }
            break;
        default:
            if (EditingNames().contains(command)) execEditing(EditingNames().value(command));
            break;
    }
    view_->setFocus();
}

void HtmlEditView::insertImage() {
    const QString path =
        ClsCmDialog().CmDgSelectFile(kPictureFilter, QString(), ClsCmDialog::kOpenFile).toString();
    if (path.isEmpty()) return;
    // The address as the page save reads it back: "file://" and the path as it stands.
    const QString address = QStringLiteral("file://") + path;
    notePutIn(address);
    execEditing(QStringLiteral("insertImage"), address);
}

void HtmlEditView::chooseFont() {
    // The dialog opens with this font unless the user chooses another; a cancelled dialog changes
    // nothing.
    const std::optional<QFont> chosen = UI().ChooseFont(QFont(QStringLiteral("宋体"), 12));
    if (!chosen) return;
    // The script sets family and size, then toggles bold, italic, underline and strike-through
    // only where the selection's current state differs from the chosen one.
    QJsonObject font{{QStringLiteral("family"), chosen->family()},
                     {QStringLiteral("size"), HtmlFontSize(chosen->pointSize())},
                     {QStringLiteral("bold"), chosen->bold()},
                     {QStringLiteral("italic"), chosen->italic()},
                     {QStringLiteral("underline"), chosen->underline()},
                     {QStringLiteral("strikeThrough"), chosen->strikeOut()}};
    view_->page()->runJavaScript(
        QStringLiteral(R"JS((function (f) {
  document.execCommand('fontName', false, f.family);
  document.execCommand('fontSize', false, String(f.size));
  ['bold', 'italic', 'underline', 'strikeThrough'].forEach(function (c) {
    if (document.queryCommandState(c) !== f[c]) document.execCommand(c);
  });
})(%1);)JS")
            .arg(QString::fromUtf8(QJsonDocument(font).toJson(QJsonDocument::Compact))),
        kWorld);
}

// Colours come from the document's legacy colour properties; a missing entry reads as an empty
// string. The background counts as fixed by either the bgproperties attribute or the CSS
// attachment.
PageProperties HtmlEditView::ReadPageProperties() {
    if (!view_) return properties_;
    const QVariantMap found = runScript(QStringLiteral(R"JS((function () {
  var body = document.body;
  return {title: document.title,
          colours: [document.bgColor, document.fgColor, document.linkColor, document.vlinkColor,
                    document.alinkColor],
          background: body ? (body.getAttribute('background') || '') : '',
          fixed: !!body && ((body.getAttribute('bgproperties') || '').toLowerCase() === 'fixed' ||
                            body.style.backgroundAttachment === 'fixed')};
})())JS"))
                                  .toMap();
    PageProperties properties;
    properties.title = found.value(QStringLiteral("title")).toString();
    const QStringList colours = found.value(QStringLiteral("colours")).toStringList();
    for (int i = 0; i < PageProperties::kColourCount; ++i) properties.colours[size_t(i)] = colours.value(i);
    properties.background = found.value(QStringLiteral("background")).toString();
    properties.fixedBackground = found.value(QStringLiteral("fixed")).toBool();
    return properties;
}

// Only a non-empty background that differs from the current one is noted as put in. Without the
// engine, the stored title is kept; with it, the script never touches the title either.
void HtmlEditView::WritePageProperties(const PageProperties& properties) {
    // A background the dialog merely shows again is the page's, not one the user put in.
    const QString before =
        view_ ? runScript(
                    QStringLiteral("document.body ? (document.body.getAttribute('background') || '') : ''"))
                    .toString()
              : properties_.background;
    if (!properties.background.isEmpty() && properties.background != before) notePutIn(properties.background);
    if (!view_) {
        const QString title = properties_.title;
        properties_ = properties;
        properties_.title = title;
        return;
    }
    QJsonArray colours;
    for (const QString& colour : properties.colours) colours.append(colour);
    const QJsonObject values{{QStringLiteral("colours"), colours},
                             {QStringLiteral("background"), properties.background},
                             {QStringLiteral("fixed"), properties.fixedBackground}};
    // The engine ignores the old bgproperties attribute; the style keeps the picture in place.
    runScript(QStringLiteral(R"JS((function (p) {
  document.bgColor = p.colours[0];
  document.fgColor = p.colours[1];
  document.linkColor = p.colours[2];
  document.vlinkColor = p.colours[3];
  document.alinkColor = p.colours[4];
  var body = document.body;
  if (!body) return true;
  if (p.background) body.setAttribute('background', p.background);
  else body.removeAttribute('background');
  if (p.fixed) {
    body.setAttribute('bgproperties', 'fixed');
    body.style.backgroundAttachment = 'fixed';
  } else {
    body.removeAttribute('bgproperties');
    body.style.backgroundAttachment = '';
    if (!body.getAttribute('style')) body.removeAttribute('style');
  }
  return true;
})(%1))JS")
                  .arg(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))));
}
