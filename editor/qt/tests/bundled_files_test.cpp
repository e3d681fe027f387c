// The bundled parameter files that the README names open in the editor as the sample set, each
// in its own format; the UTF-8 sources the build makes them from are named only in their own
// folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core/memory_stream.h"
#include "editor/qt/tests/support/qt_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr char kBuiltApp[] = "build/default/editor/";

std::string Readme() {
    std::ifstream file(PROJECT_SOURCE_DIR "/README.md", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Every file name ending in .tlv or .xml that the README writes.
std::set<std::string> NamedParameterFiles(const std::string& readme) {
    static const std::regex name(R"([A-Za-z0-9_./*-]+\.(tlv|xml)\b)");
    std::set<std::string> names;
    for (std::sregex_iterator it(readme.begin(), readme.end(), name), end; it != end; ++it) {
        names.insert(it->str());
    }
    return names;
}

std::vector<uint8_t> OpenedSet(TWindowFixture& f, const std::string& path) {
    f.Form().OpenDocumentFile(path, TMergeMode::Replace);
    MemoryStream stream;
    f.Form().SaveDocumentStream(stream, TSelection::Document);
    return stream.Bytes();
}

TEST(BundledFiles, EveryParameterFileTheReadmeNamesOpensAsTheSample) {
    const std::set<std::string> named = NamedParameterFiles(Readme());
    const fs::path app = BuiltAppDirectory();
    std::set<std::string> opened;
    TWindowFixture f;
    f.Start();
    const std::vector<uint8_t> sample = OpenedSet(f, (app / "sample.tlv").string());
    ASSERT_FALSE(sample.empty());
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        if (name.rfind("samples/", 0) == 0) {
            // A source of the build, not a file to open.
            EXPECT_EQ(0u, name.rfind("samples/build-sources/", 0));
            continue;
        }
        // A file of the application directory, by its name alone or under the build's.
        std::string inApp = name;
        if (inApp.rfind(kBuiltApp, 0) == 0) {
            inApp.erase(0, std::string(kBuiltApp).size());
        }
        const fs::path file = app / inApp;
        if (inApp.find_first_of("/*") != std::string::npos || !fs::is_regular_file(file)) {
            continue;  // a.tlv of the examples, wizard/*.tlv
        }
        f.ui = TScriptedUi();
        EXPECT_EQ(sample, OpenedSet(f, file.string()));
        EXPECT_TRUE(f.ui.Calls().empty()) << f.ui.Calls().front().text;
        opened.insert(inApp);
    }
    EXPECT_EQ((std::set<std::string>{"sample.tlv", "sample.xml"}), opened);

    // The window over sample.xml, its Cyrillic texts readable.
    f.Form().OpenDocumentFile((app / "sample.xml").string(), TMergeMode::Replace);
    f.window->UpdateActions();
    f.window->vstTagTree->expandAll();
    f.window->resize(1000, 700);
    QTest::qWait(20);
    const QString screenshots = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(f.window->grab().save(screenshots + "/bundled_sample_xml.png"));
}

}  // namespace
