#include "agent/program/agent_context.h"

#include "agent/platform/settings_file.h"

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

uint16_t ReadComPort() {
    return static_cast<uint16_t>(TSettingsFile(kPinpadSettingsFile).ReadInteger(kComPortKey) &
                                 0xFFFF);
}

bool IsAgentEnabled() {
    return TSettingsFile(kAgentSettingsFile).ReadInteger(kEnabledKey) != 0;
}
