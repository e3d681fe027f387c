/*
 * Checks how keys reach the agent, first with a scripted source and then through a real
 * pseudo-terminal. In the terminal tests the master end plays the person typing and the slave end
 * is the console the keyboard reads. They verify that the keyboard switches off echo and line
 * buffering while it exists, restores them afterwards, and gives 0 when there is no key or no
 * usable terminal.
 */
#include "agent/platform/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "agent/platform/posix_keyboard.h"

namespace {

class ScriptedKeyboard : public TKeyboard {
  public:
    TResult Open() override { return TResult::Success(); }
    void Close() override {}
    uint8_t console = 0;

  protected:
    // The value is returned again on every call until the test changes it, unlike a pushed key,
    // which is used up.
    uint8_t ReadKey() override { return console; }
};

TEST(KeyboardTest, PushedKeyComesOnceBeforeTheConsole) {
    ScriptedKeyboard keyboard;
    keyboard.PushKey(65);
    EXPECT_EQ(keyboard.GetKey(), 65);
    EXPECT_EQ(keyboard.GetKey(), 0);
    keyboard.console = 'x';
    keyboard.PushKey(66);
    EXPECT_EQ(keyboard.GetKey(), 66);
    EXPECT_EQ(keyboard.GetKey(), 'x');
    keyboard.PushKey(67);
    // Clearing drops the pushed 67 but leaves the console's key, which the next call returns.
    keyboard.ClearKey();
    EXPECT_EQ(keyboard.GetKey(), 'x');
}

class PtyKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        // A test that closes the master itself sets it to -1, so that it is not closed a second
        // time here.
        if (master >= 0) {
            close(master);
        }
        close(slave);
    }
    tcflag_t LocalFlags() const {
        termios mode{};
        tcgetattr(slave, &mode);
        return mode.c_lflag;
    }
    // Polls for a key for at most five seconds: a loaded machine may be slow to pass it on.
    uint8_t WaitForKey(TPosixKeyboard& keyboard) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const uint8_t key = keyboard.GetKey()) {
                return key;
            }
            usleep(1000);
        }
        return 0;
    }

    int master = -1;
    int slave = -1;
};

TEST_F(PtyKeyboardTest, KeyArrivesWithoutEchoAndTheModeIsRestored) {
    ASSERT_TRUE(LocalFlags() & ECHO);
    {
        // Construction alone changes the mode, without a call to Open, and the end of this scope
        // restores it.
        TPosixKeyboard keyboard(slave);
        EXPECT_EQ(LocalFlags() & (ECHO | ICANON), 0u);
        // With ISIG kept, Ctrl-C still raises a signal and does not arrive as a key.
        EXPECT_TRUE(LocalFlags() & ISIG);
        EXPECT_EQ(keyboard.GetKey(), 0);
        ASSERT_EQ(write(master, "q", 1), 1);
        EXPECT_EQ(WaitForKey(keyboard), 'q');  // no line end needed
        EXPECT_EQ(keyboard.GetKey(), 0);
        // Echoed input would become readable on the master. A result of 0 means that 50 ms passed
        // without any.
        pollfd echo{master, POLLIN, 0};
        EXPECT_EQ(poll(&echo, 1, 50), 0) << "the key was echoed";
    }
    EXPECT_TRUE(LocalFlags() & ECHO);
    EXPECT_TRUE(LocalFlags() & ICANON);
}

TEST_F(PtyKeyboardTest, HungUpTerminalGivesNoKey) {
    TPosixKeyboard keyboard(slave);
    close(master);
    master = -1;
    EXPECT_EQ(keyboard.GetKey(), 0);
    EXPECT_EQ(keyboard.GetKey(), 0);
}

// A job in the background of its console (as after "agent /run &") leaves the console's mode
// alone: changing it would have the shell stop the job.
TEST_F(PtyKeyboardTest, BackgroundJobLeavesTheConsoleModeAlone) {
    // A process needs to be no group leader to start a session, which a forked child satisfies.
    // The test process keeps its own console.
    const pid_t session = fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
        // The pseudo-terminal becomes this session's console, with this process in the foreground.
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
            _exit(10);
        }
        const pid_t job = fork();
        if (job == 0) {
            // The job gets its own process group while its parent's group stays in the foreground,
            // which makes the job a background one.
            setpgid(0, 0);
            // Ignored, a refused mode change would go through and show as a changed mode.
            signal(SIGTTOU, SIG_IGN);
            TPosixKeyboard keyboard(slave);
            termios mode{};
            tcgetattr(slave, &mode);
            // Results travel as exit codes, since a failed check in a child would not reach the
            // test process: 0 is success, 10 a failed setup, 11 a changed mode or an unexpected
            // key, 12 a job that did not exit normally. _exit skips the exit handlers inherited
            // from the test program.
            _exit((mode.c_lflag & ECHO) && (mode.c_lflag & ICANON) && keyboard.GetKey() == 0 ? 0
                                                                                             : 11);
        }
        int status = 0;
        waitpid(job, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(session, &status, 0), session);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PosixKeyboardTest, InputThatIsNoTerminalGivesNoKey) {
    const int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    {
        TPosixKeyboard keyboard(devNull);
        EXPECT_TRUE(keyboard.Open().Ok());
        EXPECT_EQ(keyboard.GetKey(), 0);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // A byte is waiting in the pipe, so the 0 below comes from the input not being a terminal and
    // not from a lack of data.
    ASSERT_EQ(write(pipeEnds[1], "k", 1), 1);
    {
        TPosixKeyboard keyboard(pipeEnds[0]);
        EXPECT_EQ(keyboard.GetKey(), 0);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(devNull);
}

}  // namespace
