#pragma once
// Builds the syntax tree of a kernel-language text. Internal to the kernel compiler.

#include "coreimage/CIKernelSyntax.h"

#include <vector>

class CIKernelParser {
public:
    CIKernelParser() = delete;

    // Nesting limits: deeper texts are refused with an error rather than exhausting the stack.
    static constexpr int kMaxNesting = 256;         // parentheses, calls, unary operators, blocks
    static constexpr int kMaxExpressionDepth = 1000; // of an expression's tree (long operator chains)

    // Throws CIKernelSourceError at the first token that does not fit the grammar.
    static CIKernelTranslationUnit parse(const std::vector<CIKernelToken>& tokens);
};
