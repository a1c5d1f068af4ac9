#pragma once
// The built-in filters, made by name (CIFilter::filterWithName). Internal to coreimage.

#include "coreimage/CIFilter.h"

#include <string>

class CIBuiltinFilters {
public:
    CIBuiltinFilters() = delete;
    // A new built-in filter of that name (keys not yet at their defaults), or null.
    static CIFilterPtr make(const std::string& name);
};

// The filters themselves, one per file.
CIFilterPtr CIMakeColorCubeFilter();
CIFilterPtr CIMakeColorControlsFilter();
CIFilterPtr CIMakeBoxBlurFilter();
CIFilterPtr CIMakeSharpenLuminanceFilter();
