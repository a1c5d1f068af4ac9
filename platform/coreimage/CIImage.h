#pragma once
// An image recipe: an immutable description of how to compute pixels, shared freely. Nothing is
// computed until a CIContext renders it. Coordinates: y up, origin at the lower left, in pixels.

#include "coregraphics/CGGeometry.h"
#include "coregraphics/CGImage.h"

#include <memory>

class UIImage;
using UIImagePtr = std::shared_ptr<UIImage>;
class CIRecipeNode;
class CIImage;
using CIImagePtr = std::shared_ptr<const CIImage>;

class CIImage {
public:
    // The picture's stored bitmap as it is, extent (0, 0, pixel width, pixel height). Scale and
    // orientation flag are not applied: callers hand in upright pictures. Null for a null picture
    // or one without a bitmap. The view toolkit adds it (uikit/CIImage+UIKitAdditions.cpp), as
    // on the platform, so Core Image needs nothing from above it.
    static CIImagePtr initWithImage(const UIImagePtr& image);
    // The bitmap as it is, extent (0, 0, width, height). Null for a null bitmap.
    static CIImagePtr initWithCGImage(const CGImageRef& image);
    // For the platform's filters and kernels: an image of a recipe node. Null for a null node.
    static CIImagePtr imageWithRecipe(std::shared_ptr<const CIRecipeNode> recipe);

    // Where the picture has pixels; CGRectInfinite for a recipe without bounds.
    CGRect extent() const;
    const std::shared_ptr<const CIRecipeNode>& recipe() const { return m_recipe; }

    explicit CIImage(std::shared_ptr<const CIRecipeNode> recipe) : m_recipe(std::move(recipe)) {}

private:
    std::shared_ptr<const CIRecipeNode> m_recipe;
};
