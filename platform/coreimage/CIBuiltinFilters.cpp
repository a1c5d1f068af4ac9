/*
 * Maps a name to a new built-in filter by exact string match; any other name gives null.
 */
#include "coreimage/CIBuiltinFilters.h"

CIFilterPtr CIBuiltinFilters::make(const std::string& name)
{
    if (name == "CIColorCube")
        return CIMakeColorCubeFilter();
    if (name == "CIColorControls")
        return CIMakeColorControlsFilter();
    if (name == "CIBoxBlur")
        return CIMakeBoxBlurFilter();
    if (name == "CISharpenLuminance")
        return CIMakeSharpenLuminanceFilter();
    return nullptr;
}
