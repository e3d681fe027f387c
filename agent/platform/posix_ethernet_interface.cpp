/*
 * Supplies the POSIX side of the socket network: non-blocking mode, connection objects and errno
 * as the error source. GetNetworkConfig gathers IPv4 addresses from getifaddrs and the kernel's
 * route text, then leaves the choice between them to PickNetworkConfig.
 */
#include "agent/platform/posix_ethernet_interface.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "agent/platform/network_config.h"
#include "agent/platform/posix_ethernet_connection.h"

namespace {

// A null or non-IPv4 address becomes 0, so an entry without a netmask gets mask 0.
uint32_t HostOrder(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return 0;
    }
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// If the file cannot be read the text is empty, which later shows as gateway 0 and not as a
// failure.
std::string ReadRouteTable() {
    std::ifstream file("/proc/net/route");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

void TPosixEthernetInterface::Close() {
    ReleaseListeningSockets();
}

TResult TPosixEthernetInterface::GetNetworkConfig(TNetworkConfig& config) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return TResult(kResultNotSupported);
    }
    std::vector<TInterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface with no address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // The name is copied as a string because the list is freed before the choice is made.
        TInterfaceAddress address;
        address.name = entry->ifa_name ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.address = HostOrder(entry->ifa_addr);
        address.mask = HostOrder(entry->ifa_netmask);
        addresses.push_back(address);
    }
    ::freeifaddrs(list);
    if (!PickNetworkConfig(addresses, ReadRouteTable(), config)) {
        return TResult(kResultNotSupported);
    }
    return TResult::Success();
}

int32_t TPosixEthernetInterface::SetNonBlocking(int socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) {
        return -1;
    }
    // F_SETFL replaces the status flags as a set, so the new bit is added to those just read.
    return ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

IConnection* TPosixEthernetInterface::MakeConnection(int socket, TListeningSocketPtr listener,
                                                     const std::string& logName,
                                                     IFileSystem* logFileSystem) {
    return new TPosixEthernetConnection(socket, std::move(listener), logName, logFileSystem);
}

int32_t TPosixEthernetInterface::SocketError() {
    return errno;
}
