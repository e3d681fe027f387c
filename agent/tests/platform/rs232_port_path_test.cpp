/*
 * Checks how a COM number becomes a device path: a non-empty variable COM<n> wins, otherwise port
 * n maps to /dev/ttyS<n-1>, and port 0, having no number below it, gives an empty path.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "agent/platform/com_port_path.h"

namespace {

TEST(ComPortPathTest, DefaultsToTheSerialDeviceBelowTheNumber) {
    unsetenv("COM1");
    unsetenv("COM12");
    EXPECT_EQ(ComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortPath(12), "/dev/ttyS11");
}

TEST(ComPortPathTest, EnvironmentNamesTheDevice) {
    setenv("COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(ComPortPath(3), "/dev/ttyUSB0");
    setenv("COM3", "", 1);
    EXPECT_EQ(ComPortPath(3), "/dev/ttyS2");
    unsetenv("COM3");
}

TEST(ComPortPathTest, PortZeroNamesNoDevice) {
    unsetenv("COM0");
    EXPECT_EQ(ComPortPath(0), "");
}

}  // namespace
