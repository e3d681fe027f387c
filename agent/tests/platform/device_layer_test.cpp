/*
 * Checks that a device layer creates a device on first request, hands out the same one afterwards
 * and deletes its devices when it is destroyed. RecordingLayer stands in for a platform factory
 * and counts how often it is asked, while FakeDevice logs its key on deletion. The last test
 * covers the POSIX layer's reserved operation and its stored result.
 */
#include "agent/platform/device_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/platform/posix_device_layer.h"

namespace {

// Filled by the FakeDevice destructor across all tests in this file, so a test that reads it must
// clear it first.
std::vector<uint32_t> deleted;

class FakeDevice : public IDevice {
  public:
    explicit FakeDevice(uint32_t key) : key_(key) {}
    ~FakeDevice() override { deleted.push_back(key_); }
    TResult Open() override { return TResult::Success(); }
    void Close() override {}

  private:
    uint32_t key_;
};

// Makes devices of odd types only and counts the factory calls.
class RecordingLayer : public TDeviceLayer {
  public:
    TResult Reserved0(uint32_t, int32_t& value) override {
        value = 0;
        return TResult(kResultNotSupported);
    }
    IDevice* CreateDevice(uint32_t type, int32_t parameter) override {
        ++calls;
        // Even types give null, which lets a test ask for a device that cannot be made.
        return type % 2 ? new FakeDevice(DeviceKey(type, parameter)) : nullptr;
    }
    TResult LastResult() override { return TResult::Success(); }

    int calls = 0;
};

TEST(DeviceLayerTest, SameDeviceForTheSameTypeAndParameter) {
    RecordingLayer layer;
    IDevice* first = layer.GetDevice(9, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(layer.GetDevice(9, 0), first);
    EXPECT_EQ(layer.calls, 1);
    IDevice* port3 = layer.GetDevice(11, 3);
    IDevice* port4 = layer.GetDevice(11, 4);
    EXPECT_NE(port3, nullptr);
    EXPECT_NE(port3, port4);
    // The three are (9, 0), (11, 3) and (11, 4); the repeated request for (9, 0) added none.
    EXPECT_EQ(layer.DeviceCount(), 3u);
}

TEST(DeviceLayerTest, NoDeviceLeavesNothingBehindAndIsAskedAgain) {
    RecordingLayer layer;
    EXPECT_EQ(layer.GetDevice(6, 0), nullptr);
    EXPECT_EQ(layer.GetDevice(6, 0), nullptr);
    // A failed creation is not remembered: the second request reaches the factory again.
    EXPECT_EQ(layer.calls, 2);
    EXPECT_EQ(layer.DeviceCount(), 0u);
}

// (1, 65536) would otherwise share the key of (2, 0).
TEST(DeviceLayerTest, ParametersOutsideSixteenBitsGiveNoDevice) {
    RecordingLayer layer;
    IDevice* two = layer.GetDevice(3, 0);
    const int32_t outside[] = {-1, 65536, 0x7FFFFFFF, -65536};
    for (int32_t parameter : outside) {
        SCOPED_TRACE(parameter);
        EXPECT_EQ(layer.GetDevice(1, parameter), nullptr);
    }
    // The single call came from (3, 0), so the bad parameters were refused before the factory was
    // asked.
    EXPECT_EQ(layer.calls, 1);
    // 65535 is the largest parameter that fits: its key, (1 << 16) + 65535, is one below the first
    // key of type 2.
    EXPECT_NE(layer.GetDevice(1, 65535), nullptr);
    EXPECT_EQ(layer.GetDevice(3, 0), two);
}

TEST(DeviceLayerTest, DestructionDeletesEveryDeviceInAscendingKeyOrder) {
    deleted.clear();
    {
        // The inner scope destroys the layer before the log is compared. The devices are requested
        // out of order so that sorting by key differs from the order of creation.
        RecordingLayer layer;
        layer.GetDevice(15, 3);
        layer.GetDevice(5, 0);
        layer.GetDevice(9, 0);
        layer.GetDevice(5, 7);
    }
    EXPECT_EQ(deleted,
              (std::vector<uint32_t>{5u << 16, (5u << 16) + 7, 9u << 16, (15u << 16) + 3}));
}

TEST(DeviceLayerTest, GetDeviceAsChecksTheInterface) {
    RecordingLayer layer;
    EXPECT_NE(GetDeviceAs<FakeDevice>(layer, 1, 0), nullptr);
    // The device for (1, 0) exists from the line above, but it does not implement the requested
    // interface, so the result is null.
    EXPECT_EQ(GetDeviceAs<IDeviceLayer>(layer, 1, 0), nullptr);
    EXPECT_EQ(GetDeviceAs<FakeDevice>(layer, 2, 0), nullptr);
}

TEST(DeviceLayerTest, PosixLayerReservedOperationIsNotSupported) {
    class Layer : public TPosixDeviceLayer {
      public:
        IDevice* CreateDevice(uint32_t, int32_t) override { return nullptr; }
    } layer;
    EXPECT_EQ(layer.LastResult().Code(), 0);
    // A start value other than 0 shows that the call writes its output even though it fails.
    int32_t value = 42;
    EXPECT_EQ(layer.Reserved0(1, value).Code(), kResultNotSupported);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(layer.LastResult().Code(), kResultNotSupported);
}

}  // namespace
