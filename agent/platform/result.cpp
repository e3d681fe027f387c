/*
 * Keeps chains of result codes alive by counting references to their links. Each handle holds one
 * reference to its first link, and each link holds one to its cause, so chains can share their
 * tails. The copy, move and cause operations below all keep these counts balanced.
 */
#include "agent/platform/result.h"

#include <atomic>
#include <cerrno>

namespace {
std::atomic<int64_t> liveLinks{0};
}

TResultLink* TResult::NewLink(int32_t code, TResultLink* cause) {
    auto* link = new TResultLink{1, code, cause};
    liveLinks.fetch_add(1, std::memory_order_relaxed);
    return link;
}

void TResult::Retain(TResultLink* link) {
    if (link) {
        ++link->refCount;
    }
}

// Iterative, so that a long chain cannot exhaust the stack.
void TResult::Release(TResultLink* link) {
    // Each deleted link gives up its reference to its cause; the walk stops at the first link
    // someone else still holds.
    while (link && --link->refCount == 0) {
        TResultLink* cause = link->cause;
        delete link;
        liveLinks.fetch_sub(1, std::memory_order_relaxed);
        link = cause;
    }
}

int64_t TResult::LiveLinks() {
    return liveLinks.load(std::memory_order_relaxed);
}

TResult::TResult(int32_t code) : first_(NewLink(code, nullptr)) {}

TResult::TResult(const TResult& other) : first_(other.first_) {
    Retain(first_);
}

TResult::TResult(TResult&& other) noexcept : first_(other.first_) {
    other.first_ = nullptr;
}

TResult& TResult::operator=(const TResult& other) {
    // Retaining first keeps the chain alive when both handles share it, including self-assignment.
    Retain(other.first_);
    Release(first_);
    first_ = other.first_;
    return *this;
}

TResult& TResult::operator=(TResult&& other) noexcept {
    // Without this check a self-move would release the chain and then go on using it.
    if (this != &other) {
        Release(first_);
        first_ = other.first_;
        other.first_ = nullptr;
    }
    return *this;
}

TResult::~TResult() {
    Release(first_);
}

void TResult::SetCause(const TResult& cause) {
    TResultLink* newCause = cause.first_;
    Retain(newCause);
    // An empty handle has no link to attach to, so it takes over the cause chain itself.
    if (!first_) {
        first_ = newCause;
        return;
    }
    // With a sole holder the link can be changed in place; the old cause is released only after it
    // is replaced.
    if (first_->refCount == 1) {
        TResultLink* oldCause = first_->cause;
        first_->cause = newCause;
        Release(oldCause);
        return;
    }
    // Other handles see this link, so a copy of its code gets the new cause and only this handle
    // moves to it.
    TResultLink* shared = first_;
    first_ = NewLink(shared->code, newCause);
    Release(shared);
}

TResult TResult::Cause() const {
    TResult cause;
    if (first_ && first_->cause) {
        cause.first_ = first_->cause;
        Retain(cause.first_);
    }
    return cause;
}

TResult ErrorWithCause(int32_t code, int32_t causeCode) {
    TResult result(code);
    result.SetCause(TResult(causeCode));
    return result;
}

TResult ResultWithErrno(int32_t code) {
    // Saved first, because the allocation in TResult could change errno.
    const int error = errno;
    TResult result(code);
    if (code != kResultSuccess) {
        result.SetCause(TResult(error));
    }
    return result;
}

TResult ResultWithLastError(int32_t code) {
    const int error = errno;
    return ErrorWithCause(code, kResultPlatformErrorBase + error);
}
