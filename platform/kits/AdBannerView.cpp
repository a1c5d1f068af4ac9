#include "kits/AdBannerView.h"

// Defined here so that the class's type information lives in one place, the kits library.
AdBannerView::~AdBannerView() = default;
