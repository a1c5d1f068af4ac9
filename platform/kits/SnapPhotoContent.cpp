/*
 * Stores the shared photo as given; a null one is kept, not checked.
 */
#include "kits/SnapPhotoContent.h"

SnapPhotoContent::SnapPhotoContent(std::shared_ptr<SnapPhoto> snapPhoto) : m_snapPhoto(std::move(snapPhoto)) {}
