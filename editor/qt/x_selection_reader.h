// What another program offers on the X clipboard, read on a connection of the editor's own and
// all of it within one deadline. Qt's clipboard waits up to five seconds for each format an owner
// does not deliver, one after the other: an owner that lists many formats and answers none would
// hold the window for minutes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct TClipboardFormat {
    std::string name;  // as Qt's clipboard names it: "text/plain" for UTF8_STRING and STRING
    std::string data;  // text/plain in UTF-8
};

// The formats of the CLIPBOARD selection's owner that arrive before the deadline, in the owner's
// order, without those named in skip and without the ones that only make sense on the display
// (targets, timestamps, pixmaps, windows); nothing when no program owns the selection or the
// display cannot be reached. At most 64 formats and 64 MiB in all are kept: what lies beyond is
// left off, as what arrives late is.
std::vector<TClipboardFormat> ReadXClipboard(std::chrono::steady_clock::time_point deadline,
                                             const std::vector<std::string>& skip);
