/*
 * Answers HTTP requests on a loopback port from tables of prepared responses and records the
 * target of each complete request. FakeHttpServer forwards to Impl, a thread whose event loop runs
 * the listening server and its sockets. Received bytes go from onRead to serveNext, which cuts out
 * one request and picks its response, then to answer, at once or after a delay, and on to pump for
 * huge bodies. The test's thread and the server thread share the routes and the record under one
 * mutex, while the port is settled before the constructor returns.
 */
#include "tests/metadata/support/fake_http_server.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <semaphore>

namespace vantrel::test {

FakeResponse FakeResponse::ok(const QByteArray& body, const QByteArray& type)
{
    FakeResponse response;
    response.body = body;
    response.contentType = type;
    return response;
}

FakeResponse FakeResponse::error(int code, const QByteArray& body)
{
    FakeResponse response;
    response.status = code;
    response.body = body;
    response.contentType = "text/plain";
    return response;
}

FakeResponse FakeResponse::fromFile(const QString& path, const QByteArray& type)
{
    QFile file(path);
    // The expectation is not fatal: the test is marked as failed but runs on, with an empty body
    // under status 200.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing answer fixture " << path.toStdString();
    return ok(file.readAll(), type);
}

FakeResponse FakeResponse::redirect(int code, const QByteArray& location)
{
    FakeResponse response;
    response.status = code;
    response.headers.append({"Location", location});
    response.body = "moved";
    response.contentType = "text/plain";
    return response;
}

namespace {

constexpr qint64 kChunk = 256 * 1024;
// The limit is tested before a chunk is added, so the queue can pass it by less than one chunk.
constexpr qint64 kMaxQueued = 1024 * 1024;
constexpr qint64 kMaxRequestHead = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Cuts the target at its first question mark, so "/api/x?y=1" gives "/api/x"; a target without a
// query comes back whole.
QString pathOf(const QString& target)
{
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    return query < 0 ? target : target.left(query);
}

// One client connection and the requests it has sent.
struct Connection {
    QTcpSocket* socket = nullptr;
    QByteArray head;    // received bytes not yet taken as a request
    bool busy = false;  // a request is being answered
    qint64 streamLeft = 0;  // bytes of a huge body still to send
};

}  // namespace

class FakeHttpServer::Impl : public QThread {
public:
    explicit Impl(std::optional<QSslConfiguration> tls = std::nullopt) : _tls(std::move(tls))
    {
        start();
        // Blocks until run() has stored the port and connected its handler. The semaphore also
        // orders that write before later reads, which is why port() takes no lock.
        _ready.acquire();
    }

    ~Impl() override
    {
        // The event loop must have ended and the thread been joined before the mutex, routes and
        // record it uses are destroyed.
        quit();
        wait();
    }

    quint16 port() const { return _port; }
    bool tls() const { return _tls.has_value(); }

    void route(const QString& target, const FakeResponse& response)
    {
        QMutexLocker lock(&_mutex);
        _exact.insert(target, response);
    }

    void routePath(const QString& path, const FakeResponse& response)
    {
        QMutexLocker lock(&_mutex);
        _byPath.insert(path, response);
    }

    int hits(const QString& target) const
    {
        QMutexLocker lock(&_mutex);
        return int(_requests.count(target));
    }

    int pathHits(const QString& path) const
    {
        QMutexLocker lock(&_mutex);
        int count = 0;
        // Queries are cut from the recorded targets but not from the argument, so "/api/x" counts
        // both "/api/x?y=1" and "/api/x?y=2", while an argument with a query matches nothing.
        for (const QString& target : _requests)
            count += pathOf(target) == path ? 1 : 0;
        return count;
    }

    QStringList requests() const
    {
        QMutexLocker lock(&_mutex);
        return _requests;
    }

    void resetCounts()
    {
        QMutexLocker lock(&_mutex);
        // Routes stay in place; only the record starts afresh.
        _requests.clear();
    }

protected:
    void run() override
    {
        // The server is created inside run() so that it belongs to this thread, whose event loop
        // delivers its socket events.
        std::unique_ptr<QTcpServer> owner;
        if (_tls) {
            auto tlsServer = std::make_unique<QSslServer>();
            tlsServer->setSslConfiguration(*_tls);
            owner = std::move(tlsServer);
        } else {
            owner = std::make_unique<QTcpServer>();
        }
        QTcpServer& server = *owner;
        // Port 0 lets the system choose a free port, so several servers can run at once without
        // agreeing on numbers.
        server.listen(QHostAddress::LocalHost, 0);
        _port = server.serverPort();
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                accept(socket);
        });
        _ready.release();
        exec();
        // Sockets still open (hanging answers) are the server's children and
        // close with it.
    }

private:
    void accept(QTcpSocket* socket)
    {
        // The handlers below share ownership of this state. They are bound to the socket as
        // context, so they go away with it and release the state.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { onRead(connection); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, connection] { pump(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [connection] {
            connection->streamLeft = 0;
            // Deletion is put off to the event loop because the socket is still emitting this
            // signal.
            connection->socket->deleteLater();
        });
    }

    void onRead(const std::shared_ptr<Connection>& connection)
    {
        // A request may arrive in pieces, and bytes may come in while an earlier answer is
        // pending; both simply collect here until serveNext can use them.
        connection->head += connection->socket->readAll();
        serveNext(connection);
    }

    // Answers the next complete request of the connection, one at a time
    // (clients keep connections open between requests).
    void serveNext(const std::shared_ptr<Connection>& connection)
    {
        // One answer at a time keeps the responses in request order. Requests already buffered
        // wait until answer() clears the flag and calls back here.
        if (connection->busy)
            return;
        const qsizetype end = connection->head.indexOf("\r\n\r\n");
        if (end < 0) {
            // Without a blank line the head is incomplete and more bytes are awaited, up to the
            // limit; beyond it the connection is dropped.
            if (connection->head.size() > kMaxRequestHead)
                connection->socket->abort();
            return;
        }
        const QByteArray request = connection->head.left(end);
        // The extra 4 bytes are the blank-line marker itself. Whatever follows stays buffered as
        // the start of the next request.
        connection->head.remove(0, end + 4);
        connection->busy = true;
        // From "GET /api/x?y=1 HTTP/1.1" the second word is the target; a line with fewer than two
        // words gives an empty target.
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QString target = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();

        FakeResponse response = FakeResponse::error(404, "no route");
        {
            QMutexLocker lock(&_mutex);
            // The request is recorded before it is answered, so a client that holds its answer is
            // already counted, and hanging or unrouted requests count too. The response is copied
            // under the lock, so writing it later needs no lock.
            _requests.append(target);
            if (_exact.contains(target))
                response = _exact.value(target);
            else if (_byPath.contains(pathOf(target)))
                response = _byPath.value(pathOf(target));
        }
        // The busy flag stays set, so later requests on this connection are not served either.
        if (response.hang)
            return;
        if (response.delayMs > 0) {
            // With the socket as context, the timer's call is dropped if the socket is destroyed
            // first. The response is captured by value because the local one is gone by then.
            QTimer::singleShot(response.delayMs, connection->socket,
                               [this, connection, response] { answer(connection, response); });
            return;
        }
        answer(connection, response);
    }

    void answer(const std::shared_ptr<Connection>& connection, const FakeResponse& response)
    {
        QTcpSocket* socket = connection->socket;
        // The length is that of the whole body even when it will be cut: a body of 100 bytes with
        // cutAfter 10 announces 100 and sends 10.
        const qint64 length = response.hugeBytes > 0 ? response.hugeBytes : response.body.size();
        // Answers that end early or without a length end with the connection.
        const bool close = response.cutAfter >= 0 || !response.announceLength || response.hugeBytes > 0;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
                          + "\r\nContent-Type: " + response.contentType + "\r\n";
        if (close)
            head += "Connection: close\r\n";
        if (response.announceLength)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        socket->write(head);

        // A huge body takes precedence over body and cutAfter. This first call fills the queue;
        // after that, bytesWritten drives pump until the rest is sent.
        if (response.hugeBytes > 0) {
            connection->streamLeft = response.hugeBytes;
            pump(connection);
            return;
        }
        if (response.cutAfter >= 0)
            socket->write(response.body.left(response.cutAfter));
        else
            socket->write(response.body);
        if (close) {
            // Qt sends the data still queued before it closes the connection, so the bytes written
            // above are not lost.
            socket->disconnectFromHost();
            return;
        }
        // The flag must be cleared first, or serveNext would return at once and leave a buffered
        // request unanswered.
        connection->busy = false;
        serveNext(connection);
    }

    // Keeps a huge body flowing without holding it all in memory.
    void pump(const std::shared_ptr<Connection>& connection)
    {
        QTcpSocket* socket = connection->socket;
        // bytesWritten also fires for ordinary answers, where nothing is left to stream. The check
        // also prevents a second disconnect while the last bytes drain.
        if (connection->streamLeft <= 0 || socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (connection->streamLeft > 0 && socket->bytesToWrite() < kMaxQueued) {
            // The last chunk may be short: 600 KiB goes out as 256, 256 and 88 KiB, which brings
            // streamLeft to exactly 0.
            const qint64 size = std::min(kChunk, connection->streamLeft);
            socket->write(QByteArray(size, 'x'));
            connection->streamLeft -= size;
        }
        if (connection->streamLeft == 0)
            socket->disconnectFromHost();
    }

    std::optional<QSslConfiguration> _tls;
    std::binary_semaphore _ready{0};
    quint16 _port = 0;
    mutable QMutex _mutex;
    QHash<QString, FakeResponse> _exact;
    QHash<QString, FakeResponse> _byPath;
    QStringList _requests;
};

FakeHttpServer::FakeHttpServer() : _impl(std::make_unique<Impl>()) {}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSslConfiguration serverConfiguration(const QString& certificatePem, const QString& keyPem)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(readAll(certificatePem), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(readAll(keyPem), QSsl::Rsa, QSsl::Pem));
    // The server asks clients for no certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

}  // namespace

FakeHttpServer::FakeHttpServer(const QString& certificatePem, const QString& keyPem)
    : _impl(std::make_unique<Impl>(serverConfiguration(certificatePem, keyPem)))
{
}

// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return _impl->port();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(_impl->tls() ? "https" : "http").arg(port()));
}

QUrl FakeHttpServer::url(const QString& target) const
{
    // baseUrl() ends in a slash, so a leading one is dropped: "/api/x" and "api/x" give the same
    // address. Strict parsing rejects a malformed target instead of repairing it.
    return QUrl(baseUrl().toString() + (target.startsWith(QLatin1Char('/')) ? target.mid(1) : target),
                QUrl::StrictMode);
}

void FakeHttpServer::route(const QString& target, const FakeResponse& response)
{
    _impl->route(target, response);
}

void FakeHttpServer::routePath(const QString& path, const FakeResponse& response)
{
    _impl->routePath(path, response);
}

int FakeHttpServer::hits(const QString& target) const
{
    return _impl->hits(target);
}

int FakeHttpServer::pathHits(const QString& path) const
{
    return _impl->pathHits(path);
}

int FakeHttpServer::totalHits() const
{
    return int(_impl->requests().size());
}

QStringList FakeHttpServer::requests() const
{
    return _impl->requests();
}

void FakeHttpServer::resetCounts()
{
    _impl->resetCounts();
}

}  // namespace vantrel::test
