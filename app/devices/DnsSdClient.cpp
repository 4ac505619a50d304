#include "devices/DnsSdClient.h"

#include "devices/SystemDnsSdClient.h"

DnsSdClient& DnsSdClient::system() {
    static SystemDnsSdClient client;
    return client;
}
