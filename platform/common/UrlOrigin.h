#pragma once

#include <QUrl>

// The origin of a URL: its scheme, user, host and port (the scheme's default port
// when none is written). Downloads of update files follow a redirect only within
// the origin they started from, so a hijacked or mistaken redirect cannot take a
// package from another server.
class UrlOrigin {
public:
    // True when both URLs are absolute and valid and share scheme, user, host and port.
    static bool same(const QUrl& url, const QUrl& origin);
    // The port a URL reaches: its own, or its scheme's default (443 for HTTPS, 80 otherwise).
    static int effectivePort(const QUrl& url);
};
