#pragma once

class AdbService;
class SocketService;
struct Record;

// Opening the TCP link to one handheld, shared by every Logic and transfer.
class HandheldLink {
public:
    // A cabled handheld is reached on this address through the debug bridge's forward.
    static constexpr const char* kCabledAddress = "127.0.0.1";

    // Closes whatever link the socket still holds, forwards the port of a cabled
    // handheld and starts connecting. The old link goes first so that its late
    // close cannot remove the forward this run depends on. Returns 0, or the
    // debug bridge's code when the forward failed (then nothing is connecting).
    static int open(SocketService& socket, AdbService& adb, const Record& record);
};
