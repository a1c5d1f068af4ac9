/*
 * Reads argv left to right and stops at the first argument that decides the outcome. --help or -h
 * and --version print to out and return 0. An unknown argument, or a value option without its
 * value, writes one line to err and returns 2. --screen is applied here through
 * UIScreen::setMainScreenSize, while --photo-library is only checked for a non-empty value; if
 * every argument passes, nothing is returned.
 */
#include "ProgramOptions.h"

#include "uikit/UIScreen.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kProgram = "Zym-Editor";

constexpr const char* kUsage = R"(Usage: Zym-Editor [options]

Picks a photo or a video from the photo library, edits the photo, cuts one chosen minute out of a
long video and hands the result on.

Options:
  --screen WxH@S          the phone screen's size in points and its scale (default 390x844@3)
  --photo-library FOLDER  the folder the picker shows (default: your pictures folder, else the
                          demo library)
  --help                  show this help and exit
  --version               show the version and exit

Environment:
  ZYM_SCREEN=WxH@S             the screen's size, as --screen
  ZYM_PHOTO_LIBRARY=FOLDER     the picker's folder, as --photo-library
  ZYM_MAX_IMAGE_PIXELS=N       the largest image decoded, in pixels (default 100000000)
  ZYM_SHARE_COMMAND="PROGRAM ARGUMENTS..."
                               run for each file handed on, with the file's path added last
                               (split at spaces; no quoting, no shell)
  XDG_DATA_HOME                the app's data; handed-on files go to $XDG_DATA_HOME/Zym-Editor/Outbox
  SDL_VIDEODRIVER=NAME         the display driver, by name (without it: X11 or Wayland, as
                               DISPLAY or WAYLAND_DISPLAY names)
)";

// The options that take a value, written "--name value" or "--name=value".
constexpr const char* kValueOptions[] = {"--screen", "--photo-library"};

// The message has the form "Zym-Editor: unknown option --x (see Zym-Editor --help)". The return
// value 2 is the exit status, so callers can return it directly.
int usageError(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "%s: %s (see %s --help)\n", kProgram, message.c_str(), kProgram);
    return 2;
}

} // namespace

std::optional<int> ProgramOptions::handle(int argc, char* argv[], std::FILE* out, std::FILE* err)
{
    // A null argv or a null entry ends the scan early, as if the arguments stopped there.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (arg == "--version") {
            std::fprintf(out, "%s %s\n", kProgram, ZYM_APP_VERSION);
            return 0;
        }
        const char* option = nullptr;
        std::optional<std::string> value;
        for (const char* name : kValueOptions) {
            const size_t length = std::strlen(name);
            if (arg == name) {
                option = name;
                // The value is taken from the next argument and i skips it, so "--screen
                // 390x844@3" is not read as two arguments; a trailing "--screen" has no value.
                if (i + 1 < argc && argv[i + 1])
                    value = argv[++i];
            } else if (arg.compare(0, length + 1, std::string(name) + "=") == 0) {
                option = name;
                value = arg.substr(length + 1);
            }
        }
        if (!option)
            return usageError(err, (arg.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + arg);
        if (!value || value->empty())
            return usageError(err, std::string(option) + " needs a value");
        if (std::strcmp(option, "--screen") == 0 && !UIScreen::setMainScreenSize(*value))
            return usageError(err, "--screen " + *value + " is not a usable size (write it as 390x844@3)");
    }
    return std::nullopt;
}
