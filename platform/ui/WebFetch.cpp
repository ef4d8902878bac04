/*
 * Runs one HTTP GET and reports the outcome through a callback. The constructor starts the
 * request; unsuitable headers, too large a body or the time-out lead to Refuse, which aborts the
 * reply, and Qt then signals it as finished. Both good and refused fetches thus end in Finish,
 * which alone decides success and calls back.
 */
#include "platform/ui/WebFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include "platform/ui/Shell.h"

namespace platform::ui {
namespace {

constexpr int kMaxRedirects = 5;

std::string Header(const QNetworkReply& reply, const char* name) { return reply.rawHeader(name).toStdString(); }

bool IsRedirect(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400;
}

}  // namespace

WebFetch::WebFetch(QNetworkAccessManager& network, const QUrl& url, const WebHostLimits& limits, WebAnswerKind kind,
                   std::function<void(WebFetch&)> done, QObject* parent)
    : QObject(parent), kind_(kind), maxBytes_(static_cast<qint64>(limits.maxPageBytes)), done_(std::move(done)) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    reply_ = network.get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { CheckHeaders(); });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > maxBytes_) Refuse();
    });
    connect(reply_, &QNetworkReply::finished, this, [this] { Finish(); });
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Refuse(); });
    // Started once and not restarted on progress, so it limits the whole fetch, redirects
    // included.
    timer_.start(limits.timeout);
}

WebFetch::~WebFetch() {
    if (reply_ == nullptr) return;
    // abort() emits finished; still connected, that would run Finish and the callback on an object
    // being destroyed.
    disconnect(reply_, nullptr, this, nullptr);
    reply_->abort();
    reply_->deleteLater();
}

void WebFetch::CheckHeaders() {
    // A redirect's own headers say nothing about the answer it leads to.
    if (reply_ == nullptr || IsRedirect(*reply_)) return;
    // A download is refused on its headers, before its body comes in.
    if (reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        !IsShowableWebAnswer(kind_, Header(*reply_, "Content-Type"), Header(*reply_, "Content-Disposition")))
        Refuse();
}

void WebFetch::Refuse() {
    // Set before the abort, since Finish may run inside that call and reads the flag.
    refused_ = true;
    // Aborting finishes the reply, which ends the fetch.
    if (reply_ != nullptr && !finished_) reply_->abort();
}

void WebFetch::Finish() {
    if (finished_ || reply_ == nullptr) return;
    finished_ = true;
    timer_.stop();
    QNetworkReply& reply = *reply_;
    finalUrl_ = reply.url();
    contentType_ = QString::fromLatin1(reply.rawHeader("Content-Type"));
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    ok_ = !refused_ && reply.error() == QNetworkReply::NoError && status >= 200 && status < 300 &&
          IsWebUrl(finalUrl_.toString(QUrl::FullyEncoded).toStdString()) &&
          IsShowableWebAnswer(kind_, Header(reply, "Content-Type"), Header(reply, "Content-Disposition"));
    if (ok_) {
        body_ = reply.readAll();
        // Measures the body itself, so the limit does not hang on progress reports; a body of
        // exactly maxBytes_ passes.
        ok_ = body_.size() <= maxBytes_;
        if (!ok_) body_.clear();
    }
    // Deleted later because this runs inside the reply's own signal.
    reply.deleteLater();
    reply_ = nullptr;
    done_(*this);
}

}  // namespace platform::ui
