// Arbitrary text as the app's property list: its scene manifest is read or refused with a reason.
#include "uikit/ApplicationPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto list = ApplicationPropertyList::parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz/Info.json");
    if (list) {
        for (const auto& configuration : list->configurationsForRole("UIWindowSceneSessionRoleApplication"))
            if (configuration.name.empty())
                std::abort(); // a configuration always has its name
    }
    return 0;
}
