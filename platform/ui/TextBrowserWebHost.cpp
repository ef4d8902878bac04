// The web host on a text browser: the page's HTML and its pictures come
// through the host's own fetches; the view itself follows no link and reads
// no resource (no local file, no other address).
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <functional>
#include <set>

#include "platform/ui/MessageTarget.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WebFetch.h"
#include "platform/ui/WebHost.h"

namespace platform::ui {
namespace {

constexpr std::size_t kMaxPictures = 32;

// Hands each resource request of its document to a callback, in place of the text browser's own
// lookup.
class PageView : public QTextBrowser {
public:
    using Source = std::function<QVariant(int type, const QUrl& url)>;
    PageView(QWidget* parent, Source source) : QTextBrowser(parent), source_(std::move(source)) {}
    QVariant loadResource(int type, const QUrl& url) override { return source_(type, url); }

private:
    Source source_;
};

// Picks the decoder in order: the header's charset, then for HTML what the page declares, then
// UTF-8. From text/html; charset="utf-8"; x=1 it takes the text up to the next semicolon and drops
// the quotes, leaving utf-8. A charset Qt has no decoder for falls through to the next step.
QString DecodePage(const QByteArray& body, const QString& contentType, bool html) {
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString charset = contentType.mid(at + 8).section(';', 0, 0).trimmed();
        charset.remove('"');
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    if (html) {
        QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

std::string Encoded(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// A page goes from Navigate or a clicked link through Load to OnPageFetched. Showing it makes the
// view ask Resource for its pictures, which answers with an empty placeholder and starts fetches;
// OnPictureFetched puts each picture into the document when it arrives.
class TextBrowserWebHost final : public IWebHost {
public:
    TextBrowserWebHost(QWidget* window, MessageTarget* target, WebHostLimits limits)
        : target_(target), limits_(limits),
          view_(new PageView(window, [this](int type, const QUrl& url) { return Resource(type, url); })) {
        view_->hide();
        // The view still emits anchorClicked but does not load the link, so the window can be
        // asked first.
        view_->setOpenLinks(false);
        view_->setOpenExternalLinks(false);
        view_->setFrameShape(QFrame::NoFrame);
        QObject::connect(view_, &QTextBrowser::anchorClicked, &context_,
                         [this](const QUrl& link) { OnLinkActivated(link); });
    }

    ~TextBrowserWebHost() override {
        // Fetches first (they belong to context_'s children), then the view.
        const auto children = context_.children();
        // Deleting a child takes it off the context's own list, so the loop walks a copy of that
        // list.
        for (QObject* child : children) delete child;
        // The view is also a child of the window, which may have destroyed it already; the
        // QPointer is then null and this does nothing.
        delete view_.data();
    }

    void Activate(const Rect& rect) override {
        if (view_ == nullptr) return;
        view_->setGeometry(rect.ToQRect());
        view_->show();
        view_->raise();
    }

    bool Navigate(const std::string& url) override {
        if (!IsWebUrl(url)) return false;
        // The message carries a bare pointer into `url`, valid only until this function returns,
        // so the receiver must copy what it wants to keep.
        if (SendMessage(target_, kMsgBeforeNavigate, reinterpret_cast<WParam>(url.c_str()), 0) != 0) return false;
        Load(QUrl(QString::fromStdString(url), QUrl::StrictMode));
        return true;
    }

    bool IsLoading() const override { return page_ != nullptr; }
    std::string CurrentUrl() const override { return current_; }
    QWidget* View() const override { return view_; }

private:
    void OnLinkActivated(const QUrl& link) {
        const QUrl base(QString::fromStdString(current_));
        // A relative link is taken from the page shown: on /a/b.html, c.html becomes /a/c.html.
        const QUrl to = base.resolved(link);
        // A jump inside the page shown is no navigation.
        if (to.hasFragment() && to.matches(base, QUrl::RemoveFragment)) {
            view_->scrollToAnchor(to.fragment());
            return;
        }
        const std::string address = Encoded(to);
        // The window is asked about other schemes too, such as mailto, and can act on them; only
        // web addresses go on to Load.
        if (SendMessage(target_, kMsgBeforeNavigate, reinterpret_cast<WParam>(address.c_str()), 1) != 0) return;
        if (IsWebUrl(address)) Load(to);
    }

    void Load(const QUrl& url) {
        // Deleting a running fetch drops its callback as well, so a navigation replaced by a newer
        // one posts no completion message.
        delete page_.data();
        page_ = new WebFetch(network_, url, limits_, WebAnswerKind::Page,
                             [this](WebFetch& fetch) { OnPageFetched(fetch); }, &context_);
    }

    void OnPageFetched(WebFetch& fetch) {
        fetch.deleteLater();
        // Cleared before the completion message is posted, so IsLoading is already false when the
        // window handles it.
        page_ = nullptr;
        const bool shown = fetch.Ok() && view_ != nullptr;
        // A failed load leaves the previous page and its address in place.
        if (shown) {
            // Emptied before the new text is set, because setting it can already request pictures
            // through Resource.
            pictures_.clear();
            const bool html = !fetch.ContentType().startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive);
            const QString text = DecodePage(fetch.Body(), fetch.ContentType(), html);
            current_ = Encoded(fetch.FinalUrl());
            // Set ahead of the text so that relative picture names met while it is read resolve
            // against the address after redirects, and set once more when the text is in.
            view_->document()->setBaseUrl(fetch.FinalUrl());
            if (html) view_->setHtml(text);
            else view_->setPlainText(text);
            view_->document()->setBaseUrl(fetch.FinalUrl());
        }
        PostMessage(target_, kMsgNavigateComplete, shown ? 1 : 0, 0);
    }

    QVariant Resource(int type, const QUrl& url) {
        // Inline data is decoded by the document itself; it names no file.
        if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) return QVariant();
        // The insert is tested last, so an address refused earlier takes up no place. A repeated
        // address starts no second fetch, and after 32 distinct ones further pictures stay blank.
        if (type == QTextDocument::ImageResource && IsWebUrl(Encoded(url)) && pictures_.size() < kMaxPictures &&
            pictures_.insert(url).second)
            new WebFetch(network_, url, limits_, WebAnswerKind::Image,
                         [this, url](WebFetch& fetch) { OnPictureFetched(url, fetch); }, &context_);
        // Not null, so that nothing else tries to read it (a local file).
        return QByteArray();
    }

    void OnPictureFetched(const QUrl& url, WebFetch& fetch) {
        fetch.deleteLater();
        QImage picture;
        if (!fetch.Ok() || view_ == nullptr || !picture.loadFromData(fetch.Body())) return;
        QTextDocument* document = view_->document();
        document->addResource(QTextDocument::ImageResource, url, picture);
        // The text was laid out without knowing the picture's size, so the whole document has to
        // be laid out again.
        document->markContentsDirty(0, document->characterCount());
        view_->viewport()->update();
    }

    MessageTarget* target_;
    WebHostLimits limits_;
    // Outlives the fetches that use it: the destructor deletes them before any member is
    // destroyed.
    QNetworkAccessManager network_;
    QObject context_;  // owns the fetches; connections die with it
    QPointer<PageView> view_;
    QPointer<WebFetch> page_;
    std::set<QUrl> pictures_;
    std::string current_;
};

}  // namespace

std::unique_ptr<IWebHost> CreateWebHost(QWidget* window, MessageTarget* target, WebHostLimits limits) {
    return std::make_unique<TextBrowserWebHost>(window, target, limits);
}

}  // namespace platform::ui
