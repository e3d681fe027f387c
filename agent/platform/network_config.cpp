/*
 * Chooses the machine's address, mask and default gateway from data the caller has already
 * collected, without asking the system itself. PickNetworkConfig settles on the first usable
 * address entry and passes its interface name to DefaultGatewayFromRouteTable, which walks the
 * route text line by line and skips lines it cannot parse.
 */
#include "agent/platform/network_config.h"

#include <arpa/inet.h>

#include <sstream>

namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteGateway = 0x0002;

bool ParseHex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    // stoul stops at the first character it cannot use, so the count is compared with the length:
    // "00FG" stops after 3 of 4 and is refused.
    size_t used = 0;
    try {
        value = std::stoul(text, &used, 16);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

}  // namespace

uint32_t DefaultGatewayFromRouteTable(const std::string& routeTable,
                                      const std::string& interfaceName) {
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask) ||
            name != interfaceName) {
            continue;
        }
        unsigned long destinationValue = 0, gatewayValue = 0, flagsValue = 0, maskValue = 0;
        if (!ParseHex(destination, destinationValue) || !ParseHex(gateway, gatewayValue) ||
            !ParseHex(flags, flagsValue) || !ParseHex(mask, maskValue)) {
            continue;
        }
        // A zero destination with a zero mask matches every address, which makes it the default
        // route. Flags 0003 pass both bit tests, 0001 lacks the gateway bit.
        if (destinationValue == 0 && maskValue == 0 && (flagsValue & kRouteUp) != 0 &&
            (flagsValue & kRouteGateway) != 0) {
            // The kernel prints the address as the number its bytes make on this host.
            return ntohl(static_cast<uint32_t>(gatewayValue));
        }
    }
    return 0;
}

bool PickNetworkConfig(const std::vector<TInterfaceAddress>& addresses,
                       const std::string& routeTable, TNetworkConfig& config) {
    for (const TInterfaceAddress& entry : addresses) {
        if (!entry.up || entry.loopback) {
            continue;
        }
        config.address = entry.address;
        config.mask = entry.mask;
        // An interface without a default route is still accepted, with gateway 0.
        config.gateway = DefaultGatewayFromRouteTable(routeTable, entry.name);
        return true;
    }
    return false;
}
