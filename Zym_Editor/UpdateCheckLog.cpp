#include "UpdateCheckLog.h"

#include <cstdio>
#include <string>

namespace {

std::string line(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text + '\n';
}

} // namespace

void logUpdateCheck(const AppUpdateCheckResult& result)
{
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
