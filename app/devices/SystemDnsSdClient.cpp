#include "SystemDnsSdClient.h"

#include <dns_sd.h>

namespace {

// The library's reference together with the caller's callback and context: the
// library calls back into the trampolines below with this object as context.
class SystemOperation : public DnsSdClient::Operation {
public:
    ~SystemOperation() override {
        if (ref)
            DNSServiceRefDeallocate(ref);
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
    auto* op = new SystemOperation;
    op->browseReply = callback;
    op->context = context;
    const DNSServiceErrorType error =
        DNSServiceBrowse(&op->ref, flags, interfaceIndex, regType, domain, &onBrowseReply, op);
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
    auto* op = new SystemOperation;
    op->resolveReply = callback;
    op->context = context;
    const DNSServiceErrorType error =
        DNSServiceResolve(&op->ref, flags, interfaceIndex, name, regType, domain, &onResolveReply, op);
    if (error != kDNSServiceErr_NoError) {
        op->ref = nullptr;
        delete op;
        return error;
    }
    *ref = op;
    return kNoError;
}

int SystemDnsSdClient::socketDescriptor(Ref ref) {
    return ref ? DNSServiceRefSockFD(operation(ref)->ref) : -1;
}

DnsSdClient::ErrorCode SystemDnsSdClient::processResult(Ref ref) {
    return ref ? DNSServiceProcessResult(operation(ref)->ref) : kDNSServiceErr_BadReference;
}

void SystemDnsSdClient::release(Ref ref) {
    delete operation(ref);
}
