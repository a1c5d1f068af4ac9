#pragma once
// The frame tool's renders: one of the 19 frames of the resource bundle laid over a picture
// ("qp_frame_landscape_<n>" for a picture wider than tall, "qp_frame_<n>" otherwise), and the
// buttons of the frame bar ("qp_frame_icon_<n>"). One render context serves every frame render.
// Class operations only; main thread.

#include "coreimage/CIContext.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <memory>

class UIButton;

class QPPhotoEditorFrameUtils {
public:
    QPPhotoEditorFrameUtils() = delete;

    // The render context of every frame render (the platform's default options); made on first
    // use and kept for the process.
    static CIContextPtr getContext();
    // A custom button showing the frame's icon (none when the bundle lacks it). The icon size
    // does not change the button: the caller sets its frame.
    static std::shared_ptr<UIButton> createFrameButtoWithFrameId(int32_t frameId, int32_t iconSize);
    // `inputImage` with frame `frameId` over it: a new picture of the input's pixel size at scale
    // 1, orientation up. A frame picture larger than the picture in either direction is first
    // redrawn to the picture's size; a smaller one is stretched by the kernel. Without the frame
    // picture (an id outside 1 to 19, a bundle without it) the input comes back unchanged; without
    // an input, or when nothing can be rendered, null.
    static UIImagePtr outputImageWithFrameId(int32_t frameId, const UIImagePtr& inputImage);
};
