#pragma once
// The editor's exported constants: tool identifiers (tool i's bar button carries tag 2*i, its
// caption 2*i+1), slider types, the "slider not moved" value, the theme keys and the version.

#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"

#include <cstdint>
#include <string>

// Tool identifiers.
QP_EXPORT extern const int32_t TOOL_FILTER;      // 0
QP_EXPORT extern const int32_t TOOL_FRAME;       // 1
QP_EXPORT extern const int32_t TOOL_ROUND;       // 2
QP_EXPORT extern const int32_t TOOL_EXPOSURE;    // 3
QP_EXPORT extern const int32_t TOOL_CONTRAST;    // 4
QP_EXPORT extern const int32_t TOOL_VIGNETTE;    // 5
QP_EXPORT extern const int32_t TOOL_CROP;        // 6
QP_EXPORT extern const int32_t TOOL_CIRCLE;      // 7
QP_EXPORT extern const int32_t TOOL_ORIENTATION; // 8
QP_EXPORT extern const int32_t TOOL_SATURATION;  // 9
QP_EXPORT extern const int32_t TOOL_SHARPNESS;   // 10
QP_EXPORT extern const int32_t TOOL_WARMTH;      // 11
QP_EXPORT extern const int32_t TOOL_PIXELATE;    // 12
QP_EXPORT extern const int32_t TOOL_DRAW;        // 13
QP_EXPORT extern const int32_t TOOL_STICKER;     // 14
QP_EXPORT extern const int32_t TOOL_TEXT;        // 15
QP_EXPORT extern const int32_t TOOL_SDK;         // 16: no tool; only ever named in a list to hide

// Slider types.
QP_EXPORT extern const int32_t QP_SLIDER_ROUND_CORNER; // 0
QP_EXPORT extern const int32_t QP_SLIDER_EXPOSURE;     // 1
QP_EXPORT extern const int32_t QP_SLIDER_CONTRAST;     // 2
QP_EXPORT extern const int32_t QP_SLIDER_VIGNETTE;     // 3
QP_EXPORT extern const int32_t QP_SLIDER_SATURATION;   // 4
QP_EXPORT extern const int32_t QP_SLIDER_SHARPNESS;    // 5
QP_EXPORT extern const int32_t QP_SLIDER_WARMTH;       // 6
QP_EXPORT extern const int32_t QP_SLIDER_PIXELATE;     // 7

// A slider value equal to this (compared as a float) means the slider has not been moved.
QP_EXPORT extern const int32_t SLIDER_INITIAL_VALUE; // -1000

// Theme keys: the keys of a host's theme dictionary. Not read-only on purpose: the editor reads
// each global afresh every time it unpacks a theme.
QP_EXPORT extern std::string QP_BACKGROUND_COLOR;
QP_EXPORT extern std::string QP_HEADER_COLOR;
QP_EXPORT extern std::string QP_TEXT_COLOR;
QP_EXPORT extern std::string QP_ICON_FILTER;
QP_EXPORT extern std::string QP_ICON_FRAME;
QP_EXPORT extern std::string QP_ICON_ROUND;
QP_EXPORT extern std::string QP_ICON_EXPOSURE;
QP_EXPORT extern std::string QP_ICON_CONTRAST;
QP_EXPORT extern std::string QP_ICON_VIGNETTE;
QP_EXPORT extern std::string QP_ICON_CROP;
QP_EXPORT extern std::string QP_ICON_CIRCLE;
QP_EXPORT extern std::string QP_ICON_ORIENTATION;
QP_EXPORT extern std::string QP_ICON_SATURATION;
QP_EXPORT extern std::string QP_ICON_SHARPNESS;
QP_EXPORT extern std::string QP_ICON_WARMTH;
QP_EXPORT extern std::string QP_ICON_PIXELATE;
QP_EXPORT extern std::string QP_ICON_DRAW;
QP_EXPORT extern std::string QP_ICON_STICKER;
QP_EXPORT extern std::string QP_ICON_TEXT;
QP_EXPORT extern std::string QP_ICON_APPLY;
QP_EXPORT extern std::string QP_ICON_CANCEL;
QP_EXPORT extern std::string QP_ICON_ORIENTATION_LEFT; // "qp_orientation_left", without "icon_"
QP_EXPORT extern std::string QP_ICON_ORIENTATION_RIGHT;
QP_EXPORT extern std::string QP_ICON_ORIENTATION_HORIZONTAL;
QP_EXPORT extern std::string QP_ICON_ORIENTATION_VERTICAL;

// Version: 1.0, and the identification string the build generates (ends in a newline).
QP_EXPORT extern const double QPPhotoEditorSDKVersionNumber;
QP_EXPORT extern const unsigned char QPPhotoEditorSDKVersionString[];
