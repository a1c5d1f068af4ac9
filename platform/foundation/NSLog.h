#pragma once
// The system log: standard error, one line per call, with a time stamp and the program name.

#include <string>

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogString(const std::string& message);
