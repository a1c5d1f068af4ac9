// The editor's adjustment kernels and its frame kernel in the kernel language, as the editor
// writes them: shared by the Core Image tests and the kernel program benchmark.
#pragma once

namespace editor_kernels {

// Holds six kernels in one text. `contrast` works on unpremultiplied colour and premultiplies the
// result again. `exposure` adds sin(pi·c)·exposure to each channel, which leaves 0 and 1 unchanged
// and moves 0.5 the most. In `vignette`, on a 100×50 image maxLen is 100 and cx = cy = 50; the
// centre pixel (50,25) maps to (50,50), so ratio is 0, while the corner maps to (0,0), where
// curDist equals maxDist and ratio equals strength. `pixellateKernel` returns a position rather
// than a colour: with radius 2, p.x = 5 gives 5 − 1 + 2 = 6, the centre of its 4-wide cell.
inline constexpr const char* kAdjustmentKernels = R"(
kernel vec4 roundCorner(__sample pixel, float radius, float width, float height)
{
    vec2 p = destCoord();
    float x = p.x;
    float y = p.y;
    float d = 0.0;
    if (x < radius && y < radius)
        d = distance(p, vec2(radius, radius));
    else if (x < radius && y > height - 1.0 - radius)
        d = distance(p, vec2(radius, height - 1.0 - radius));
    else if (x > width - 1.0 - radius && y < radius)
        d = distance(p, vec2(width - 1.0 - radius, radius));
    else if (x > width - 1.0 - radius && y > height - 1.0 - radius)
        d = distance(p, vec2(width - 1.0 - radius, height - 1.0 - radius));
    if (d > radius)
        return vec4(pixel.rgb, 0.0);
    return pixel;
}

kernel vec4 contrast(__sample pixel, float contrast)
{
    vec4 c = unpremultiply(pixel);
    c.rgb = (c.rgb - 0.5) * contrast + c.rgb;
    return premultiply(c);
}

kernel vec4 vignette(__sample pixel, float strength, float width, float height)
{
    float maxLen = width > height ? width : height;
    float cx = maxLen * 0.5;
    float cy = maxLen * 0.5;
    float maxDist = cx * cx + cy * cy;
    vec2 p = destCoord();
    float nx = 1.0 * maxLen * p.x / width;
    float ny = 1.0 * maxLen * p.y / height;
    float curDist = (nx - cx) * (nx - cx) + (ny - cy) * (ny - cy);
    float ratio = curDist / maxDist * strength;
    return vec4(pixel.rgb + ratio, pixel.a);
}

kernel vec4 exposure(__sample pixel, float exposure)
{
    float piValue = 3.1415926;
    return vec4(pixel.rgb + sin_(piValue * pixel.rgb) * exposure, pixel.a);
}

kernel vec4 warmth(__sample pixel, float warmth)
{
    vec4 c = pixel;
    if (warmth > 0.0) {
        c.r += warmth / 2.0;
        c.g += warmth / 3.0;
    } else {
        c.b -= warmth;
    }
    return c;
}

kernel vec2 pixellateKernel(float radius)
{
    vec2 p = destCoord();
    if (radius > 0.0) {
        vec2 centerPoint = vec2(p.x - mod(p.x, radius * 2.0) + radius, p.y - mod(p.y, radius * 2.0) + radius);
        return centerPoint;
    }
    return p;
}
)";

// Two samplers are combined. The frame is read at the destination divided by the ratios: with both
// ratios at 2, point (100,40) reads the frame at (50,20). Wherever that frame pixel has any alpha
// it wins; otherwise the image's own pixel shows through.
inline constexpr const char* kFrameKernel = R"(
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

} // namespace editor_kernels
