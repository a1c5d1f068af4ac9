/*
 * Makes built-in filters by name and keeps their input values in a mutex-guarded map. setValue
 * checks the key and the value's kind only against keys a built-in declared; a filter with none
 * accepts anything. A read tries the stored value first, then the declared default, then empty.
 * The typed readers unwrap that result, giving null or the caller's fallback for another kind.
 */
#include "coreimage/CIFilter.h"

#include "coreimage/CIBuiltinFilters.h"
#include "foundation/NSLog.h"

#include <functional>

const char* const kCIInputImageKey = "inputImage";

namespace {

// The order matches CIFilterValue's variant: 0 monostate, 1 double, 2 image, 3 vector, 4 data.
const char* kindName(size_t index)
{
    static const char* const names[] = {"nothing", "a number", "an image", "a vector", "data"};
    return index < 5 ? names[index] : "?";
}

} // namespace

// A null image or null data counts as empty, so setting one erases the key rather than storing a
// null.
bool CIFilterValue::isEmpty() const
{
    if (index() == 0)
        return true;
    if (auto i = image())
        return !*i;
    if (auto d = data())
        return !*d;
    return false;
}

CIFilterPtr CIFilter::filterWithName(const std::string& name)
{
    CIFilterPtr filter = CIBuiltinFilters::make(name);
    if (!filter) {
        NSLog("CIFilter: no filter named \"%s\"", name.c_str());
        return nullptr;
    }
    // Clearing the map leaves every key at its declared default.
    filter->setDefaults();
    return filter;
}

CIFilterPtr CIFilter::filterWithName(const std::string& name,
                                     std::initializer_list<std::pair<std::string, CIFilterValue>> keysAndValues)
{
    CIFilterPtr filter = filterWithName(name);
    if (!filter)
        return nullptr;
    // Each pair goes through setValue, so a bad key or kind is logged and skipped while the rest
    // still apply. A later pair for the same key wins.
    for (const auto& [key, value] : keysAndValues)
        filter->setValue(value, key);
    return filter;
}

std::vector<std::string> CIFilter::inputKeys() const
{
    std::vector<std::string> keys;
    for (const Key& k : m_keys)
        keys.push_back(k.name);
    return keys;
}

void CIFilter::declareKeys(std::vector<Key> keys) { m_keys = std::move(keys); }

const CIFilter::Key* CIFilter::findKey(const std::string& key) const
{
    for (const Key& k : m_keys)
        if (k.name == key)
            return &k;
    return nullptr;
}

void CIFilter::setValue(CIFilterValue value, const std::string& key)
{
    // With no declared keys, any key and kind is stored unchecked.
    if (!m_keys.empty()) {
        const Key* k = findKey(key);
        if (!k) {
            NSLog("CIFilter %s: no input key \"%s\"", m_name.c_str(), key.c_str());
            return;
        }
        // The kinds' order in Kind follows the variant's, one place on.
        if (!value.isEmpty() && value.index() != size_t(k->kind) + 1) {
            NSLog("CIFilter %s: %s takes %s, not %s", m_name.c_str(), key.c_str(), kindName(size_t(k->kind) + 1),
                  kindName(value.index()));
            return;
        }
    }
    std::lock_guard lock(m_mutex);
    // Erasing instead of storing lets valueForKey fall through to the default.
    if (value.isEmpty())
        m_values.erase(key);
    else
        m_values[key] = std::move(value);
}

CIFilterValue CIFilter::valueForKey(const std::string& key) const
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(key);
        if (it != m_values.end())
            return it->second;
    }
    if (const Key* k = findKey(key))
        return k->defaultValue;
    return {};
}

void CIFilter::setDefaults()
{
    std::lock_guard lock(m_mutex);
    m_values.clear();
}

CIImagePtr CIFilter::imageForKey(const std::string& key) const
{
    CIFilterValue v = valueForKey(key);
    return v.image() ? *v.image() : nullptr;
}

double CIFilter::numberForKey(const std::string& key, double fallback) const
{
    CIFilterValue v = valueForKey(key);
    return v.number() ? *v.number() : fallback;
}

NSDataPtr CIFilter::dataForKey(const std::string& key) const
{
    CIFilterValue v = valueForKey(key);
    return v.data() ? *v.data() : nullptr;
}
