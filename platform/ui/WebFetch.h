// One GET of the embedded page's host, within its limits: abandoned when the
// time-out passes, when the body grows past the size limit or as soon as the
// headers show an answer of another kind (a download); redirects only to
// http or https and never from https down to http.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "platform/ui/WebAnswer.h"
#include "platform/ui/WebHost.h"

class QNetworkAccessManager;

namespace platform::ui {

class WebFetch : public QObject {
public:
    // `done` runs once, on the thread of `network`, when the fetch has ended;
    // it may delete the fetch only with deleteLater.
    WebFetch(QNetworkAccessManager& network, const QUrl& url, const WebHostLimits& limits, WebAnswerKind kind,
             std::function<void(WebFetch&)> done, QObject* parent);
    // Abandons a running fetch without calling `done`.
    ~WebFetch() override;

    bool Ok() const { return ok_; }
    const QByteArray& Body() const { return body_; }
    const QString& ContentType() const { return contentType_; }
    // The address answered, after redirects.
    const QUrl& FinalUrl() const { return finalUrl_; }

private:
    void CheckHeaders();
    void Refuse();
    void Finish();

    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    WebAnswerKind kind_;
    qint64 maxBytes_;
    std::function<void(WebFetch&)> done_;
    bool refused_ = false;
    bool finished_ = false;
    bool ok_ = false;
    QByteArray body_;
    QString contentType_;
    QUrl finalUrl_;
};

}  // namespace platform::ui
