#pragma once
// Filters: a named image operation with input values under keys, whose output is an image
// recipe. Built-in filters are made by name with their keys at their defaults; a subclass (a
// filter of the program's own) overrides init() and outputImage().
//
// Built-ins (each documented where it is made, with what it computes):
//   "CIColorCube"         inputImage, inputCubeDimension (2, 2...64), inputCubeData (NSData)
//   "CIColorControls"     inputImage, inputSaturation (1), inputBrightness (0), inputContrast (1)
//   "CIBoxBlur"           inputImage, inputRadius (10)
//   "CISharpenLuminance"  inputImage, inputSharpness (0.4), inputRadius (1.69)

#include "coreimage/CIImage.h"
#include "coreimage/CIVector.h"
#include "foundation/NSData.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class CIFilter;
using CIFilterPtr = std::shared_ptr<CIFilter>;

extern const char* const kCIInputImageKey; // "inputImage"

// A filter's input value: none, a number (any arithmetic type is taken as one), an image, a
// vector or data.
class CIFilterValue : public std::variant<std::monostate, double, CIImagePtr, CIVector, NSDataPtr> {
public:
    CIFilterValue() = default;
    CIFilterValue(std::nullptr_t) {}
    template<class T>
        requires std::is_arithmetic_v<T>
    CIFilterValue(T number) : variant(std::in_place_index<1>, double(number))
    {
    }
    CIFilterValue(CIImagePtr image) : variant(std::move(image)) {}
    CIFilterValue(CIVector vector) : variant(std::move(vector)) {}
    CIFilterValue(NSDataPtr data) : variant(std::move(data)) {}

    // The value when it is of that kind, else null.
    const double* number() const { return std::get_if<double>(this); }
    const CIImagePtr* image() const { return std::get_if<CIImagePtr>(this); }
    const CIVector* vector() const { return std::get_if<CIVector>(this); }
    const NSDataPtr* data() const { return std::get_if<NSDataPtr>(this); }
    bool isEmpty() const;
};

class CIFilter {
public:
    virtual ~CIFilter() = default;
    CIFilter(const CIFilter&) = delete;
    CIFilter& operator=(const CIFilter&) = delete;

    // A built-in filter with every key at its default; null (with a log line) for an unknown name.
    static CIFilterPtr filterWithName(const std::string& name);
    // The same, then the given keys set in order.
    static CIFilterPtr filterWithName(const std::string& name,
                                      std::initializer_list<std::pair<std::string, CIFilterValue>> keysAndValues);

    // A filter of the program's own: made, then init() run; null when init() yields nothing.
    template<class T, class... Args>
    static std::shared_ptr<T> create(Args&&... args)
    {
        std::shared_ptr<T> filter(new T(std::forward<Args>(args)...));
        if (!filter->init())
            return nullptr;
        return filter;
    }

    const std::string& name() const { return m_name; }
    // The keys this filter takes (empty for a filter of the program's own, which takes any key).
    std::vector<std::string> inputKeys() const;

    // Sets a key; an empty value (or a null image or data) restores the key's default. For a
    // built-in, a key it does not take or a value of the wrong kind is logged and changes nothing.
    void setValue(CIFilterValue value, const std::string& key);
    // The key's value: what was set, else its default, else empty.
    CIFilterValue valueForKey(const std::string& key) const;
    // Every key back at its default.
    void setDefaults();

    // The filtered image's recipe, or null when the inputs do not make one (no input image, a
    // value out of range; logged where the caller could not know).
    virtual CIImagePtr outputImage() const { return nullptr; }

protected:
    // For subclasses: a filter with no name and no declared keys. Make them with create<T>().
    CIFilter() = default;
    explicit CIFilter(std::string name) : m_name(std::move(name)) {}

    // Runs once after construction; false means the filter yields nothing (create returns null).
    virtual bool init() { return true; }

    enum class Kind { Number, Image, Vector, Data };
    struct Key {
        std::string name;
        Kind kind;
        CIFilterValue defaultValue;
    };
    // For built-ins: the keys the filter takes, with their kinds and defaults.
    void declareKeys(std::vector<Key> keys);

    // Typed reads for outputImage(): the value or the default; null/0 when of another kind.
    CIImagePtr imageForKey(const std::string& key) const;
    double numberForKey(const std::string& key, double fallback) const;
    NSDataPtr dataForKey(const std::string& key) const;

private:
    const Key* findKey(const std::string& key) const;

    std::string m_name;
    std::vector<Key> m_keys;
    mutable std::mutex m_mutex; // values are read and written atomically
    std::map<std::string, CIFilterValue> m_values;
};
