/*
 * Keeps one process-wide pointer to the user-interface services, which is neither owned nor
 * deleted here, and wraps the input box so that a cancel gives back the default text.
 */
#include "editor/model/ui_services.h"

#include <stdexcept>

namespace {
IUiServices* installedServices = nullptr;
}

void SetUiServices(IUiServices* services) {
    installedServices = services;
}

IUiServices& UiServices() {
    if (installedServices == nullptr) {
        throw std::logic_error("no user-interface services installed");
    }
    return *installedServices;
}

std::string InputBox(IUiServices& ui, const std::string& caption, const std::string& prompt,
                     const std::string& defaultText) {
    std::string text = defaultText;
    if (!ui.InputQuery(caption, prompt, text)) {
        return defaultText;
    }
    return text;
}
