#pragma once

#include <string>

enum class TAgentCommand { Service, Register, Unregister, Run, Usage };

// The command a first argument names: none runs the service; otherwise one leading "-", "/"
// or "\" is dropped and the rest compared without regard to case.
TAgentCommand ParseAgentCommand(const char* argument);

// The usage text, naming the executable by exeName.
std::string AgentUsageText(const std::string& exeName);

// Carries out the command of the first argument (none for no argument).
void DispatchCommand(const char* argument);
