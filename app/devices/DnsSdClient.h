#pragma once

#include <QtGlobal>

// The few DNS service discovery calls the network discovery makes, behind an
// interface of our own so that the system library stays in one file and tests
// can play the library's replies. The calls and callbacks keep the library's
// shape: an operation is started with a callback and a context, its socket is
// watched, and each readable socket is handed back to processResult, which runs
// the callbacks.
class DnsSdClient {
public:
    // One running browse or resolve; released with release(), also from inside
    // its own callback.
    class Operation {
    public:
        virtual ~Operation() = default;
    };
    using Ref = Operation*;
    using Flags = quint32;
    using ErrorCode = qint32;

    static constexpr Flags kMoreComing = 0x1;
    static constexpr Flags kAdd = 0x2;
    static constexpr ErrorCode kNoError = 0;

    using BrowseReply = void (*)(Ref ref, Flags flags, quint32 interfaceIndex, ErrorCode error, const char* serviceName,
                                 const char* regType, const char* replyDomain, void* context);
    // The port comes in network byte order, as on the wire.
    using ResolveReply = void (*)(Ref ref, Flags flags, quint32 interfaceIndex, ErrorCode error, const char* fullName,
                                  const char* hostTarget, quint16 port, quint16 txtLength,
                                  const unsigned char* txtRecord, void* context);

    virtual ~DnsSdClient() = default;

    // A null domain is the default domain; interface 0 is every interface. On
    // success *ref is the new operation; on failure it is left null.
    virtual ErrorCode browse(Ref* ref, Flags flags, quint32 interfaceIndex, const char* regType, const char* domain,
                             BrowseReply callback, void* context) = 0;
    virtual ErrorCode resolve(Ref* ref, Flags flags, quint32 interfaceIndex, const char* name, const char* regType,
                              const char* domain, ResolveReply callback, void* context) = 0;
    // The descriptor to watch for reading, or -1.
    virtual int socketDescriptor(Ref ref) = 0;
    // Reads what the socket holds and runs the callbacks it calls for.
    virtual ErrorCode processResult(Ref ref) = 0;
    virtual void release(Ref ref) = 0;

    // The system's DNS-SD library.
    static DnsSdClient& system();
};
