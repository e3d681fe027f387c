#pragma once

#include <string>

// The directory that holds the agent's systemd unit: AGENT_UNIT_DIR when set, else
// /etc/systemd/system.
std::string AgentUnitDirectory();

// The unit that runs the executable at exePath as the service, without root, enabled for
// multi-user.target. Empty when the path cannot stand in a unit (a control character, a
// quote or a backslash).
std::string AgentUnitText(const std::string& exePath);

// /reg: writes (or rewrites) the unit and enables it; prints the outcome. Answers 0 or the
// error number.
int RegisterAgentService();
// /unreg: removes the unit and its enabling link without stopping the service; prints the
// outcome. Answers 0 or the error number.
int UnregisterAgentService();
