#pragma once
// The system log: standard error, one line per call, with a time stamp and the program name. The
// message is written as printableLine gives it (PrintableText.h): line breaks become spaces and
// control characters never reach the terminal.

#include <string>

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogString(const std::string& message);
