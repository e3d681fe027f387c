#pragma once

#include <cstdint>
#include <string>

// Text that opens a record of this type; empty for unknown types.
const char* LogTypeText(int32_t type);

// Whether a record of this type shows its bytes as a hex dump (else raw).
bool LogTypeIsHexDump(int32_t type);

// Lines of 16 bytes: hex fields, "|", the printable column; continuation lines
// start with 15 blanks and the marker so the fields stand under each other.
std::string HexDump(char marker, const uint8_t* data, uint32_t length);

// A whole record: "DD.MM hh:mm:ss " head, the type's text, the bytes, "\r\n".
// date is year*10000+month*100+day, time hour*10000+minute*100+second.
std::string FormatLogRecord(uint32_t date, uint32_t time, int32_t type, const uint8_t* data,
                            uint32_t length);
