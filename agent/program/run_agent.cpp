#include "agent/program/run_agent.h"

#include <memory>

#include "agent/network/serial_network.h"
#include "agent/network/serial_network_interface.h"
#include "agent/platform/keyboard.h"
#include "agent/platform/posix_device_layer.h"
#include "agent/platform/system.h"
#include "agent/program/agent_context.h"

void InstallSerialNetworkDevice() {
    SetSerialNetworkInterfaceMaker(
        [](uint16_t comPort) -> IDevice* { return new TSerialNetworkInterface(comPort); });
}

void RunAgent(TAgentContext& context, bool console) {
    RunAgent(context, console, GetSystem(), [] { return IsAgentEnabled(); });
}

void RunAgent(TAgentContext& context, bool console, ISystem& system,
              const std::function<bool()>& isEnabled) {
    if (context.comPort == 0) {
        return;
    }
    IDeviceLayer& layer = *system.DeviceLayer();
    auto* serial =
        GetDeviceAs<TSerialNetworkInterface>(layer, kDeviceSerialNetwork, context.comPort);
    auto* network = GetDeviceAs<INetworkInterface>(layer, kDeviceEthernet, 0);
    if (serial == nullptr || network == nullptr) {
        return;
    }
    const auto keyPressed = [&] {
        if (!console) {
            return false;
        }
        auto* keyboard = GetDeviceAs<IKeyboard>(layer, kDeviceKeyboard, 0);
        return keyboard != nullptr && keyboard->GetKey() != 0;
    };
    for (;;) {
        const bool works = isEnabled() && serial->OpenNoWait().Code() == 0;
        if (works) {
            network->Open();
            std::unique_ptr<ITimer> timer(system.NewTimer(kAgentCheckIntervalMs));
            for (;;) {
                if (TSerialNetwork* serialNetwork = serial->Network()) {
                    serialNetwork->PumpSerialNetwork();
                    // An unplugged adapter or a hang-up ends the period; the port is opened
                    // afresh after the pause, as when it could not be opened at all.
                    if (serialNetwork->PortFailed()) {
                        break;
                    }
                }
                system.Sleep(kAgentPumpIntervalMs);
                if (timer->Expired()) {
                    if (!isEnabled()) {
                        break;
                    }
                    timer->Restart(kAgentCheckIntervalMs);
                }
                if (context.stop) {
                    break;
                }
                if (keyPressed()) {
                    context.stop = true;
                    break;
                }
            }
            timer.reset();
            if (TSerialNetwork* serialNetwork = serial->Network()) {
                if (!serialNetwork->PortFailed()) {
                    serialNetwork->CloseAllTunnels();
                }
            }
            network->Close();
            serial->Close();
        }
        system.Sleep(kAgentCheckIntervalMs);
        if (context.stop) {
            return;
        }
        if (keyPressed()) {
            context.stop = true;
            return;
        }
    }
}
