#include "SystemDnsSdClient.h"

#include "log.h"

#include <dns_sd.h>
#include <dlfcn.h>

namespace {

using Log = io::log::writer<SystemDnsSdClient>;

// The library is opened on the first DNS-SD call, not at the program's start:
// with Avahi behind it, it brings a dozen libraries (D-Bus, systemd, its
// compression and crypto) that most runs never use.
struct Library {
    decltype(&DNSServiceBrowse) browse = nullptr;
    decltype(&DNSServiceResolve) resolve = nullptr;
    decltype(&DNSServiceRefSockFD) socketDescriptor = nullptr;
    decltype(&DNSServiceProcessResult) processResult = nullptr;
    decltype(&DNSServiceRefDeallocate) deallocate = nullptr;

    bool loaded() const { return browse && resolve && socketDescriptor && processResult && deallocate; }
};

template <typename Function> void bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
}

// Null when the library or one of its calls is missing; said once in the log.
const Library* library() {
    static const Library* const loaded = []() -> const Library* {
        static Library calls;
        void* handle = dlopen(TS_DNSSD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            bind(handle, "DNSServiceBrowse", calls.browse);
            bind(handle, "DNSServiceResolve", calls.resolve);
            bind(handle, "DNSServiceRefSockFD", calls.socketDescriptor);
            bind(handle, "DNSServiceProcessResult", calls.processResult);
            bind(handle, "DNSServiceRefDeallocate", calls.deallocate);
        }
        if (calls.loaded())
            return &calls;
        const char* reason = dlerror();
        Log::write(io::log::Warn, "No DNS-SD library (%1): %2", std::string(TS_DNSSD_LIBRARY),
                   std::string(reason ? reason : "a call is missing"));
        return nullptr;
    }();
    return loaded;
}

// The library's reference together with the caller's callback and context: the
// library calls back into the trampolines below with this object as context.
class SystemOperation : public DnsSdClient::Operation {
public:
    ~SystemOperation() override {
        if (ref)
            library()->deallocate(ref);
    }

    DNSServiceRef ref = nullptr;
    DnsSdClient::BrowseReply browseReply = nullptr;
    DnsSdClient::ResolveReply resolveReply = nullptr;
    void* context = nullptr;
};

SystemOperation* operation(DnsSdClient::Ref ref) {
    return static_cast<SystemOperation*>(ref);
}

// The caller may release the operation inside its callback, so nothing touches
// it after the call.
void DNSSD_API onBrowseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                             const char* serviceName, const char* regType, const char* replyDomain, void* context) {
    auto* op = static_cast<SystemOperation*>(context);
    op->browseReply(op, flags, interfaceIndex, error, serviceName, regType, replyDomain, op->context);
}

void DNSSD_API onResolveReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                              const char* fullName, const char* hostTarget, uint16_t port, uint16_t txtLength,
                              const unsigned char* txtRecord, void* context) {
    auto* op = static_cast<SystemOperation*>(context);
    op->resolveReply(op, flags, interfaceIndex, error, fullName, hostTarget, port, txtLength, txtRecord, op->context);
}

} // namespace

DnsSdClient::ErrorCode SystemDnsSdClient::browse(Ref* ref, Flags flags, quint32 interfaceIndex, const char* regType,
                                                 const char* domain, BrowseReply callback, void* context) {
    *ref = nullptr;
    const Library* calls = library();
    if (!calls)
        return kDNSServiceErr_Unknown;
    auto* op = new SystemOperation;
    op->browseReply = callback;
    op->context = context;
    const DNSServiceErrorType error =
        calls->browse(&op->ref, flags, interfaceIndex, regType, domain, &onBrowseReply, op);
    if (error != kDNSServiceErr_NoError) {
        op->ref = nullptr;
        delete op;
        return error;
    }
    *ref = op;
    return kNoError;
}

DnsSdClient::ErrorCode SystemDnsSdClient::resolve(Ref* ref, Flags flags, quint32 interfaceIndex, const char* name,
                                                  const char* regType, const char* domain, ResolveReply callback,
                                                  void* context) {
    *ref = nullptr;
    const Library* calls = library();
    if (!calls)
        return kDNSServiceErr_Unknown;
    auto* op = new SystemOperation;
    op->resolveReply = callback;
    op->context = context;
    const DNSServiceErrorType error =
        calls->resolve(&op->ref, flags, interfaceIndex, name, regType, domain, &onResolveReply, op);
    if (error != kDNSServiceErr_NoError) {
        op->ref = nullptr;
        delete op;
        return error;
    }
    *ref = op;
    return kNoError;
}

int SystemDnsSdClient::socketDescriptor(Ref ref) {
    // An operation exists only once the library is there.
    return ref ? library()->socketDescriptor(operation(ref)->ref) : -1;
}

DnsSdClient::ErrorCode SystemDnsSdClient::processResult(Ref ref) {
    return ref ? library()->processResult(operation(ref)->ref) : kDNSServiceErr_BadReference;
}

void SystemDnsSdClient::release(Ref ref) {
    delete operation(ref);
}
