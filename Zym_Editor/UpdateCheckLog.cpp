/*
 * Turns an update-check result into printable lines and sends them to standard output: the error's
 * text on failure, else four labelled lines built with description.
 */
#include "UpdateCheckLog.h"

#include "foundation/PrintableText.h"

#include <cstdio>
#include <string>

namespace {

// The values come from the network: only printable text reaches the terminal.
std::string line(const std::string& text)
{
    return printableLine(text) + '\n';
}

} // namespace

void logUpdateCheck(const AppUpdateCheckResult& result)
{
    // The lines are joined into one string first, so the single write below keeps them together.
    std::string text;
    if (!result.isSuccess()) {
        text = line(result.error()->localizedDescription());
    } else {
        text = line("Action  " + description(result.alertAction()))
            + line("Localization  " + description(result.localization()))
            + line("Model  " + description(result.model()))
            + line("Type  " + description(result.updateType()));
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
