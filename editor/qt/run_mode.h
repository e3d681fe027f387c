// How this run shows its messages: a batch run (a second argument) also writes every message to
// standard error, and one without a display shows no dialog at all, so a script never waits.
#pragma once

struct TRunMode {
    bool messagesToStandardError = false;
    bool noDialogs = false;
};

TRunMode& RunMode();
