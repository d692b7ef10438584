#include "mainwin/forms/page_viewer.h"

#include "mainwin/forms/find_bar.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

bool gEngineEnabled = true;

const QString kBlank = QStringLiteral("about:blank");

PageReach::Use UseOf(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
            return PageReach::Use::Page;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
            return PageReach::Use::Frame;
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            return PageReach::Use::Picture;
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
            return PageReach::Use::Medium;
        case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
            return PageReach::Use::Style;
        default:
            return PageReach::Use::Other;
    }
}

// A stored page may come from anyone (the server, a package, an e-book, an older version of the
// program): every request the engine makes for it, and every navigation, is put to the page's reach.
// The engine asks on the program's thread. Pictures written into the page (data:) and same-document
// anchors never come here; a frame's navigation, data: ones included, does.
class StoredPageGuard : public QWebEngineUrlRequestInterceptor {
public:
    explicit StoredPageGuard(QWebEnginePage* page) : QWebEngineUrlRequestInterceptor(page) {
        setObjectName(QStringLiteral("storedPageGuard"));
        page->setUrlRequestInterceptor(this);
        connect(page, &QWebEnginePage::navigationRequested, this,
                [this](QWebEngineNavigationRequest& request) {
                    // The program loads a page as typed into an address bar; nothing the page holds can do
                    // so.
                    const PageReach::Move move =
                        request.navigationType() == QWebEngineNavigationRequest::TypedNavigation
                            ? PageReach::Move::ProgramLoad
                        : request.navigationType() == QWebEngineNavigationRequest::LinkClickedNavigation
                            ? PageReach::Move::Link
                            : PageReach::Move::Other;
                    if (!reach.AllowsNavigation(request.url(), request.isMainFrame(), move))
                        return request.reject();
                    if (move == PageReach::Move::Link) reach.Follow(request.url());
                    request.accept();
                });
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!reach.Allows(info.requestUrl(), UseOf(info.resourceType()))) info.block(true);
    }
    static StoredPageGuard* Of(QWebEnginePage* page) {
        return page->findChild<StoredPageGuard*>(QStringLiteral("storedPageGuard"),
                                                 Qt::FindDirectChildrenOnly);
    }

    PageReach reach;
};

QUrl AddressUrl(const QString& address) {
    return address.compare(kBlank, Qt::CaseInsensitive) == 0 ? QUrl(kBlank) : QUrl::fromLocalFile(address);
}

}  // namespace

PageViewer::PageViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (gEngineEnabled) createView();
    findBar_ = new FindBar(this);
    if (view_) findBar_->SetPage(view_->page());
    layout->addWidget(findBar_);
}

void PageViewer::SetEngineEnabled(bool enabled) {
    gEngineEnabled = enabled;
}

bool PageViewer::EngineEnabled() {
    return gEngineEnabled;
}

void PageViewer::PrepareForStoredPages(QWebEngineView* view) {
    PrepareForStoredPages(view->page());
}

void PageViewer::PrepareForStoredPages(QWebEnginePage* page) {
    QWebEngineSettings* settings = page->settings();
    settings->setDefaultTextEncoding(QStringLiteral("GB18030"));
    // No page runs a script of its own, wherever it came from: it could read local files into itself or
    // change what the user sees and saves. The program's own scripts (the vertical text, the editor) run
    // in a world of their own, which this setting leaves on.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Stored pages refer to their pictures as local files; which ones the page may read, its guard says.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    if (!StoredPageGuard::Of(page)) new StoredPageGuard(page);
    QWebEngineScript vertical;
    vertical.setName(QStringLiteral("vertical-text"));
    vertical.setSourceCode(VerticalTextScript());
    vertical.setInjectionPoint(QWebEngineScript::DocumentReady);
    vertical.setWorldId(QWebEngineScript::ApplicationWorld);
    vertical.setRunsOnSubFrames(true);
    page->scripts().insert(vertical);
}

void PageViewer::LoadStoredPage(QWebEnginePage* page, const QString& address, const PageGrant& grant) {
    const QUrl url = AddressUrl(address);
    if (StoredPageGuard* guard = StoredPageGuard::Of(page)) guard->reach.Load(url, grant);
    page->load(url);
}

void PageViewer::AllowUserFile(QWebEnginePage* page, const QString& path) {
    if (StoredPageGuard* guard = StoredPageGuard::Of(page)) guard->reach.AddFile(path);
}

void PageViewer::createView() {
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("WebBrowser1View"));
    layout()->addWidget(view_);
    PrepareForStoredPages(view_);
    connect(view_, &QWebEngineView::loadFinished, this,
            [this](bool ok) { emit documentComplete(location_, ok); });
}

void PageViewer::Navigate(const QString& address, const PageGrant& grant) {
    location_ = address;
    if (!view_) {
        emit documentComplete(location_, true);
        return;
    }
    LoadStoredPage(view_->page(), address, grant);
}

QString PageViewer::VerticalTextScript() {
    // The engine drops the unknown property from the style but keeps the attribute's text, so the new
    // property is written beside the old one into the text; a page that has it already (one edited and
    // stored before) is left as it is, so that saving a page again does not add it again.
    return QStringLiteral(R"JS((function () {
  var old = /layout-flow\s*:\s*vertical-ideographic/i, done = /writing-mode\s*:/i;
  var all = document.querySelectorAll('[style]');
  for (var i = 0; i < all.length; ++i) {
    var style = all[i].getAttribute('style');
    if (old.test(style) && !done.test(style))
      all[i].setAttribute('style', style.replace(/;?\s*$/, ';') + 'writing-mode:vertical-rl');
  }
  var sheets = document.querySelectorAll('style');
  for (var j = 0; j < sheets.length; ++j) {
    var text = sheets[j].textContent;
    if (old.test(text) && !done.test(text))
      sheets[j].textContent = text.replace(/layout-flow\s*:\s*vertical-ideographic\s*;?/gi,
                                           function (m) { return m + ';writing-mode:vertical-rl;'; });
  }
})();)JS");
}
