/*
 * Makes shared samplers of images, giving null for a null image.
 */
#include "coreimage/CISampler.h"

CISamplerPtr CISampler::samplerWithImage(const CIImagePtr& image)
{
    if (!image)
        return nullptr;
    return std::make_shared<const CISampler>(image);
}
