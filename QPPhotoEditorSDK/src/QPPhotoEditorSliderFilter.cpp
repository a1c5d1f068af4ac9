#include "QPPhotoEditorSliderFilter.h"

#include "foundation/NSLog.h"

#include <cmath>

// The kernels see premultiplied samples in the context's working space (device RGB: the stored
// values, not linear light) and destCoord at pixel centres, y up from the picture's lower left.
// Nothing is clamped here; the 8-bit render clamps.
//
// roundCorner: the right and upper corner centres lie radius + 1 from their edges
// (width - 1 - radius), the left and lower ones radius; a cut pixel keeps its colour with alpha 0.
// At radius 0 nothing is cut: without that test the upper right pixel, half a pixel's diagonal
// from its centre, would turn transparent with the slider back at its start.
// vignette: the picture is stretched to a square of its longer side; the change grows with the
// squared distance from the centre and reaches `strength` in the corners.
// pixellateKernel: cells of side 2 * radius anchored at the lower left, each sampled at its
// centre, which for a cell cut off by the right or upper edge lies outside the picture.
const char* const QPPhotoEditorSliderKernels::source = R"(
kernel vec4 roundCorner(__sample pixel, float radius, float width, float height)
{
    vec2 pos = destCoord();
    float x = pos.x;
    float y = pos.y;
    float d = 0.0;
    if (x < radius && y < radius) {
        d = distance(pos, vec2(radius, radius));
    } else if (x < radius && y > height - 1.0 - radius) {
        d = distance(pos, vec2(radius, height - 1.0 - radius));
    } else if (x > width - 1.0 - radius && y < radius) {
        d = distance(pos, vec2(width - 1.0 - radius, radius));
    } else if (x > width - 1.0 - radius && y > height - 1.0 - radius) {
        d = distance(pos, vec2(width - 1.0 - radius, height - 1.0 - radius));
    }
    if (radius > 0.0 && d > radius) {
        return vec4(pixel.rgb, 0.0);
    }
    return pixel;
}

kernel vec4 contrast(__sample pixel, float contrast)
{
    vec4 color = unpremultiply(pixel);
    color.r = (color.r - 0.5) * contrast + color.r;
    color.g = (color.g - 0.5) * contrast + color.g;
    color.b = (color.b - 0.5) * contrast + color.b;
    return premultiply(color);
}

kernel vec4 vignette(__sample pixel, float strength, float width, float height)
{
    float maxLen = width > height ? width : height;
    float cx = maxLen * 0.5;
    float cy = maxLen * 0.5;
    float maxDist = cx * cx + cy * cy;
    vec2 pos = destCoord();
    float nx = 1.0 * maxLen * pos.x / width;
    float ny = 1.0 * maxLen * pos.y / height;
    float curDist = (nx - cx) * (nx - cx) + (ny - cy) * (ny - cy);
    float ratio = curDist / maxDist * strength;
    return vec4(pixel.r + ratio, pixel.g + ratio, pixel.b + ratio, pixel.a);
}

kernel vec4 exposure(__sample pixel, float exposure)
{
    float piValue = 3.1415926;
    float r = pixel.r + sin_(piValue * pixel.r) * exposure;
    float g = pixel.g + sin_(piValue * pixel.g) * exposure;
    float b = pixel.b + sin_(piValue * pixel.b) * exposure;
    return vec4(r, g, b, pixel.a);
}

kernel vec4 warmth(__sample pixel, float warmth)
{
    vec4 color = pixel;
    if (warmth > 0.0) {
        color.r = color.r + warmth / 2.0;
        color.g = color.g + warmth / 3.0;
    } else {
        color.b = color.b - warmth;
    }
    return color;
}

kernel vec2 pixellateKernel(float radius)
{
    vec2 pos = destCoord();
    if (radius > 0.0) {
        vec2 centerPoint = vec2(pos.x - mod(pos.x, radius * 2.0) + radius, pos.y - mod(pos.y, radius * 2.0) + radius);
        return centerPoint;
    }
    return pos;
}
)";

namespace {

// The kernels in declaration order, with the kind each must have.
constexpr const char* kNames[QPPhotoEditorSliderKernels::Count] = {"roundCorner", "contrast", "vignette",
                                                                   "exposure",    "warmth",   "pixellateKernel"};

bool isWarp(const CIKernelPtr& kernel) { return dynamic_cast<const CIWarpKernel*>(kernel.get()) != nullptr; }
bool isColor(const CIKernelPtr& kernel) { return dynamic_cast<const CIColorKernel*>(kernel.get()) != nullptr; }

// The slider types, as the filter compares them.
enum : int32_t { kRoundCorner, kExposure, kContrast, kVignette, kSaturation, kSharpness, kWarmth, kPixelate };

} // namespace

QPPhotoEditorSliderKernels& QPPhotoEditorSliderKernels::shared()
{
    static QPPhotoEditorSliderKernels kernels;
    return kernels;
}

bool QPPhotoEditorSliderKernels::load(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (m_kernels[0])
        return true;
    std::vector<CIKernelPtr> compiled = CIKernel::kernelsWithString(text);
    if (compiled.size() != Count) {
        NSLog("QPPhotoEditorSliderFilter: the adjustment kernels did not compile (%zu of %d kernels)",
              compiled.size(), int(Count));
        return false;
    }
    for (int i = 0; i < Count; ++i) {
        const bool kindFits = i == Pixellate ? isWarp(compiled[size_t(i)]) : isColor(compiled[size_t(i)]);
        if (!kindFits || compiled[size_t(i)]->name() != kNames[i]) {
            NSLog("QPPhotoEditorSliderFilter: kernel %d of the adjustment text is \"%s\", not the %s kernel \"%s\"", i,
                  compiled[size_t(i)]->name().c_str(), i == Pixellate ? "warp" : "colour", kNames[i]);
            return false;
        }
    }
    for (int i = 0; i < Count; ++i)
        m_kernels[size_t(i)] = compiled[size_t(i)];
    return true;
}

bool QPPhotoEditorSliderKernels::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return !m_kernels[0];
}

CIKernelPtr QPPhotoEditorSliderKernels::kernel(Index index) const
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < Count ? m_kernels[size_t(index)] : nullptr;
}

QPPhotoEditorSliderFilter::QPPhotoEditorSliderFilter()
    : QPPhotoEditorSliderFilter(QPPhotoEditorSliderKernels::shared(), QPPhotoEditorSliderKernels::source)
{
}

QPPhotoEditorSliderFilter::QPPhotoEditorSliderFilter(QPPhotoEditorSliderKernels& kernels, std::string text)
    : m_kernels(kernels), m_text(std::move(text))
{
}

bool QPPhotoEditorSliderFilter::init()
{
    if (!CIFilter::init())
        return false;
    // A failed compile is not the filter's failure: saturation and sharpness still work, and the
    // next filter tries the text again.
    m_kernels.load(m_text);
    return true;
}

CIImagePtr QPPhotoEditorSliderFilter::inputImage() const { return imageForKey(kCIInputImageKey); }

void QPPhotoEditorSliderFilter::setInputImage(const CIImagePtr& inputImage) { setValue(inputImage, kCIInputImageKey); }

int32_t QPPhotoEditorSliderFilter::sliderType() const
{
    const double type = numberForKey("sliderType", 0);
    // A number that is no 32-bit integer names no adjustment.
    if (!(type >= INT32_MIN && type <= INT32_MAX) || std::trunc(type) != type)
        return -1;
    return static_cast<int32_t>(type);
}

void QPPhotoEditorSliderFilter::setSliderType(int32_t sliderType) { setValue(sliderType, "sliderType"); }

CIImagePtr QPPhotoEditorSliderFilter::applyColorKernel(QPPhotoEditorSliderKernels::Index index,
                                                       const CIImagePtr& input,
                                                       std::vector<CIKernelArgument> parameters) const
{
    CIKernelPtr kernel = m_kernels.kernel(index);
    if (!kernel)
        return nullptr;
    const CGRect extent = input->extent();
    parameters.insert(parameters.begin(), input);
    // The whole input, whatever part of the output is asked for.
    return kernel->applyWithExtent(extent, [extent](int, CGRect) { return extent; }, parameters);
}

CIImagePtr QPPhotoEditorSliderFilter::outputImage() const
{
    CIImagePtr input = inputImage();
    if (!input)
        return nullptr;
    const CGRect extent = input->extent();
    const double width = static_cast<float>(extent.size.width);
    const double height = static_cast<float>(extent.size.height);

    switch (sliderType()) {
    case kRoundCorner:
        return applyColorKernel(QPPhotoEditorSliderKernels::RoundCorner, input, {double(radius()), width, height});
    case kExposure:
        return applyColorKernel(QPPhotoEditorSliderKernels::Exposure, input, {double(exposure())});
    case kContrast:
        return applyColorKernel(QPPhotoEditorSliderKernels::Contrast, input, {double(contrast())});
    case kVignette:
        return applyColorKernel(QPPhotoEditorSliderKernels::Vignette, input, {double(strength()), width, height});
    case kWarmth:
        return applyColorKernel(QPPhotoEditorSliderKernels::Warmth, input, {double(warmth())});
    case kSaturation: {
        CIFilterPtr controls = CIFilter::filterWithName("CIColorControls", {{kCIInputImageKey, input}});
        if (!controls)
            return nullptr;
        controls->setValue(saturation(), "inputSaturation");
        return controls->outputImage();
    }
    case kSharpness: {
        const float s = sharpness();
        // 0 sharpens (by nothing); below 0 blurs, up to a radius of 12.
        CIFilterPtr builtin = s < 0 ? CIFilter::filterWithName("CIBoxBlur", {{kCIInputImageKey, input}})
                                    : CIFilter::filterWithName("CISharpenLuminance", {{kCIInputImageKey, input}});
        if (!builtin)
            return nullptr;
        if (s < 0)
            builtin->setValue(s * -12, "inputRadius");
        else
            builtin->setValue(s * 12, "inputSharpness");
        return builtin->outputImage();
    }
    case kPixelate: {
        auto warp = std::dynamic_pointer_cast<const CIWarpKernel>(m_kernels.kernel(QPPhotoEditorSliderKernels::Pixellate));
        if (!warp)
            return nullptr;
        // Only the asked-for rectangle; the warp itself supplies what its points sample.
        return warp->applyWithExtent(extent, [](int, CGRect rect) { return rect; }, input,
                                     {double(pixelateRadius())});
    }
    default:
        return nullptr;
    }
}
