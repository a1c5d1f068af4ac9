/*
 * Implements the frame filter. A kernel-language program is compiled into one kernel shared by the
 * whole process and guarded by its own mutex. Each filter keeps its photo and frame images behind
 * a second, per-filter mutex. init must run first, through CIFilter::create, to compile the
 * kernel. outputImage then reads both images and the kernel and applies the kernel over the
 * photo's extent, passing the photo-to-frame size ratios that map each output pixel into the
 * frame.
 */
#include "QPPhotoEditorFrameFilters.h"

#include "coreimage/CIKernel.h"
#include "coreimage/CISampler.h"

namespace {

// For each output pixel: the same relative place in the frame picture; the frame's colour there
// unless it is fully transparent, else the photo's own pixel.
const char* const kFrameKernelSource = R"(
kernel vec4 frameKernel(sampler image, sampler frameImage, float widthRatio, float heightRatio)
{
    vec2 p = destCoord();
    vec2 q = vec2(p.x / widthRatio, p.y / heightRatio);
    vec4 f = sample(frameImage, samplerTransform(frameImage, q));
    if (f.a != 0.0)
        return f;
    return sample(image, samplerCoord(image));
}
)";

// Guards only the shared kernel; each filter's images have that filter's own m_mutex.
std::mutex g_kernelMutex;
CIKernelPtr g_frameKernel; // compiled once, kept for the process

// Returns a copy taken under the lock, which stays null until some init has compiled the kernel.
CIKernelPtr frameKernel()
{
    std::lock_guard lock(g_kernelMutex);
    return g_frameKernel;
}

} // namespace

bool QPPhotoEditorFrameFilters::init()
{
    // When the base init fails, it returns before any compile is attempted.
    if (!CIFilter::init())
        return false;
    std::lock_guard lock(g_kernelMutex);
    // The test and the assignment happen under one lock, so concurrent inits cannot both compile.
    // An empty result leaves the kernel null.
    if (!g_frameKernel) {
        const std::vector<CIKernelPtr> kernels = CIKernel::kernelsWithString(kFrameKernelSource);
        if (!kernels.empty())
            g_frameKernel = kernels.front();
    }
    return true;
}

CIImagePtr QPPhotoEditorFrameFilters::inputImage() const
{
    std::lock_guard lock(m_mutex);
    return m_inputImage;
}

void QPPhotoEditorFrameFilters::setInputImage(CIImagePtr image)
{
    std::lock_guard lock(m_mutex);
    m_inputImage = std::move(image);
}

CIImagePtr QPPhotoEditorFrameFilters::frameImage() const
{
    std::lock_guard lock(m_mutex);
    return m_frameImage;
}

void QPPhotoEditorFrameFilters::setFrameImage(CIImagePtr image)
{
    std::lock_guard lock(m_mutex);
    m_frameImage = std::move(image);
}

CIImagePtr QPPhotoEditorFrameFilters::outputImage() const
{
    // Each getter takes its own lock, so the two images are read one after the other, not as one
    // snapshot.
    const CIImagePtr photo = inputImage(), frame = frameImage();
    const CIKernelPtr kernel = frameKernel();
    if (!photo || !frame || !kernel)
        return nullptr;
    const CGRect photoExtent = photo->extent(), frameExtent = frame->extent();
    // An empty frame extent would make the ratios divide by zero, and an infinite one has no
    // finite size to divide by.
    if (CGRectIsEmpty(frameExtent) || CGRectIsInfinite(frameExtent))
        return nullptr;
    // In single precision, as the kernel works.
    const float widthRatio = float(photoExtent.size.width) / float(frameExtent.size.width);
    // For example, a 4000 x 3000 photo over a 1000 x 750 frame gives ratios 4 and 4, so output
    // pixel (2000, 1500) reads frame point (500, 375).
    const float heightRatio = float(photoExtent.size.height) / float(frameExtent.size.height);
    // For every tile, the region callback asks both samplers for the photo's whole extent. The
    // ratios are passed as doubles but hold the float values.
    return kernel->applyWithExtent(
        photoExtent, [photoExtent](int, CGRect) { return photoExtent; },
        {CISampler::samplerWithImage(photo), CISampler::samplerWithImage(frame), double(widthRatio), double(heightRatio)});
}
