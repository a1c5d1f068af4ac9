#pragma once
// The frame overlay as a filter: the frame picture stretched over the whole photo, lower-left
// corner on lower-left corner, each axis on its own; wherever the frame's sample is not fully
// transparent it is the output pixel as it is (no blending), elsewhere the photo shows. The
// kernel, written in the kernel language, is compiled on the first filter made and kept for the
// process. A filter lives for one render.

#include "coreimage/CIFilter.h"
#include "coreimage/CIImage.h"

#include <mutex>

class QPPhotoEditorFrameFilters : public CIFilter {
public:
    // The photo and the frame picture; both null on a new filter. Read and written atomically.
    CIImagePtr inputImage() const;
    void setInputImage(CIImagePtr image);
    CIImagePtr frameImage() const;
    void setFrameImage(CIImagePtr image);

    // The overlay over the photo's extent; null without both pictures, for a frame without
    // pixels, or when the kernel could not be compiled.
    CIImagePtr outputImage() const override;

protected:
    friend class CIFilter; // made with CIFilter::create<QPPhotoEditorFrameFilters>()
    QPPhotoEditorFrameFilters() = default;
    // Compiles the kernel when no filter has yet; a failed compile is tried again by the next.
    bool init() override;

private:
    mutable std::mutex m_mutex;
    CIImagePtr m_inputImage;
    CIImagePtr m_frameImage;
};
