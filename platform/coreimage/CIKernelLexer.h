#pragma once
// Splits kernel-language source text into tokens. Internal to the kernel compiler.

#include "coreimage/CIKernelSyntax.h"

#include <string_view>
#include <vector>

class CIKernelLexer {
public:
    CIKernelLexer() = delete;

    // The tokens of `source`, ending with one End token; throws CIKernelSourceError at the first
    // character that starts no token (or an unterminated comment, or a number out of range).
    static std::vector<CIKernelToken> tokenize(std::string_view source);
};
