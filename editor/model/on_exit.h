// Runs an action when a scope ends, however it ends.
#pragma once

// A failing clean-up never hides the error that ended the scope.
template <typename TAction>
struct TOnExit {
    TAction action;
    ~TOnExit() {
        try {
            action();
        } catch (...) {
        }
    }
};
template <typename TAction>
TOnExit(TAction) -> TOnExit<TAction>;
