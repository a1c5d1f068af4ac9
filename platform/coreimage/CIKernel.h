#pragma once
// Kernels: functions of the Core Image kernel language, compiled from source text at run time.
// A kernel is applied to arguments to make a new image recipe; nothing is computed until a
// CIContext renders it.
//
// The kind follows the signature: a vec4 function with a __sample parameter and no sampler is a
// colour kernel (CIColorKernel: one output pixel from the input pixels at the same place), a vec2
// function without samplers a warp kernel (CIWarpKernel: the point of its input image that each
// output pixel shows), anything else a general kernel (CIKernel: samples its samplers itself).

#include "coregraphics/CGGeometry.h"
#include "coreimage/CIImage.h"
#include "coreimage/CISampler.h"
#include "coreimage/CIVector.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CIKernel;
class CIKernelProgram;
using CIKernelPtr = std::shared_ptr<const CIKernel>;

// For an output rectangle and an argument index (counting the image and sampler arguments only,
// from 0), the rectangle of that input it needs. Colour kernels read only their own pixel and
// warp kernels what their warped points sample, so for them the callback is not relied upon.
using CIKernelROICallback = std::function<CGRect(int index, CGRect destRect)>;

// A kernel argument: an image (for a __sample parameter, or a sampler parameter, which then
// samples it with default options), a sampler, a number (float or bool parameters) or a vector
// (vec2, vec3 and vec4 parameters).
using CIKernelArgument = std::variant<CIImagePtr, CISamplerPtr, double, CIVector>;

class CIKernel {
public:
    virtual ~CIKernel() = default;

    // Every kernel function of the text in declaration order, each as CIColorKernel, CIWarpKernel
    // or CIKernel by its signature. Empty, with one log line naming the line and column, when the
    // text does not compile.
    static std::vector<CIKernelPtr> kernelsWithString(const std::string& source);
    // The first kernel of the text, or null.
    static CIKernelPtr kernelWithString(const std::string& source);

    const std::string& name() const;

    // Applies a colour or general kernel: an image of `extent` (null for a null, empty or infinite
    // extent, or arguments that do not match the parameters in number and type, with a log line).
    CIImagePtr applyWithExtent(CGRect extent, const CIKernelROICallback& callback,
                               const std::vector<CIKernelArgument>& arguments) const;

    // The compiled program (for the renderer).
    const std::shared_ptr<const CIKernelProgram>& program() const { return m_program; }

    explicit CIKernel(std::shared_ptr<const CIKernelProgram> program) : m_program(std::move(program)) {}

private:
    std::shared_ptr<const CIKernelProgram> m_program;
};

class CIColorKernel : public CIKernel {
public:
    using CIKernel::CIKernel;
    using CIKernel::applyWithExtent;
    // A colour kernel reads only its own pixel, so it needs no region-of-interest callback.
    CIImagePtr applyWithExtent(CGRect extent, const std::vector<CIKernelArgument>& arguments) const;
};

class CIWarpKernel : public CIKernel {
public:
    using CIKernel::CIKernel;
    // Each output pixel of `extent` is `image` sampled (linear interpolation, transparent outside
    // its extent) at the point the kernel returns for it. The callback is asked, as on the phone,
    // but the renderer supplies what the warped points really sample.
    CIImagePtr applyWithExtent(CGRect extent, const CIKernelROICallback& callback, const CIImagePtr& image,
                               const std::vector<CIKernelArgument>& arguments) const;
};
