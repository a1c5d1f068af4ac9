// Arbitrary text as a storyboard: read, its initial scene compiled and its views built with the
// platform's own classes. Any crash, sanitizer report or runaway allocation is a bug.
#include "foundation/NSBundle.h"
#include "uikit/StoryboardLoader.h"
#include "uikit/UIView.h"
#include "uikit/UIViewController.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
NSBundlePtr gBundle;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Images a storyboard names are looked up in an empty folder: none is found.
    char folder[] = "/tmp/fuzz-storyboard-XXXXXX";
    if (mkdtemp(folder))
        gBundle = NSBundle::bundleWithPath(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto loader = StoryboardLoader::loadText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.storyboard.json",
                                             "Fuzz", gBundle);
    if (!loader || !loader->initialIdentifier())
        return 0;
    if (auto controller = loader->instantiate(*loader->initialIdentifier()))
        controller->view();
    return 0;
}
