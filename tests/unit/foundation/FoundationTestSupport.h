/*
 * Writes test files, creating missing parent folders first, and gives ScopedEnvironment the
 * shorter name ScopedEnv for the foundation tests.
 */
#pragma once
// Scratch folders and environment changes that undo themselves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ScopedEnvironment.h"
#include "TempFolder.h"


inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

using ScopedEnv = ScopedEnvironment;
