/*
 * Compares URL origins: scheme and host case-insensitively, user info exactly, and ports through
 * effectivePort. So an HTTP URL without a port matches one naming port 80.
 */
#include "UrlOrigin.h"

int UrlOrigin::effectivePort(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool UrlOrigin::same(const QUrl& url, const QUrl& origin) {
    if (!url.isValid() || !origin.isValid() || url.isRelative() || origin.isRelative())
        return false;
    return url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && url.userInfo() == origin.userInfo() &&
           effectivePort(url) == effectivePort(origin);
}
