// A small HTTP/1.1 server on 127.0.0.1 for the metadata tests. It runs on a
// thread of its own, so a test may block its main thread in a synchronous
// fetch while the server answers.
//
// Routes match the request target exactly as the client sent it (path and
// query, percent-escapes and all), so a test sees the exact encoding of a
// request; a route may also match a path with any query. Unmatched requests
// get 404. Every request is counted and recorded in arrival order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace vantrel::test {

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    QList<QPair<QByteArray, QByteArray>> headers;  // extra header lines
    int delayMs = 0;        // wait this long before answering
    bool hang = false;      // never answer; the connection stays open
    qint64 cutAfter = -1;   // announce the whole body, send only this many bytes, close
    qint64 hugeBytes = 0;   // when > 0: a body of this many bytes, streamed, with its length announced
    bool announceLength = true;  // false: no Content-Length; the end of the body is the close

    static FakeResponse ok(const QByteArray& body, const QByteArray& type = "application/octet-stream");
    static FakeResponse json(const QByteArray& body) { return ok(body, "application/json"); }
    static FakeResponse xml(const QByteArray& body) { return ok(body, "text/xml"); }
    static FakeResponse error(int code, const QByteArray& body = "error");
    // A recorded answer from a fixture file; a missing file fails the test.
    static FakeResponse fromFile(const QString& path, const QByteArray& type = "application/octet-stream");
    static FakeResponse redirect(int code, const QByteArray& location);
};

class FakeHttpServer {
public:
    FakeHttpServer();
    // An https server with the given PEM certificate and key (a self-signed
    // one, which no client that checks certificates accepts).
    FakeHttpServer(const QString& certificatePem, const QString& keyPem);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>/" (https for the TLS server)
    QUrl baseUrl() const;
    // baseUrl() resolved with a target such as "api/x?y=1".
    QUrl url(const QString& target) const;

    // Answers the exact request target ("/api/x?y=1").
    void route(const QString& target, const FakeResponse& response);
    // Answers a path whatever its query ("/api/x").
    void routePath(const QString& path, const FakeResponse& response);

    // Requests received for an exact target, or for a path with any query.
    int hits(const QString& target) const;
    int pathHits(const QString& path) const;
    int totalHits() const;
    // Every request target in arrival order.
    QStringList requests() const;
    void resetCounts();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace vantrel::test
