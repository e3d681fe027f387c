// The process-wide reader over the error and log text resource (PIECES/ERRMSG.TLV). The main
// window loads the resource at start; the error display and the event log read its records.
#pragma once

#include <memory>

#include "core/tlv_stream.h"

// Null while no resource is loaded.
extern std::unique_ptr<TLVStream> ResourceStream;
