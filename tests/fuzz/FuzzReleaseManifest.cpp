// Arbitrary bytes as the release manifest a server sends: parsed, or refused with a reason; what
// is parsed is printed as the update check prints it, and that line is one line of printable text.
#include "foundation/PrintableText.h"
#include "kits/AppUpdateManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string problem;
    auto model = parseAppUpdateManifest(std::string(reinterpret_cast<const char*>(data), size), problem);
    const std::string line = printableLine(model ? description(*model) : problem);
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7F)
            std::abort();
    return 0;
}
