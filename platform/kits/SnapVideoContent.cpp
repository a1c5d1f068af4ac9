/*
 * Stores the shared video as given; a null one is kept, not checked.
 */
#include "kits/SnapVideoContent.h"

SnapVideoContent::SnapVideoContent(std::shared_ptr<SnapVideo> snapVideo) : m_snapVideo(std::move(snapVideo)) {}
