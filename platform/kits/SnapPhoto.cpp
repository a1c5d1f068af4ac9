/*
 * Stores the image as given; a null image is kept, not checked.
 */
#include "kits/SnapPhoto.h"

SnapPhoto::SnapPhoto(UIImagePtr image) : m_image(std::move(image)) {}
