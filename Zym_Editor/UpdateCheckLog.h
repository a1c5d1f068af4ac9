#pragma once
// The update check's completion, shared by the app delegate and the scene delegate.

#include "kits/AppUpdateCheckResult.h"

// Prints the result to standard output. A failure is one line, the error's text. A success is
// four lines, in this order:
//     Action  <alert action>
//     Localization  <localization>
//     Model  <model>
//     Type  <update type>
// with two spaces between the label and the value. Line breaks and tabs inside a text are printed
// as spaces, so the line count always holds, and every other control character (and every byte
// that is not UTF-8) as U+FFFD: what a server sends never steers the terminal. The whole result goes out in one write, so two checks
// that finish together never mix their lines.
void logUpdateCheck(const AppUpdateCheckResult& result);
