/*
 * Checks a result handle that shares reference-counted links, each with a code and an optional
 * pointer to its cause. The tests look at the chain of codes, at the reference counts and at the
 * number of live links, which together show whether a link was shared, copied or freed. The
 * fixture compares the live count before and after each test, so a leak or a double release fails
 * even where the test itself does not look.
 */
#include "agent/platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

// Every test must leave as many live links as it found.
class ResultTest : public ::testing::Test {
  protected:
    void SetUp() override { linksBefore_ = TResult::LiveLinks(); }
    void TearDown() override { EXPECT_EQ(TResult::LiveLinks(), linksBefore_); }
    int64_t Links() const { return TResult::LiveLinks() - linksBefore_; }

  private:
    int64_t linksBefore_ = 0;
};

// Walks the raw links without taking a reference, so the result must stay alive during the call.
// The codes are copied out, first link first.
std::vector<int32_t> ChainCodes(const TResult& result) {
    std::vector<int32_t> codes;
    for (const TResultLink* link = result.FirstLink(); link; link = link->cause) {
        codes.push_back(link->code);
    }
    return codes;
}

// Both read as code 0, but an empty handle owns no link while Success owns one, hence the single
// live link.
TEST_F(ResultTest, EmptyHandleAndSuccessReadZero) {
    TResult empty;
    EXPECT_EQ(empty.Code(), 0);
    EXPECT_TRUE(empty.Ok());
    EXPECT_EQ(empty.FirstLink(), nullptr);
    TResult success = TResult::Success();
    EXPECT_EQ(success.Code(), 0);
    ASSERT_NE(success.FirstLink(), nullptr);
    EXPECT_EQ(Links(), 1);
    EXPECT_FALSE(TResult(kResultConnectFailed).Ok());
}

TEST_F(ResultTest, CopiesShareTheLinkAndSelfAssignmentIsHarmless) {
    TResult a(19001);
    TResult b = a;
    EXPECT_EQ(a.FirstLink(), b.FirstLink());
    EXPECT_EQ(a.FirstLink()->refCount, 2);
    const TResult& alias = a;
    // Self-assignment must leave the count at 2: one reference taken and one dropped.
    a = alias;
    EXPECT_EQ(a.Code(), 19001);
    EXPECT_EQ(a.FirstLink()->refCount, 2);
    b = TResult(3);
    EXPECT_EQ(a.FirstLink()->refCount, 1);
    EXPECT_EQ(Links(), 2);
}

TEST_F(ResultTest, MovedFromHandleIsEmpty) {
    TResult a(20003);
    TResult b = std::move(a);
    EXPECT_EQ(b.Code(), 20003);
    EXPECT_EQ(a.FirstLink(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(Links(), 1);
}

// The three ways SetCause may find its handle: empty, sole holder, shared first link.
TEST_F(ResultTest, SetCauseOnEmptyHandleSharesTheCauseChain) {
    TResult cause = ErrorWithCause(20001, 111);
    TResult result;
    result.SetCause(cause);
    EXPECT_EQ(result.FirstLink(), cause.FirstLink());
    EXPECT_EQ(ChainCodes(result), (std::vector<int32_t>{20001, 111}));
    EXPECT_EQ(Links(), 2);
}

// A sole holder may change its link in place. The link with code 32 loses its last reference and
// is freed, leaving 20004 and 104.
TEST_F(ResultTest, SetCauseOnSoleHolderReplacesTheOldCause) {
    TResult result = ErrorWithCause(20004, 32);
    EXPECT_EQ(Links(), 2);
    result.SetCause(TResult(104));
    EXPECT_EQ(ChainCodes(result), (std::vector<int32_t>{20004, 104}));
    EXPECT_EQ(Links(), 2);  // the old cause was freed
}

// The first link has two holders here, so changing it in place would also change the other handle.
// The second handle gets its own link with code 20003 instead.
TEST_F(ResultTest, SetCauseOnSharedResultChangesOnlyThatHandle) {
    TResult first = ErrorWithCause(20003, 1);
    TResult second = first;
    second.SetCause(TResult(2));
    EXPECT_EQ(ChainCodes(first), (std::vector<int32_t>{20003, 1}));
    EXPECT_EQ(ChainCodes(second), (std::vector<int32_t>{20003, 2}));
    EXPECT_NE(first.FirstLink(), second.FirstLink());
    EXPECT_EQ(first.FirstLink()->refCount, 1);
}

// The argument is the very link about to be replaced, so it must survive the release of the old
// cause.
TEST_F(ResultTest, SetCauseWithItsOwnCauseKeepsTheChain) {
    TResult result = ErrorWithCause(19003, 2);
    result.SetCause(result.Cause());
    EXPECT_EQ(ChainCodes(result), (std::vector<int32_t>{19003, 2}));
    EXPECT_EQ(Links(), 2);
}

TEST_F(ResultTest, ReleaseStopsAtALinkStillHeld) {
    TResult cause = ErrorWithCause(20001, 115);
    {
        TResult outer(20025);
        outer.SetCause(cause);
        EXPECT_EQ(Links(), 3);
    }
    EXPECT_EQ(Links(), 2);
    EXPECT_EQ(ChainCodes(cause), (std::vector<int32_t>{20001, 115}));
    EXPECT_EQ(cause.FirstLink()->refCount, 1);
}

// The end of a chain is an empty handle, not a success link.
TEST_F(ResultTest, CauseGivesTheRestOfTheChain) {
    TResult result = ErrorWithCause(20006, 24);
    EXPECT_EQ(result.Cause().Code(), 24);
    EXPECT_EQ(result.Cause().Cause().FirstLink(), nullptr);
    EXPECT_EQ(TResult(5).Cause().FirstLink(), nullptr);
}

// errno is set right before each call because the checks in between may change it. Code 0 takes no
// cause, whatever errno holds, and ResultWithLastError adds kResultPlatformErrorBase to the errno
// value.
TEST_F(ResultTest, ErrnoAndLastErrorCauses) {
    errno = ENOENT;
    EXPECT_EQ(ChainCodes(ResultWithErrno(19001)), (std::vector<int32_t>{19001, ENOENT}));
    errno = EACCES;
    EXPECT_EQ(ChainCodes(ResultWithErrno(0)), (std::vector<int32_t>{0}));
    errno = EIO;
    EXPECT_EQ(ChainCodes(ResultWithLastError(20003)),
              (std::vector<int32_t>{20003, kResultPlatformErrorBase + EIO}));
}

TEST_F(ResultTest, LongChainReleasesWithoutRecursion) {
    TResult chain(0);
    for (int i = 1; i <= 1000000; ++i) {
        TResult next(i);
        next.SetCause(chain);
        chain = next;
    }
    EXPECT_EQ(Links(), 1000001);
    // Dropping the one outer reference frees 1000001 links in a row. A release that called itself
    // for each cause would need that many stack frames.
    chain = TResult();
    EXPECT_EQ(Links(), 0);
}

}  // namespace
