#pragma once

#include <memory>

#include "agent/platform/descriptor_reserve.h"

// A port's listening socket, kept by the socket network and shared with the connections that
// wait on it. Only the network closes it; when it does, socket becomes -1 so that no waiting
// connection touches a descriptor number that may since name something else.
struct TListeningSocket {
    int socket = -1;
    // Set by a connection that saw the socket fail; the next Listen on the port replaces it.
    bool failed = false;
    // Lets a client that cannot be accepted for want of descriptors be refused.
    TDescriptorReservePtr reserve;
};

using TListeningSocketPtr = std::shared_ptr<TListeningSocket>;
