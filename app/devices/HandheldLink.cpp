/*
 * Opens a handheld link: clears the socket, forwards the record's port to the same port number
 * when the address is the cabled one, then starts connecting.
 */
#include "HandheldLink.h"

#include "Record.h"
#include "AdbService.h"
#include "SocketService.h"

#include <QLatin1String>

int HandheldLink::open(SocketService& socket, AdbService& adb, const Record& record) {
    socket.clear();
    if (record.address == QLatin1String(kCabledAddress)) {
        const int result = adb.forwardDevice(record.serial, record.port, record.port);
        if (result != 0)
            return result;
    }
    socket.connectToDevice(record.address, record.port);
    return 0;
}
