#include "agent/platform/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TDescriptorReserve::TDescriptorReserve() {
    Hold();
}

TDescriptorReserve::~TDescriptorReserve() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void TDescriptorReserve::Hold() {
    descriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool TDescriptorReserve::RefuseOneClient(int listeningSocket) {
    if (descriptor_ < 0) {
        Hold();  // perhaps descriptors are free again
        return false;
    }
    ::close(descriptor_);
    descriptor_ = -1;
    const int client = ::accept4(listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
        // A reset rather than an orderly end: the client sees its connection refused.
        const linger reset{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(client);
    }
    Hold();
    return client >= 0;
}
