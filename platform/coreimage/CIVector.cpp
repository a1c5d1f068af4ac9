/*
 * Builds vectors of one to four components from plain numbers or a rectangle.
 */
#include "coreimage/CIVector.h"

CIVector CIVector::vectorWithX(double x) { return CIVector({x}); }
CIVector CIVector::vectorWithXY(double x, double y) { return CIVector({x, y}); }
CIVector CIVector::vectorWithXYZ(double x, double y, double z) { return CIVector({x, y, z}); }
CIVector CIVector::vectorWithXYZW(double x, double y, double z, double w) { return CIVector({x, y, z, w}); }

// The rectangle's fields are taken as stored, so a negative width stays negative.
CIVector CIVector::vectorWithCGRect(CGRect rect)
{
    return CIVector({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
}
