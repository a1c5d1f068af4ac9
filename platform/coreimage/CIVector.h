#pragma once
// A short vector of numbers: kernel arguments of the vec2, vec3 and vec4 types, and filter values.

#include "coregraphics/CGGeometry.h"

#include <cstddef>
#include <vector>

class CIVector {
public:
    static CIVector vectorWithX(double x);
    static CIVector vectorWithXY(double x, double y);
    static CIVector vectorWithXYZ(double x, double y, double z);
    static CIVector vectorWithXYZW(double x, double y, double z, double w);
    // (x, y, width, height).
    static CIVector vectorWithCGRect(CGRect rect);

    size_t count() const { return m_values.size(); }
    // The component at `index`; 0 past the end, as on the phone.
    double valueAtIndex(size_t index) const { return index < m_values.size() ? m_values[index] : 0.0; }
    double X() const { return valueAtIndex(0); }
    double Y() const { return valueAtIndex(1); }
    double Z() const { return valueAtIndex(2); }
    double W() const { return valueAtIndex(3); }
    bool operator==(const CIVector&) const = default;

    explicit CIVector(std::vector<double> values) : m_values(std::move(values)) {}

private:
    std::vector<double> m_values;
};
