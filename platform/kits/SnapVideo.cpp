/*
 * Stores the URL as given; nothing is checked or read here.
 */
#include "kits/SnapVideo.h"

SnapVideo::SnapVideo(NSURLPtr videoUrl) : m_videoUrl(std::move(videoUrl)) {}
