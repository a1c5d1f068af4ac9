/*
 * Wraps one shared SnapPhoto as a SnapContent, for SnapAPI::startSending, which takes it through
 * the base pointer.
 */
#pragma once
// The content that sends one photo.

#include "kits/SnapContent.h"
#include "kits/SnapPhoto.h"

#include <memory>

class SnapPhotoContent : public SnapContent {
public:
    explicit SnapPhotoContent(std::shared_ptr<SnapPhoto> snapPhoto);

    const std::shared_ptr<SnapPhoto>& snapPhoto() const { return m_snapPhoto; }

private:
    std::shared_ptr<SnapPhoto> m_snapPhoto;
};
