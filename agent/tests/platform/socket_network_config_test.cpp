/*
 * Checks how a network configuration is derived from a kernel route table and a list of interface
 * addresses. Fixed inputs feed the route parser and the picker, which takes the address and mask
 * from the list and the gateway from the table. The last test asks the real machine, so it checks
 * only properties that hold on any host and skips where nothing but the loopback exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/platform/network_config.h"
#include "agent/platform/posix_ethernet_interface.h"

namespace {

// /proc/net/route prints each address as the number its network-order bytes make on this
// (little-endian) host.
const char kRouteTable[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "wlan0\t00000000\tFE01A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";

TEST(SocketNetworkConfigTest, DefaultGatewayOfTheInterface) {
    // The table's 0101A8C0 lies in memory as C0 A8 01 01, so with the first octet most significant
    // it reads 0xC0A80101. The eth0 subnet route above it has a nonzero destination and must be
    // passed over.
    EXPECT_EQ(DefaultGatewayFromRouteTable(kRouteTable, "eth0"), 0xC0A80101u);
    EXPECT_EQ(DefaultGatewayFromRouteTable(kRouteTable, "wlan0"), 0xC0A801FEu);
    EXPECT_EQ(DefaultGatewayFromRouteTable(kRouteTable, "eth1"), 0u);
    EXPECT_EQ(DefaultGatewayFromRouteTable("", "eth0"), 0u);
}

TEST(SocketNetworkConfigTest, RoutesThatAreNotUsableDefaultsAreSkipped) {
    const char table[] =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"  // not up
        "eth0\t00000000\t00000000\t0001\t0\t0\t100\t00000000\t0\t0\t0\n"  // no gateway
        "eth0\tzz\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"        // broken line
        "eth0\t00000000\t0201A8C0\t0003\n";                               // short line
    // Each eth0 row fails for a different reason, so accepting any one of them would give a
    // nonzero gateway.
    EXPECT_EQ(DefaultGatewayFromRouteTable(table, "eth0"), 0u);
}

TEST(SocketNetworkConfigTest, FirstInterfaceThatIsUpAndNotLoopback) {
    // lo drops out as loopback and wlan0 as down, although wlan0 has a default route; eth0 wins
    // over eth1 by coming first.
    const std::vector<TInterfaceAddress> addresses = {
        {"lo", true, true, 0x7F000001, 0xFF000000},
        {"wlan0", false, false, 0x0A000005, 0xFF000000},
        {"eth0", true, false, 0xC0A80107, 0xFFFFFF00},
        {"eth1", true, false, 0xAC100001, 0xFFFF0000},
    };
    TNetworkConfig config;
    ASSERT_TRUE(PickNetworkConfig(addresses, kRouteTable, config));
    EXPECT_EQ(config.address, 0xC0A80107u);
    EXPECT_EQ(config.mask, 0xFFFFFF00u);
    EXPECT_EQ(config.gateway, 0xC0A80101u);
}

TEST(SocketNetworkConfigTest, OnlyLoopbackMeansNoConfig) {
    // The preset values reveal a write: after both failed picks the address must still be 1.
    TNetworkConfig config{1, 2, 3};
    EXPECT_FALSE(PickNetworkConfig({{"lo", true, true, 0x7F000001, 0xFF000000}}, "", config));
    EXPECT_FALSE(PickNetworkConfig({}, kRouteTable, config));
    EXPECT_EQ(config.address, 1u);
}

// The machine's own answer: an address that is not the loopback, or "not supported".
TEST(SocketNetworkConfigTest, InterfaceAnswersFromTheMachine) {
    TPosixEthernetInterface network(nullptr);
    TNetworkConfig config;
    const TResult result = network.GetNetworkConfig(config);
    if (result.Code() == kResultNotSupported) {
        GTEST_SKIP() << "no network interface besides the loopback";
    }
    ASSERT_EQ(result.Code(), kResultSuccess);
    EXPECT_NE(config.address >> 24, 127u);
    EXPECT_NE(config.address, 0u);
}

}  // namespace
