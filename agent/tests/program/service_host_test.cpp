/*
 * Checks how service controls change the reported service state and the shared stop flag. A
 * reporter callback collects the status records while the tests call AgentServiceHandler or
 * AgentServiceMain directly. The service state and AgentContext are shared between tests, so a
 * test first sets or asserts what it depends on and removes its reporter at the end.
 */
#include "agent/program/service_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/program/agent_context.h"

namespace {

struct ControlRow {
    const char* name;
    uint32_t control;
    uint32_t stateBefore;
    uint32_t stateAfter;
    bool stops;
};

class ServiceHandler : public testing::TestWithParam<ControlRow> {
  protected:
    void SetUp() override {
        AgentContext().stop = false;
        SetServiceStatusReporter([this](const TServiceStatus& s) { reports.push_back(s); });
    }
    void TearDown() override {
        // The reporter captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        SetServiceStatusReporter(nullptr);
        AgentContext().stop = false;
    }
    std::vector<TServiceStatus> reports;
};

TEST_P(ServiceHandler, ChangesStateAndReports) {
    const ControlRow& row = GetParam();
    // Bring the record into the state before the control.
    AgentServiceHandler(row.stateBefore == kServicePaused ? kControlPause : kControlContinue);
    AgentContext().stop = false;
    // The preparing control reports too; clearing leaves only the record of the control under
    // test.
    reports.clear();
    AgentServiceHandler(row.control);
    ASSERT_EQ(reports.size(), 1u) << "every call reports";
    EXPECT_EQ(reports[0].currentState, row.stateAfter);
    EXPECT_EQ(reports[0].serviceType, 0x10u);
    EXPECT_EQ(reports[0].controlsAccepted, 1u);
    EXPECT_EQ(reports[0].checkPoint, 0u);
    EXPECT_EQ(reports[0].waitHint, 0u);
    EXPECT_EQ(AgentContext().stop.load(), row.stops);
}

// Interrogate is tried from both states to show that it reports without changing them. The names
// become test name suffixes, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Agent, ServiceHandler,
    testing::Values(
        ControlRow{"stop", kControlStop, kServiceRunning, kServiceStopPending, true},
        ControlRow{"shutdown", kControlShutdown, kServiceRunning, kServiceStopPending, true},
        ControlRow{"pause", kControlPause, kServiceRunning, kServicePaused, false},
        ControlRow{"continue", kControlContinue, kServicePaused, kServiceRunning, false},
        ControlRow{"interrogate_running", kControlInterrogate, kServiceRunning, kServiceRunning,
                   false},
        ControlRow{"interrogate_paused", kControlInterrogate, kServicePaused, kServicePaused,
                   false},
        ControlRow{"unknown", 200, kServiceRunning, kServiceRunning, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceMain, ReportsRunningThenStopped) {
    std::vector<uint32_t> states;
    SetServiceStatusReporter([&](const TServiceStatus& s) { states.push_back(s.currentState); });
    // No pinpad.ini beside the test: the run loop returns at once.
    ASSERT_EQ(AgentContext().comPort, 0);
    AgentServiceMain();
    SetServiceStatusReporter(nullptr);
    EXPECT_EQ(states, (std::vector<uint32_t>{kServiceRunning, kServiceStopped}));
    EXPECT_EQ(CurrentServiceStatus().currentState, kServiceStopped);
}

}  // namespace
