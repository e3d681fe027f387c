#include "agent/program/agent_context.h"

#include <set>
#include <utility>

#include "agent/platform/settings_file.h"
#include "agent/platform/system.h"

namespace {

std::function<void(const std::string&)>& CutNotice() {
    static std::function<void(const std::string&)> notice;
    return notice;
}

// Says once per file that only its first part was read.
void NoteIfCut(const TSettingsFile& file) {
    if (!file.Cut() || !CutNotice()) {
        return;
    }
    static std::set<std::string> said;
    if (said.insert(file.FileName()).second) {
        CutNotice()(file.FileName());
    }
}

}  // namespace

TAgentContext& AgentContext() {
    // A function-local static is initialised once, also when both threads race for it.
    static TAgentContext* context = [] {
        auto* created = new TAgentContext();
        created->stop = false;
        created->comPort = 0;
        created->comPort = ReadComPort();
        return created;
    }();
    return *context;
}

void SetSettingsCutNotice(std::function<void(const std::string&)> notice) {
    CutNotice() = std::move(notice);
}

uint16_t ReadComPort() {
    const TSettingsFile file(kPinpadSettingsFile);
    NoteIfCut(file);
    return static_cast<uint16_t>(file.ReadInteger(kComPortKey) & 0xFFFF);
}

bool IsAgentEnabled() {
    // Only the work thread asks (the console's main thread before its run starts).
    static int32_t lastEnabled = 0;
    return IsAgentEnabled(*GetSystem().FileSystem(), lastEnabled);
}

bool IsAgentEnabled(IFileSystem& fileSystem, int32_t& lastEnabled) {
    const TSettingsFile file(kAgentSettingsFile, fileSystem);
    NoteIfCut(file);
    // A file that is there but cannot be read now (out of descriptors, no permission, an I/O
    // error) says nothing new: the working period must not end for it.
    if (file.State() != TSettingsFile::TState::kUnreadable) {
        lastEnabled = file.ReadInteger(kEnabledKey);
    }
    return lastEnabled != 0;
}
