/*
 * Runs time on a counter that moves only when Advance is called, directly or through Sleep, and
 * that timers read through Now. Devices come from makers the test registered, and an unregistered
 * type yields null.
 */
#include "agent/tests/network/support/fake_system.h"

VirtualTimer::VirtualTimer(FakeSystem& system, uint32_t milliseconds) : system_(system) {
    Restart(milliseconds);
}

uint32_t VirtualTimer::Now() {
    return system_.now;
}

IDevice* FakeDeviceLayer::CreateDevice(uint32_t type, int32_t parameter) {
    auto it = makers_.find(type);
    return it == makers_.end() ? nullptr : it->second(parameter);
}

TResult FakeSystem::GetDateTime(uint32_t* date, uint32_t* time) {
    if (date != nullptr) {
        *date = 20260307;
    }
    if (time != nullptr) {
        *time = 140509;
    }
    return TResult::Success();
}

ITimer* FakeSystem::NewTimer(uint32_t milliseconds) {
    ++timersMade;
    return new VirtualTimer(*this, milliseconds);
}

void FakeSystem::Advance(uint32_t ms) {
    now += ms;
    while (!hooks_.empty() && hooks_.begin()->first <= now) {
        // The action is moved out and erased before it runs, so it may add hooks itself; one
        // already due runs in this same loop.
        auto action = std::move(hooks_.begin()->second);
        hooks_.erase(hooks_.begin());
        action();
    }
}

void FakeSystem::Sleep(uint32_t milliseconds) {
    ++sleepCalls;
    sleptMs += milliseconds;
    Advance(milliseconds);
    // Due hooks have run by now, so onSleep sees their effects.
    if (onSleep) {
        onSleep(milliseconds);
    }
}

void FakeSystem::ScreenSize(uint16_t* w, uint16_t* h, uint8_t* t) {
    if (w != nullptr) {
        *w = 240;
    }
    if (h != nullptr) {
        *h = 320;
    }
    if (t != nullptr) {
        *t = 0;
    }
}
