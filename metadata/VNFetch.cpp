/*
 * Performs a blocking GET by running a local event loop around Qt's asynchronous reply. fetchUrl
 * checks the address, the host and the cancel flag, then makes one request per hop and decides
 * itself whether a redirect is followed. Each hop gets its own Exchange, which collects the body
 * under the size cap and turns the outcome into a single error value. The deadline is shared by
 * all hops, and the first reason to stop is the one reported.
 */
#include "metadata/VNFetch.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace {

constexpr int kCancelPollMs = 20;

bool isHttpScheme(const QString& scheme)
{
    // A case-sensitive comparison is enough because QUrl keeps schemes in lower case.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool hostAllowed(const QUrl& url, const QStringList& hosts)
{
    if (hosts.isEmpty())
        return true;
    // Whole host names are compared, so allowing a domain does not allow its subdomains.
    return hosts.contains(url.host(), Qt::CaseInsensitive);
}

bool inStatusRange(int status)
{
    return status >= 200 && status <= 299;
}

bool isRedirectStatus(int status)
{
    // Other 3xx answers, such as 304, are not followed and end as HttpStatus.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and its answer: the reply's signals drive it, a local event
// loop waits for it. Redirects are not followed here (Qt's own following
// reuses stale headers across several hops); the caller follows them.
class Exchange {
public:
    // The reply, options and deadline are borrowed and must outlive run(). An Exchange serves one
    // reply: its body and failure are not reset.
    Exchange(QNetworkReply* reply, const VNFetchOptions& options, const QDeadlineTimer& deadline)
        : _reply(reply), _options(options), _deadline(deadline)
    {
    }

    VNFetchResult run()
    {
        QEventLoop loop;
        QObject::connect(_reply, &QNetworkReply::metaDataChanged, [this] { onHeaders(); });
        QObject::connect(_reply, &QNetworkReply::readyRead, [this] { onData(); });
        QObject::connect(_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [this] { stop(VNFetchError::Timeout); });
        // Only what earlier hops left of the time is granted: after 12000 ms of a 30000 ms limit,
        // this hop has 18000 ms.
        timeout.start(std::max<qint64>(0, _deadline.remainingTime()));

        QTimer cancelPoll;
        if (_options.cancelled) {
            QObject::connect(&cancelPoll, &QTimer::timeout, [this] {
                if (_options.cancelled->load())
                    stop(VNFetchError::Cancelled);
            });
            cancelPoll.start(kCancelPollMs);
        }

        // A reply that has already finished will not signal again, so entering the loop for it
        // would wait without end. Leaving out user input keeps clicks and keys from being handled
        // in the middle of a fetch.
        if (!_reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        timeout.stop();
        cancelPoll.stop();
        return finish();
    }

private:
    // The reason is recorded before the abort, because abort() itself makes the reply finish with
    // an error; finish() then reports Timeout, say, rather than Network. The loop is left through
    // that finished signal, not from here.
    void stop(VNFetchError why)
    {
        if (_failure == VNFetchError::None)
            _failure = why;
        if (!_reply->isFinished())
            _reply->abort();
    }

    bool redirecting() const
    {
        return isRedirectStatus(_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }

    void onHeaders()
    {
        if (redirecting())
            return;
        // An announced length over the cap ends the fetch before the body is transferred. Without
        // a usable length, onData does the counting.
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > _options.maxBytes)
            stop(VNFetchError::TooLarge);
    }

    void onData()
    {
        if (_failure != VNFetchError::None)
            return;
        if (redirecting()) {
            _reply->readAll();  // a redirect's own body is not wanted
            return;
        }
        // The waiting bytes are measured before they are read, so the body never grows past the
        // cap: with a cap of 100 and 90 kept, 10 more are taken and 11 are refused.
        const qint64 room = _options.maxBytes - _body.size();
        if (_reply->bytesAvailable() > room) {
            stop(VNFetchError::TooLarge);
            return;
        }
        _body += _reply->readAll();
    }

    VNFetchResult finish()
    {
        VNFetchResult result;
        result.httpStatus = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (_failure == VNFetchError::None)
            onData();  // whatever arrived with the end of the answer
        // Tested anew rather than as an "else", since the onData call above may itself have found
        // the body too large.
        if (_failure != VNFetchError::None) {
            result.error = _failure;
        } else if (isRedirectStatus(result.httpStatus)) {
            result.error = VNFetchError::Redirect;  // the caller decides whether to follow
        } else if (result.httpStatus != 0 && !inStatusRange(result.httpStatus)) {
            // The status is judged before the reply's own error because Qt also reports a 404 as
            // an error; the other order would turn it into Network.
            result.error = VNFetchError::HttpStatus;
        } else if (_reply->error() != QNetworkReply::NoError || result.httpStatus == 0) {
            result.error = VNFetchError::Network;
        }
        // Qt reports an answer that stopped short of its length as a closed
        // connection, or not at all; a short body is a truncation either way.
        if (result.error == VNFetchError::None || result.error == VNFetchError::Network) {
            // With 1000 bytes announced and 600 received, the result is Truncated whether or not
            // Qt reported an error.
            const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > _body.size())
                result.error = VNFetchError::Truncated;
        }
        if (result.ok())
            result.body = std::move(_body);
        return result;
    }

    QNetworkReply* _reply;
    const VNFetchOptions& _options;
    const QDeadlineTimer& _deadline;
    QByteArray _body;
    VNFetchError _failure = VNFetchError::None;
};

}  // namespace

bool isFetchableUrl(const QUrl& url)
{
    return url.isValid() && isHttpScheme(url.scheme()) && !url.host().isEmpty();
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    if (!isFetchableUrl(to))
        return false;
    // A step from http up to https passes, as does one that keeps its scheme.
    return !(from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"));
}

VNFetchResult fetchUrl(const QUrl& url, const VNFetchOptions& options)
{
    VNFetchResult result;
    if (!isFetchableUrl(url)) {
        result.error = VNFetchError::BadScheme;
        return result;
    }
    if (!hostAllowed(url, options.allowedHosts)) {
        result.error = VNFetchError::HostRefused;
        return result;
    }
    if (options.cancelled && options.cancelled->load()) {
        result.error = VNFetchError::Cancelled;
        return result;
    }

    // Declared before the replies so that it outlives them: it is the parent of each reply, and a
    // reply must be deleted by its unique_ptr first.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QDeadlineTimer deadline(options.timeout);

    QUrl current = url;
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vantrel"));

        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // The reply's connections still point to the Exchange, which ends with this statement, so
        // no event loop may run again before the reply is destroyed.
        result = Exchange(reply.get(), options, deadline).run();
        if (result.error != VNFetchError::Redirect)
            return result;

        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // A relative target such as "/y" is completed from the address that sent it, not from the
        // first one.
        const QUrl target = current.resolved(location);
        // hop counts the redirects already followed: with a limit of 5, the sixth request is still
        // sent, and a redirect in its answer is returned as Redirect. A missing target stops here
        // too, as it would resolve to the same address again.
        if (location.isEmpty() || hop >= options.maxRedirects || !isAllowedRedirect(current, target))
            return result;
        if (!hostAllowed(target, options.allowedHosts)) {
            result.error = VNFetchError::HostRefused;
            return result;
        }
        current = target;
    }
}

QString fetchErrorName(VNFetchError error)
{
    // There is no default case, so a compiler can warn when a new error has no name here.
    switch (error) {
    case VNFetchError::None: return QStringLiteral("none");
    case VNFetchError::BadScheme: return QStringLiteral("bad scheme");
    case VNFetchError::HostRefused: return QStringLiteral("host refused");
    case VNFetchError::Redirect: return QStringLiteral("redirect refused");
    case VNFetchError::Network: return QStringLiteral("network");
    case VNFetchError::HttpStatus: return QStringLiteral("http status");
    case VNFetchError::Truncated: return QStringLiteral("truncated");
    case VNFetchError::TooLarge: return QStringLiteral("too large");
    case VNFetchError::Timeout: return QStringLiteral("timeout");
    case VNFetchError::Cancelled: return QStringLiteral("cancelled");
    }
    return QString();
}
