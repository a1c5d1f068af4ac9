#pragma once
// A dictionary of string keys to values of any kind, as the platform's untyped dictionaries are
// (a picker's result, a theme). A reader asks for the kind it expects and gets none when the
// value is missing or of another kind, so a wrong entry is ignored rather than misread.
//
//     NSDictionary info{{UIImagePickerControllerMediaType, std::string(kUTTypeImage)},
//                       {UIImagePickerControllerOriginalImage, image}};
//     if (const std::string* type = NSDictionaryValue<std::string>(info, UIImagePickerControllerMediaType)) ...

#include <any>
#include <map>
#include <memory>
#include <string>

using NSDictionary = std::map<std::string, std::any>;
using NSDictionaryPtr = std::shared_ptr<const NSDictionary>;

// The value under `key` when it holds exactly a T, else null.
template <class T>
const T* NSDictionaryValue(const NSDictionary& dictionary, const std::string& key)
{
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : std::any_cast<T>(&it->second);
}
