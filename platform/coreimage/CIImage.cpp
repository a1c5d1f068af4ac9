#include "coreimage/CIImage.h"

#include "coreimage/CIBitmapNode.h"
// Only the header's inline accessors are used, so coreimage does not link against uikit (which
// sits above it).
#include "uikit/UIImage.h"

CIImagePtr CIImage::initWithImage(const UIImagePtr& image)
{
    if (!image)
        return nullptr;
    return initWithCGImage(image->CGImage());
}

CIImagePtr CIImage::initWithCGImage(const CGImageRef& image)
{
    return imageWithRecipe(CIBitmapNode::create(image));
}

CIImagePtr CIImage::imageWithRecipe(std::shared_ptr<const CIRecipeNode> recipe)
{
    if (!recipe)
        return nullptr;
    return std::make_shared<const CIImage>(std::move(recipe));
}

CGRect CIImage::extent() const { return m_recipe->extent(); }
