#pragma once
// The app's own folders, and the program's name that they are named after.

#include <string>
#include <vector>

enum NSSearchPathDirectory : unsigned long {
    NSDocumentDirectory = 9,
};

enum NSSearchPathDomainMask : unsigned long {
    NSUserDomainMask = 1,
};

// $HOME when it is an absolute path, else the account's home folder; empty when neither is known.
std::string NSHomeDirectory();
// The app's private temporary folder, ending in "/"; empty when none could be made (logged).
std::string NSTemporaryDirectory();
// The paths of the default file manager's URLsForDirectory; with `expandTilde` false a path
// inside the home folder starts with "~".
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
    NSSearchPathDomainMask domainMask, bool expandTilde);

// The name that the app's folders carry: the program file's name unless the program has set
// another. Set it once, first thing in main, before any folder is asked for; a later attempt to
// change it, or a name that cannot be a folder name, is refused with a log line.
std::string NSApplicationName();
bool NSSetApplicationName(const std::string& name);
