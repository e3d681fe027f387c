/*
 * Reports errno as the socket error of a connection.
 */
#include "agent/platform/posix_ethernet_connection.h"

#include <errno.h>

int32_t TPosixEthernetConnection::SocketError() {
    return errno;
}
