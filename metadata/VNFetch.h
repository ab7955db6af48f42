// The one road by which the metadata services reach the network: a plain GET
// over http or https, answered synchronously on the calling thread (any
// thread: each call runs its own network manager and event loop).
//
// A fetch succeeds only on a complete 2xx answer within the time and size
// limits; every other outcome is a failure with its reason and no body.
// Redirects are followed only to http or https and never from https down to
// http. https answers are checked against the system's certificates.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <chrono>

enum class VNFetchError {
    None,
    BadScheme,   // the address (or a redirect) is not http or https, or has no host
    HostRefused, // the host is not one of the allowed hosts
    Redirect,    // a redirect to a less safe place, or too many of them
    Network,     // connection, TLS or protocol failure
    HttpStatus,  // an answer outside 200-299
    Truncated,   // the body ended before its announced length
    TooLarge,    // the body passed the size cap
    Timeout,
    Cancelled,
};

struct VNFetchOptions {
    // The whole exchange, redirects included, must end within this time.
    std::chrono::milliseconds timeout{30000};
    // Largest body accepted, in bytes (after any transfer decoding).
    qint64 maxBytes = 32 * 1024 * 1024;
    int maxRedirects = 5;
    // When not empty, the address and every redirect must name one of these
    // hosts (compared without regard to case).
    QStringList allowedHosts;
    // Polled while the exchange runs; once it holds true the request is
    // dropped and the fetch fails with Cancelled.
    const std::atomic<bool>* cancelled = nullptr;
};

struct VNFetchResult {
    VNFetchError error = VNFetchError::None;
    int httpStatus = 0;  // 0 when no answer arrived
    QByteArray body;     // empty unless the fetch succeeded

    bool ok() const { return error == VNFetchError::None; }
};

// True for the http and https addresses that may be fetched at all.
bool isFetchableUrl(const QUrl& url);

// Whether a redirect from `from` to `to` may be followed: the target must be
// fetchable and a redirect never leaves https for http.
bool isAllowedRedirect(const QUrl& from, const QUrl& to);

VNFetchResult fetchUrl(const QUrl& url, const VNFetchOptions& options = {});

// A short English name of the error, for tests and diagnostics.
QString fetchErrorName(VNFetchError error);
