/*
 * Tells expiry on a wrapping 32-bit tick counter from a stored start and end.
 */
#include "agent/platform/timer.h"

void TPCTimer::Restart(uint32_t milliseconds) {
    start_ = Now();
    end_ = start_ + milliseconds;
    // With start 4294967000 and 1000 ms, end_ is 704 and wrapped_ is 1, so ticks from 704 to
    // 4294966999 count as expired.
    wrapped_ = end_ < start_ ? 1 : 0;
    expired_ = false;
}

bool TPCTimer::Expired() {
    if (expired_) {
        return true;
    }
    const uint32_t now = Now();
    // Equivalent to (now - start) mod 2^32 >= duration.
    expired_ = wrapped_ ? (now >= end_ && now < start_) : (now >= end_ || now < start_);
    return expired_;
}

uint32_t TPCTimer::Elapsed() {
    return Now() - start_;
}
