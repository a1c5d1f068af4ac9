#pragma once
// Recipe steps that run compiled kernels (CIKernel::applyWithExtent and friends). Internal to
// coreimage.
//
// How they read their inputs, so that no output depends on the tiling:
// - __sample arguments (colour kernels, and general kernels' __sample parameters): only the pixel
//   at the output pixel's own place, row by row; a stored bitmap is decoded straight from its
//   8-bit row. The region-of-interest callback is not relied upon.
// - sampler arguments (general kernels): the input is read whole. The callback is asked once per
//   render, with every pixel the render needs of the kernel; a stored bitmap is then sampled
//   directly, anything else is computed once over that region (clipped to its extent) into float
//   memory shared by every tile, before the tiles start. Outside that region it reads transparent.
// - a warp kernel's input: for each tile the warp is run first, and the input is supplied over the
//   bounds of the warped points grown by one pixel for the interpolation (a stored bitmap is
//   sampled directly). The callback is asked once per render but not relied upon.

#include "coreimage/CIKernel.h"
#include "coreimage/CIKernelProgram.h"
#include "coreimage/CIRecipeNode.h"

#include <vector>

class CIKernelScratch;

// The kernel arguments, sorted for the renderer.
struct CIKernelInputs {
    std::vector<float> uniforms;          // CIKernelRow::uniforms
    std::vector<CIRecipeNodePtr> images;  // image and sampler arguments, in argument order
    std::vector<bool> sampled;            // per image: through a sampler (else a __sample)
};

// Checks `arguments` against the program's parameters and sorts them; false (with a log line
// naming the kernel and the argument) when they do not match in number or kind.
bool CIKernelPackArguments(const CIKernelProgram& program, const std::vector<CIKernelArgument>& arguments,
                           CIKernelInputs& out);

// This thread's memory for running programs.
CIKernelScratch& CIKernelScratchForThisThread();

// A colour or general kernel applied over an extent.
class CIKernelApplyNode final : public CIRecipeNode {
public:
    CIKernelApplyNode(CIKernelProgramPtr program, CGRect extent, CIKernelROICallback callback, CIKernelInputs inputs);

    size_t inputCount() const override { return m_inputs.images.size(); }
    const CIRecipeNodePtr& input(size_t index) const override { return m_inputs.images[index]; }
    CIPixelRect inputRegion(size_t index, const CIPixelRect& region) const override;
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan& plan, const CIPixelRect& region,
                                               std::span<const CIEvaluator* const> inputs) const override;

private:
    CIKernelProgramPtr m_program;
    CIKernelROICallback m_callback;
    CIKernelInputs m_inputs;
};

// A warp kernel applied to an image over an extent.
class CIWarpApplyNode final : public CIRecipeNode {
public:
    CIWarpApplyNode(CIKernelProgramPtr program, CGRect extent, CIKernelROICallback callback, CIRecipeNodePtr image,
               std::vector<float> uniforms);

    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_image; }
    CIPixelRect inputRegion(size_t index, const CIPixelRect& region) const override;
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan& plan, const CIPixelRect& region,
                                               std::span<const CIEvaluator* const> inputs) const override;

private:
    CIKernelProgramPtr m_program;
    CIKernelROICallback m_callback;
    CIRecipeNodePtr m_image;
    std::vector<float> m_uniforms;
};
