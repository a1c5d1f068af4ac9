#pragma once
// Marks the library's public symbols; everything else in it is hidden.

#define QP_EXPORT __attribute__((visibility("default")))
