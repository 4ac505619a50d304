/*
 * Hands out the one client backed by the system library, built on first use.
 */
#include "DnsSdClient.h"

#include "SystemDnsSdClient.h"

DnsSdClient& DnsSdClient::system() {
    static SystemDnsSdClient client;
    return client;
}
