/*
 * Defines the virtual destructor out of line, so derived contents are destroyed whole.
 */
#include "kits/SnapContent.h"

SnapContent::~SnapContent() = default;
