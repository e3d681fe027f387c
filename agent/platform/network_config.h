#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/platform/network_interface.h"

// One IPv4 address of a network interface; address and mask in host order.
struct TInterfaceAddress {
    std::string name;
    bool up = false;
    bool loopback = false;
    uint32_t address = 0;
    uint32_t mask = 0;
};

// The gateway of the default route through interfaceName in the text of /proc/net/route
// (host order), 0 when there is none.
uint32_t DefaultGatewayFromRouteTable(const std::string& routeTable,
                                      const std::string& interfaceName);

// The PC's address and mask from the first interface that is up and not the loopback, with
// its default gateway; false when there is no such interface.
bool PickNetworkConfig(const std::vector<TInterfaceAddress>& addresses,
                       const std::string& routeTable, TNetworkConfig& config);
