#pragma once
// The error domain and codes of the media classes. Failures of an export carry one of these with
// a sentence that says what went wrong.

extern const char* const AVFoundationErrorDomain;

enum : long {
    // A failure with its reason in the description: unreadable or damaged source, a range
    // outside the media, an encoder missing, a write that failed.
    AVErrorUnknown = -11800,
    // Something is already at the output URL; an export never replaces a file.
    AVErrorFileAlreadyExists = -11823,
};
