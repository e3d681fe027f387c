#pragma once

#include <cstdint>

// Result codes of the agent. A cause link holds an errno value, a socket error number or
// kResultPlatformErrorBase + the platform's last error.
constexpr int32_t kResultSuccess = 0;
constexpr int32_t kResultNotSupported = 2;
constexpr int32_t kResultMissingArgument = 3;
constexpr int32_t kResultFileOpenFailed = 19001;
constexpr int32_t kResultFileDeleteFailed = 19002;
constexpr int32_t kResultFileRenameFailed = 19003;
constexpr int32_t kResultConnectFailed = 20001;
constexpr int32_t kResultConnectionClosed = 20003;
constexpr int32_t kResultTransferFailed = 20004;
constexpr int32_t kResultSocketCreateFailed = 20006;
constexpr int32_t kResultListenFailed = 20008;
constexpr int32_t kResultNetworkUnavailable = 20011;
constexpr int32_t kResultSerialLinkOpenFailed = 20025;
constexpr int32_t kResultConnectionPending = 20027;
constexpr int32_t kResultPlatformErrorBase = 21000;

// One link of a result chain. Shared links are never changed except for their counts.
struct TResultLink {
    int32_t refCount;
    int32_t code;
    TResultLink* cause;
};

// A reference-counted chain of result codes: the first link says what failed (0 = success),
// the following links say why. An empty handle reads as success. Not thread-safe.
class TResult {
  public:
    TResult() = default;
    explicit TResult(int32_t code);
    TResult(const TResult& other);
    TResult(TResult&& other) noexcept;
    TResult& operator=(const TResult& other);
    TResult& operator=(TResult&& other) noexcept;
    ~TResult();

    static TResult Success() { return TResult(kResultSuccess); }

    int32_t Code() const { return first_ ? first_->code : kResultSuccess; }
    bool Ok() const { return Code() == kResultSuccess; }

    // Makes `cause` the cause of this result; other holders of this result's first link keep
    // seeing the old chain.
    void SetCause(const TResult& cause);

    // The cause chain as a result of its own (an empty handle when there is none). For
    // diagnosis and tests; nothing in the agent's logic reads causes.
    TResult Cause() const;

    const TResultLink* FirstLink() const { return first_; }

    // Number of links alive in the process, for leak checks in tests.
    static int64_t LiveLinks();

  private:
    static TResultLink* NewLink(int32_t code, TResultLink* cause);
    static void Retain(TResultLink* link);
    static void Release(TResultLink* link);

    TResultLink* first_ = nullptr;
};

// A result `code` whose cause is a new link holding `causeCode`.
TResult ErrorWithCause(int32_t code, int32_t causeCode);

// A result `code`; when it is not success, its cause holds errno as it was on entry.
TResult ResultWithErrno(int32_t code);

// A result `code` whose cause holds kResultPlatformErrorBase + the calling thread's last
// platform error (errno on POSIX).
TResult ResultWithLastError(int32_t code);
