/*
 * Defines the error domain name that the media classes attach to their errors.
 */
#include "avfoundation/AVError.h"

const char* const AVFoundationErrorDomain = "AVFoundationErrorDomain";
