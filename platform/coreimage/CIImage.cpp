/*
 * Wraps recipe nodes in shared images, giving null for a null node; the extent is the node's own.
 */
#include "coreimage/CIImage.h"

#include "coreimage/CIBitmapNode.h"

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
