/*
 * Routes the engine's clock to a counter that tests advance by hand.
 */
#include "terminal/tests/support/fake_clock.h"

#include "terminal/mono_clock.h"

FakeClock::FakeClock(uint32_t start) : now_(start) {
    SetMonotonicClock([this] { return now_; });
}

FakeClock::~FakeClock() {
    SetMonotonicClock({});
}
