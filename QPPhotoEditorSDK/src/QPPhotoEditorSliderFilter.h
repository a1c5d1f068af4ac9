#pragma once
// The adjustment filter: one of the eight slider adjustments applied to one picture. Round
// corners, exposure, contrast, vignette and warmth are colour kernels of the library's own,
// pixelate is a warp kernel of its own, and saturation and sharpness are Core Image's built-ins.
// The six kernels are one text in the kernel language, compiled by the first filter made and
// kept for the process.
//
// One filter per render: make it with CIFilter::create<QPPhotoEditorSliderFilter>(), set
// inputImage, sliderType and the one parameter that the type reads, and take outputImage. The
// properties live in the filter's key-value store, so they can be set either way ("inputImage",
// "radius", ...) and read and written atomically.

#include "coreimage/CIFilter.h"
#include "coreimage/CIKernel.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

// The six kernels, compiled once from one text and kept. A text that does not give them (a
// compile error, or other kernels than the six) leaves the cache empty; the next load tries again.
class QPPhotoEditorSliderKernels {
public:
    enum Index { RoundCorner, Contrast, Vignette, Exposure, Warmth, Pixellate, Count };

    // The process-wide cache, which every filter uses.
    static QPPhotoEditorSliderKernels& shared();
    // The library's kernel text.
    static const char* const source;

    // Compiles `text` unless the cache is already full. True when the cache is full afterwards.
    bool load(const std::string& text);
    bool isEmpty() const;
    // The kernel at `index`; null while the cache is empty.
    CIKernelPtr kernel(Index index) const;

private:
    mutable std::mutex m_mutex;
    std::array<CIKernelPtr, Count> m_kernels;
};

class QPPhotoEditorSliderFilter : public CIFilter {
public:
    CIImagePtr inputImage() const;
    void setInputImage(const CIImagePtr& inputImage);
    // Which adjustment: the slider types 0 (round corners) to 7 (pixelate).
    int32_t sliderType() const;
    void setSliderType(int32_t sliderType);

    // The parameters, 0 on a new filter; each read only by its own slider type.
    float radius() const { return parameter("radius"); }                 // round corners
    void setRadius(float value) { setValue(value, "radius"); }
    float exposure() const { return parameter("exposure"); }             // exposure
    void setExposure(float value) { setValue(value, "exposure"); }
    float contrast() const { return parameter("contrast"); }             // contrast
    void setContrast(float value) { setValue(value, "contrast"); }
    float strength() const { return parameter("strength"); }             // vignette
    void setStrength(float value) { setValue(value, "strength"); }
    float saturation() const { return parameter("saturation"); }         // saturation
    void setSaturation(float value) { setValue(value, "saturation"); }
    float sharpness() const { return parameter("sharpness"); }           // sharpness
    void setSharpness(float value) { setValue(value, "sharpness"); }
    float warmth() const { return parameter("warmth"); }                 // warmth
    void setWarmth(float value) { setValue(value, "warmth"); }
    float pixelateRadius() const { return parameter("pixelateRadius"); } // pixelate
    void setPixelateRadius(float value) { setValue(value, "pixelateRadius"); }

    // The adjusted picture's recipe; null without an input image, for a slider type outside 0 to
    // 7, and for the kernel adjustments while the kernel cache is empty.
    CIImagePtr outputImage() const override;

protected:
    bool init() override;

private:
    friend class CIFilter; // made through CIFilter::create
    QPPhotoEditorSliderFilter();
    // A filter on another cache and text (for the tests of a text that fails to compile).
    QPPhotoEditorSliderFilter(QPPhotoEditorSliderKernels& kernels, std::string text);

    float parameter(const char* key) const { return static_cast<float>(numberForKey(key, 0)); }
    CIImagePtr applyColorKernel(QPPhotoEditorSliderKernels::Index index, const CIImagePtr& input,
                                std::vector<CIKernelArgument> parameters) const;

    QPPhotoEditorSliderKernels& m_kernels;
    std::string m_text;
};
