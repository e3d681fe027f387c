/*
 * Adapts the shared socket connection to POSIX by supplying its error source.
 */
#pragma once

#include <string>

#include "agent/platform/socket_connection.h"

class TPosixEthernetConnection : public TSocketConnection {
  public:
    using TSocketConnection::TSocketConnection;

    int32_t SocketError() override;
};
