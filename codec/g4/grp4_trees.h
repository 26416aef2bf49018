// The decompressor's run-length code trees, built at compile time from the code strings the
// compressor writes.  A malformed table (a code that is a prefix of another, a wrong node count)
// stops the build instead of producing a decoder that silently disagrees with the compressor.
#pragma once

#include "grp4_codes.h"

#include <array>
#include <cstdint>

namespace grp4 {

struct TreeNode {
    int32_t value = -1;          // run length at a leaf, -1 at an inner node
    int16_t child[2] = {-1, -1}; // node reached by a 0 bit and by a 1 bit; -1: no node
};

// 104 leaves (64 terminating and 40 make-up codes) and their inner nodes.  Every inner node has both
// children except the one reached by seven 0 bits: eight 0 bits begin an end-of-line code, never a run.
inline constexpr int kTreeNodes = 208;
using CodeTree = std::array<TreeNode, kTreeNodes>;

namespace detail {

struct TreeBuilder {
    CodeTree tree{};
    int count = 1;

    constexpr void insert(const char* code, int run) {
        int node = 0;
        for (int i = 0; code[i] != '\0'; ++i) {
            if (tree[node].value != -1) throw "a code passes through another code's leaf";
            const int bit = code[i] == '1' ? 1 : 0;
            if (tree[node].child[bit] == -1) {
                if (count == kTreeNodes) throw "more tree nodes than expected";
                tree[node].child[bit] = static_cast<int16_t>(count++);
            }
            node = tree[node].child[bit];
        }
        if (tree[node].value != -1 || tree[node].child[0] != -1 || tree[node].child[1] != -1)
            throw "a code ends on another code's path";
        tree[node].value = run;
    }
};

constexpr CodeTree build_tree(const char* const (&terminating)[64], const char* const (&make_up)[40]) {
    TreeBuilder builder;
    for (int run = 0; run < 64; ++run)
        builder.insert(terminating[run], run);
    for (int i = 0; i < 40; ++i)
        builder.insert(make_up[i], 64 * (i + 1));
    if (builder.count != kTreeNodes) throw "fewer tree nodes than expected";
    return builder.tree;
}

// True when the only missing child in the tree is the one reached by eight 0 bits.
constexpr bool only_eight_zeros_missing(const CodeTree& tree) {
    int missing = 0;
    for (const TreeNode& node : tree) {
        if (node.value != -1) continue;
        missing += (node.child[0] == -1) + (node.child[1] == -1);
    }
    int node = 0;
    for (int depth = 0; depth < 7; ++depth)
        node = tree[node].child[0];
    return missing == 1 && tree[node].child[0] == -1;
}

} // namespace detail

inline constexpr CodeTree grp4deco_white_tree =
    detail::build_tree(white_terminating_code, white_make_up_code);
inline constexpr CodeTree grp4deco_black_tree =
    detail::build_tree(black_terminating_code, black_make_up_code);

static_assert(detail::only_eight_zeros_missing(grp4deco_white_tree));
static_assert(detail::only_eight_zeros_missing(grp4deco_black_tree));

} // namespace grp4

namespace grp4 {

// A first step through a code tree nine bits at a time: what the next nine bits (zeros past the end of
// the data) lead to.  Codes of up to nine bits end in a leaf; longer ones continue bit by bit from the
// inner node reached; eight 0 bits reach no node.
inline constexpr int kFirstStepBits = 9;

struct FirstStep {
    enum Kind : uint8_t { Leaf, Inner, NoNode };
    int16_t value = 0;  // run length (Leaf) or node index (Inner)
    uint8_t length = 0; // bits the step covers
    Kind kind = NoNode;
};
using FirstStepTable = std::array<FirstStep, 1 << kFirstStepBits>;

namespace detail {

constexpr FirstStepTable build_first_steps(const CodeTree& tree) {
    FirstStepTable steps{};
    for (int prefix = 0; prefix < (1 << kFirstStepBits); ++prefix) {
        int node = 0;
        int depth = 0;
        FirstStep step;
        while (true) {
            if (tree[node].value != -1) {
                step = {static_cast<int16_t>(tree[node].value), static_cast<uint8_t>(depth), FirstStep::Leaf};
                break;
            }
            if (depth == kFirstStepBits) {
                step = {static_cast<int16_t>(node), static_cast<uint8_t>(depth), FirstStep::Inner};
                break;
            }
            const int bit = (prefix >> (kFirstStepBits - 1 - depth)) & 1;
            ++depth;
            if (tree[node].child[bit] == -1) {
                step = {0, static_cast<uint8_t>(depth), FirstStep::NoNode};
                break;
            }
            node = tree[node].child[bit];
        }
        steps[prefix] = step;
    }
    return steps;
}

} // namespace detail

inline constexpr FirstStepTable white_first_steps = detail::build_first_steps(grp4deco_white_tree);
inline constexpr FirstStepTable black_first_steps = detail::build_first_steps(grp4deco_black_tree);

} // namespace grp4
