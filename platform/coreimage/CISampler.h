#pragma once
// A sampler: how a general kernel reads an image. Linear interpolation between pixel centres;
// transparent outside the image's extent; sampler space is the image's own working space.

#include "coreimage/CIImage.h"

#include <memory>

class CISampler;
using CISamplerPtr = std::shared_ptr<const CISampler>;

class CISampler {
public:
    // Null for a null image.
    static CISamplerPtr samplerWithImage(const CIImagePtr& image);

    const CIImagePtr& image() const { return m_image; }

    explicit CISampler(CIImagePtr image) : m_image(std::move(image)) {}

private:
    CIImagePtr m_image;
};
