#pragma once

#include "agent/platform/result.h"

// Base of every device the device layer creates.
class IDevice {
  public:
    virtual TResult Open() = 0;
    virtual void Close() = 0;
    virtual ~IDevice() = default;
};
