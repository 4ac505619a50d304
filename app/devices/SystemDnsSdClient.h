#pragma once

#include "DnsSdClient.h"

// The DNS-SD client library of the system (Avahi's compatibility layer on
// Debian), opened on the first call. Without a running daemon every start call
// fails with the library's error code; without the library, with
// kDNSServiceErr_Unknown and one Warn in the log.
class SystemDnsSdClient : public DnsSdClient {
public:
    ErrorCode browse(Ref* ref, Flags flags, quint32 interfaceIndex, const char* regType, const char* domain,
                     BrowseReply callback, void* context) override;
    ErrorCode resolve(Ref* ref, Flags flags, quint32 interfaceIndex, const char* name, const char* regType,
                      const char* domain, ResolveReply callback, void* context) override;
    int socketDescriptor(Ref ref) override;
    ErrorCode processResult(Ref ref) override;
    void release(Ref ref) override;
};
