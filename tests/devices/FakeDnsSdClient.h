#pragma once

// Plays the DNS-SD library for the network discovery tests. Each operation has
// a real pipe as its socket, so the services' notifiers fire from the event
// loop as they would on the library's socket: every queued reply writes one
// byte, and processResult reads one byte and runs the reply it stands for.

#include "DnsSdClient.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

class FakeDnsSdClient : public DnsSdClient {
public:
    struct BrowseAnswer {
        Flags flags = kAdd;
        QByteArray name;
        QByteArray type = "_sorbenne._tcp.";
        QByteArray domain = "local.";
        ErrorCode error = kNoError;
    };
    struct ResolveAnswer {
        QByteArray host;
        quint16 port = 0; // host byte order; sent in network order
        ErrorCode error = kNoError;
        Flags flags = 0;
    };
    struct Call {
        QByteArray name; // resolve only
        QByteArray type;
        QByteArray domain;
        bool domainIsNull = false;
        Flags flags = 0;
        quint32 interfaceIndex = 0;
    };

    // Knobs, read at the next call.
    ErrorCode startError = kNoError;
    bool noDescriptor = false;
    ErrorCode processError = kNoError;

    QList<Call> calls;
    int released = 0;
    int processed = 0;

    ~FakeDnsSdClient() override {
        for (FakeOperation* op : m_live)
            delete op;
    }

    int live() const { return m_live.size(); }

    // Queue a reply on the operation started last and wake its socket.
    bool reply(const BrowseAnswer& answer) {
        FakeOperation* op = current();
        if (!op || !op->browseReply)
            return false;
        op->pending.append([answer](FakeOperation* target) {
            target->browseReply(target, answer.flags, 0, answer.error, answer.name.constData(), answer.type.constData(),
                                answer.domain.constData(), target->context);
        });
        return wake(op);
    }
    bool reply(const ResolveAnswer& answer) {
        FakeOperation* op = current();
        if (!op || !op->resolveReply)
            return false;
        op->pending.append([answer](FakeOperation* target) {
            const QByteArray fullName = "instance._sorbenne._tcp.local.";
            target->resolveReply(target, answer.flags, 0, answer.error, fullName.constData(), answer.host.constData(),
                                 qToBigEndian(answer.port), 0, nullptr, target->context);
        });
        return wake(op);
    }
    // The socket becomes readable but processing runs no callback, as when the
    // library handles traffic of its own.
    bool wakeWithoutReply() {
        FakeOperation* op = current();
        if (!op)
            return false;
        op->pending.append(nullptr);
        return wake(op);
    }

    ErrorCode browse(Ref* ref, Flags flags, quint32 interfaceIndex, const char* regType, const char* domain,
                     BrowseReply callback, void* context) override {
        calls.append({QByteArray(), regType, domain, domain == nullptr, flags, interfaceIndex});
        return start(ref, callback, nullptr, context);
    }
    ErrorCode resolve(Ref* ref, Flags flags, quint32 interfaceIndex, const char* name, const char* regType,
                      const char* domain, ResolveReply callback, void* context) override {
        calls.append({name, regType, domain, domain == nullptr, flags, interfaceIndex});
        return start(ref, nullptr, callback, context);
    }
    int socketDescriptor(Ref ref) override { return noDescriptor ? -1 : static_cast<FakeOperation*>(ref)->fds[0]; }
    ErrorCode processResult(Ref ref) override {
        auto* op = static_cast<FakeOperation*>(ref);
        char byte;
        if (::read(op->fds[0], &byte, 1) != 1)
            return processError;
        ++processed;
        if (processError != kNoError || op->pending.isEmpty())
            return processError;
        const auto run = op->pending.takeFirst();
        // The callback may release the operation: it is not touched afterwards.
        if (run)
            run(op);
        return kNoError;
    }
    void release(Ref ref) override {
        auto* op = static_cast<FakeOperation*>(ref);
        if (!m_live.removeOne(op))
            qFatal("FakeDnsSdClient: an operation released twice or never started");
        ++released;
        delete op;
    }

private:
    struct FakeOperation : Operation {
        FakeOperation() {
            if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
                qFatal("FakeDnsSdClient: no pipe");
        }
        ~FakeOperation() override {
            ::close(fds[0]);
            ::close(fds[1]);
        }
        int fds[2] = {-1, -1};
        BrowseReply browseReply = nullptr;
        ResolveReply resolveReply = nullptr;
        void* context = nullptr;
        QList<std::function<void(FakeOperation*)>> pending;
    };

    ErrorCode start(Ref* ref, BrowseReply browseReply, ResolveReply resolveReply, void* context) {
        *ref = nullptr;
        if (startError != kNoError)
            return startError;
        auto* op = new FakeOperation;
        op->browseReply = browseReply;
        op->resolveReply = resolveReply;
        op->context = context;
        m_live.append(op);
        *ref = op;
        return kNoError;
    }
    FakeOperation* current() const { return m_live.isEmpty() ? nullptr : m_live.last(); }
    static bool wake(FakeOperation* op) { return ::write(op->fds[1], "x", 1) == 1; }

    QList<FakeOperation*> m_live;
};
