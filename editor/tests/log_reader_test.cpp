// The viewer's widget-free parts besides the decoder: reading a log file within its limit and
// the resource it needs. The terminal reads are tested against the simulator with the viewer.
#include "editor/device/log_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/model/app_exception.h"
#include "editor/form/main_window_shell.h"
#include "editor/tests/support/file_fixture.h"

namespace {

class LogReaderTest : public TFileFixture {};

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EPlainException& error) {
        EXPECT_EQ(0, error.HelpContext());
        return error.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

TEST_F(LogReaderTest, ALogFileIsReadWholeUpToItsLimit) {
    const std::string exact = WriteFile("exact.D", TBytes(10, 'x'));
    EXPECT_EQ(std::vector<uint8_t>(10, 'x'), ReadLogFile(exact, 10));
    EXPECT_TRUE(ReadLogFile(WriteFile("empty.D", {}), 10).empty());
    const std::string large = WriteFile("large.D", TBytes(11, 'x'));
    EXPECT_EQ("Файл журнала больше 0 МиБ, он не открыт:\n" + large,
              MessageOf([&] { ReadLogFile(large, 10); }));
    // Only a regular file is read: a device that never ends, or a FIFO nothing writes to, is
    // refused at once.
    EXPECT_EQ("Ошибка чтения файла '/dev/zero': это не обычный файл",
              MessageOf([] { ReadLogFile("/dev/zero", size_t{1} << 20); }));
    const std::string fifo = tempDir + "/fifo.D";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ("Ошибка чтения файла '" + fifo + "': это не обычный файл",
              MessageOf([&] { ReadLogFile(fifo); }));
    const std::string missing = tempDir + "/missing.D";
    EXPECT_EQ("Ошибка чтения файла '" + missing + "': нет такого файла или папки",
              MessageOf([&] { ReadLogFile(missing); }));
    EXPECT_EQ("Ошибка чтения файла '" + tempDir + "': это папка, а не файл",
              MessageOf([&] { ReadLogFile(tempDir); }));
}

TEST_F(LogReaderTest, TheViewerNeedsTheLoadedResource) {
    form.ResourcePath = tempDir + "/PIECES/ERRMSG.TLV";
    form.FreeTLVResource();
    EXPECT_EQ("Не загружен файл ресурсов:\n" + form.ResourcePath,
              MessageOf([&] { RequireLogResource(form.ResourceBytes, form.ResourcePath); }));
}

}  // namespace
