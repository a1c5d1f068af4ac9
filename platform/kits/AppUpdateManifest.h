#pragma once
// The release manifest that the update prompt fetches (see AppUpdatePrompt.h for its shape).

#include "kits/AppUpdateCheckResult.h"

#include <optional>
#include <string>

// The release the manifest describes, its fields checked; nullopt with `problem` set (a short
// text for the failure's message) when the body is not such a manifest.
std::optional<AppUpdateModel> parseAppUpdateManifest(const std::string& body, std::string& problem);
