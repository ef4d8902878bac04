// A small HTTP server on 127.0.0.1 for the tests of the embedded page: each
// path gets a canned answer, or a connection that is held and never answered
// (a slow address). It runs on the test's thread, through the event loop.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace webtest {

struct Answer {
    QByteArray status = "200 OK";
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QByteArray extraHeaders;  // whole lines, each ending in "\r\n"
    bool silent = false;      // hold the connection, answer nothing
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) Accept(socket);
        });
    }

    void Serve(const QByteArray& path, Answer answer) { answers_[path] = std::move(answer); }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    int Requests(const QByteArray& path) const { return requests_.value(path); }

    // A port of the loopback address that nothing listens on.
    static std::string DeadUrl(const char* path) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

private:
    void Accept(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& request = pending_[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n")) return;
            const QByteArray path = request.split(' ').value(1);
            pending_.remove(socket);
            ++requests_[path];
            Respond(socket, answers_.value(path, Answer{"404 Not Found", "text/plain", "no such page", {}, false}));
        });
    }

    static void Respond(QTcpSocket* socket, const Answer& answer) {
        if (answer.silent) return;
        QByteArray out = "HTTP/1.1 " + answer.status + "\r\n";
        if (!answer.contentType.isEmpty()) out += "Content-Type: " + answer.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        out += answer.extraHeaders + "Connection: close\r\n\r\n" + answer.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> answers_;
    QMap<QByteArray, int> requests_;
    QMap<QTcpSocket*, QByteArray> pending_;
};

}  // namespace webtest
