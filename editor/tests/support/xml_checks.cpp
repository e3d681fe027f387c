/*
 * Runs xmllint and iconv as child tools and judges files by their exit status and output.
 */
#include "editor/tests/support/xml_checks.h"

#include "core/tests/support/external_tool.h"

std::string XmllintFilesProblems(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return "";
    }
    std::vector<std::string> args = {"xmllint", "--noout"};
    args.insert(args.end(), paths.begin(), paths.end());
    const coretest::ToolResult result = coretest::RunTool(args);
    // An empty result means well-formed, so a failing run that printed no error must still return
    // some text.
    if (result.status != 0 && result.err.empty()) {
        return "xmllint exit status " + std::to_string(result.status);
    }
    return result.err + result.out;
}

bool IsValidUtf8File(const std::string& path) {
    const coretest::ToolResult result =
        coretest::RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-8", path});
    return result.status == 0 && result.err.empty();
}
