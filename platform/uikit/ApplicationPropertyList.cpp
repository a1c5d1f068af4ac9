/*
 * Finds Info.json in the app's bundle, checks that it is a regular file of at most
 * kMaximumFileSize bytes, reads it whole and hands the text to parse. parse walks the JSON down to
 * UIApplicationSceneManifest.UISceneConfigurations and turns each role's array into
 * SceneConfiguration entries. The whole file is rejected at the first wrong type or nameless
 * entry. Each failure is logged once with its reason and yields nullopt.
 */
#include "uikit/ApplicationPropertyList.h"

#include "foundation/JSONReading.h"
#include "foundation/NSLog.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using json = nlohmann::json;

std::optional<ApplicationPropertyList> ApplicationPropertyList::load(const NSBundlePtr& bundle)
{
    // Logs the reason under one shared prefix and returns nullopt, so each failed check ends in a
    // single return.
    auto report = [](const std::string& why) -> std::optional<ApplicationPropertyList> {
        NSLog("The app's property list cannot be used: %s", why.c_str());
        return std::nullopt;
    };
    if (!bundle)
        return report("the app has no main bundle");
    const std::string path = bundle->pathForResource(kFileName, "");
    if (path.empty())
        return report(std::string("there is no ") + kFileName + " in " + bundle->bundlePath());
    std::error_code ec;
    // A missing path and a directory both end here; passing ec keeps the filesystem calls from
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return report(path + " is not a regular file");
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so a file over 1u << 20 bytes (1 MiB) is never loaded
    // into memory.
    if (ec || size > kMaximumFileSize)
        return report(path + " is larger than " + std::to_string(kMaximumFileSize) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof())
        return report(path + " cannot be read");
    return parse(bytes.str(), path);
}

std::optional<ApplicationPropertyList> ApplicationPropertyList::parse(const std::string& contents, const std::string& path)
{
    auto report = [](const std::string& why) -> std::optional<ApplicationPropertyList> {
        NSLog("The app's property list cannot be used: %s", why.c_str());
        return std::nullopt;
    };
    json document;
    std::string error;
    if (!readJSONDocument(contents, document, error))
        return report(path + ": " + error);
    if (!document.is_object())
        return report(path + " holds no JSON object");
    auto manifest = document.find("UIApplicationSceneManifest");
    if (manifest == document.end() || !manifest->is_object())
        return report("it has no \"UIApplicationSceneManifest\" object");
    auto configurations = manifest->find("UISceneConfigurations");
    if (configurations == manifest->end() || !configurations->is_object())
        return report("its scene manifest has no \"UISceneConfigurations\" object");

    ApplicationPropertyList list;
    // Each role key must map to an array; one bad role rejects the whole file rather than being
    // skipped.
    for (const auto& role : configurations->items()) {
        if (!role.value().is_array())
            return report("the configurations of role \"" + role.key() + "\" are not a list");
        std::vector<SceneConfiguration> entries;
        for (const json& entry : role.value()) {
            if (!entry.is_object())
                return report("a configuration of role \"" + role.key() + "\" is not an object");
            SceneConfiguration configuration;
            // Pairs each key with the field it fills, so all three strings share one type check;
            // an absent key leaves its field empty.
            const std::pair<const char*, std::string*> fields[] = {
                {"UISceneConfigurationName", &configuration.name},
                {"UISceneDelegateClassName", &configuration.delegateClassName},
                {"UISceneStoryboardFile", &configuration.storyboardName},
            };
            for (const auto& [key, field] : fields) {
                auto value = entry.find(key);
                if (value == entry.end())
                    continue;
                if (!value->is_string())
                    return report(std::string("\"") + key + "\" of a configuration of role \"" + role.key() + "\" is not a text");
                *field = value->get<std::string>();
            }
            // The name is the only required key: a missing one and an empty string are both
            // rejected.
            if (configuration.name.empty())
                return report("a configuration of role \"" + role.key() + "\" has no \"UISceneConfigurationName\"");
            entries.push_back(std::move(configuration));
        }
        // A role whose array is empty is still recorded, with no configurations.
        list.m_roles.emplace_back(role.key(), std::move(entries));
    }
    return list;
}

const std::vector<ApplicationPropertyList::SceneConfiguration>& ApplicationPropertyList::configurationsForRole(const std::string& role) const
{
    // A role the file does not name gets this shared empty list, which lives for the whole
    // program, so callers always receive a reference.
    static const std::vector<SceneConfiguration> none;
    for (const auto& [name, entries] : m_roles) {
        if (name == role)
            return entries;
    }
    return none;
}
