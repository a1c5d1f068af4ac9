/*
 * Defines the editor's shared numeric ids, string keys and version values. Tool ids run densely
 * from 0 to 16, and slider ids from 0 to 7 in an order of their own, with a sentinel for slider
 * values. QPPhotoEditorHdOperation picks a renderer by comparing a tool id with these values one
 * after another, so renumbering either run changes which renderer a tool reaches.
 */
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"

#include "QPPhotoEditorSDKVersion.h"

// The tool ids must stay distinct: applyHdOperationOnImage tests them in sequence and takes the
// first match, so a duplicate would make the later tool unreachable there.
const int32_t TOOL_FILTER = 0;
const int32_t TOOL_FRAME = 1;
const int32_t TOOL_ROUND = 2;
const int32_t TOOL_EXPOSURE = 3;
const int32_t TOOL_CONTRAST = 4;
const int32_t TOOL_VIGNETTE = 5;
const int32_t TOOL_CROP = 6;
const int32_t TOOL_CIRCLE = 7;
const int32_t TOOL_ORIENTATION = 8;
const int32_t TOOL_SATURATION = 9;
const int32_t TOOL_SHARPNESS = 10;
const int32_t TOOL_WARMTH = 11;
const int32_t TOOL_PIXELATE = 12;
const int32_t TOOL_DRAW = 13;
const int32_t TOOL_STICKER = 14;
const int32_t TOOL_TEXT = 15;
const int32_t TOOL_SDK = 16;

// Slider ids do not follow tool ids: TOOL_EXPOSURE is 3 but QP_SLIDER_EXPOSURE is 1, and tools
// such as crop, circle, orientation, draw, sticker and text have no slider id at all.
const int32_t QP_SLIDER_ROUND_CORNER = 0;
const int32_t QP_SLIDER_EXPOSURE = 1;
const int32_t QP_SLIDER_CONTRAST = 2;
const int32_t QP_SLIDER_VIGNETTE = 3;
const int32_t QP_SLIDER_SATURATION = 4;
const int32_t QP_SLIDER_SHARPNESS = 5;
const int32_t QP_SLIDER_WARMTH = 6;
const int32_t QP_SLIDER_PIXELATE = 7;

// Lies far below both id ranges above, so it cannot be taken for a tool or slider id.
const int32_t SLIDER_INITIAL_VALUE = -1000;

// Apart from QP_ICON_ORIENTATION_LEFT, each value is its identifier in lower case.
std::string QP_BACKGROUND_COLOR = "qp_background_color";
std::string QP_HEADER_COLOR = "qp_header_color";
std::string QP_TEXT_COLOR = "qp_text_color";
std::string QP_ICON_FILTER = "qp_icon_filter";
std::string QP_ICON_FRAME = "qp_icon_frame";
std::string QP_ICON_ROUND = "qp_icon_round";
std::string QP_ICON_EXPOSURE = "qp_icon_exposure";
std::string QP_ICON_CONTRAST = "qp_icon_contrast";
std::string QP_ICON_VIGNETTE = "qp_icon_vignette";
std::string QP_ICON_CROP = "qp_icon_crop";
std::string QP_ICON_CIRCLE = "qp_icon_circle";
std::string QP_ICON_ORIENTATION = "qp_icon_orientation";
std::string QP_ICON_SATURATION = "qp_icon_saturation";
std::string QP_ICON_SHARPNESS = "qp_icon_sharpness";
std::string QP_ICON_WARMTH = "qp_icon_warmth";
std::string QP_ICON_PIXELATE = "qp_icon_pixelate";
std::string QP_ICON_DRAW = "qp_icon_draw";
std::string QP_ICON_STICKER = "qp_icon_sticker";
std::string QP_ICON_TEXT = "qp_icon_text";
std::string QP_ICON_APPLY = "qp_icon_apply";
std::string QP_ICON_CANCEL = "qp_icon_cancel";
// The one key without "icon_": the value is part of the published interface, so it stays.
std::string QP_ICON_ORIENTATION_LEFT = "qp_orientation_left";
std::string QP_ICON_ORIENTATION_RIGHT = "qp_icon_orientation_right";
std::string QP_ICON_ORIENTATION_HORIZONTAL = "qp_icon_orientation_horizontal";
std::string QP_ICON_ORIENTATION_VERTICAL = "qp_icon_orientation_vertical";

// The string comes from the QP_SDK_VERSION_STRING macro of QPPhotoEditorSDKVersion.h, and its
// length is set by that literal.
const double QPPhotoEditorSDKVersionNumber = 1.0;
const unsigned char QPPhotoEditorSDKVersionString[] = QP_SDK_VERSION_STRING;
