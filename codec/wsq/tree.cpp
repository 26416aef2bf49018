// Subband geometry: the 20 rectangles the filter bank splits (w_tree) and the 64 subbands that
// result (q_tree), computed from the image size alone so encoder and decoder always agree.
#include "wsq_internal.h"

namespace wsq {

namespace {

enum Quarter { TL, TR, BL, BR };

// Length of the first (left or top) part of a split; an inverted rectangle puts the shorter part first.
int first_part(int n, int inverted) {
    return inverted ? n / 2 : (n + 1) / 2;
}

// One quarter of a rectangle.  Right quarters are inverted along x, bottom quarters along y.
wavelet_node quarter(const wavelet_node& r, Quarter q) {
    const int left = first_part(r.dx, r.ir);
    const int top = first_part(r.dy, r.ic);
    const bool right = (q == TR || q == BR);
    const bool bottom = (q == BL || q == BR);
    wavelet_node n;
    n.x = right ? r.x + left : r.x;
    n.y = bottom ? r.y + top : r.y;
    n.dx = right ? r.dx - left : left;
    n.dy = bottom ? r.dy - top : top;
    n.ir = right ? 1 : 0;
    n.ic = bottom ? 1 : 0;
    return n;
}

// w_tree4: fills nodes first..first+3 with the four quarters of a node.
void w_tree4(wavelet_node* w_tree, int parent, int first) {
    for (int q = 0; q < 4; q++)
        w_tree[first + q] = quarter(w_tree[parent], static_cast<Quarter>(q));
}

subband_rect to_subband(const wavelet_node& n) {
    return subband_rect{n.x, n.y, n.dx, n.dy};
}

// q_tree4: subbands first..first+3 are the four quarters of a rectangle.
void q_tree4(subband_rect* q_tree, int first, const wavelet_node& r) {
    for (int q = 0; q < 4; q++)
        q_tree[first + q] = to_subband(quarter(r, static_cast<Quarter>(q)));
}

// q_tree16: the 16 subbands of a rectangle split into quarters and each quarter again.
void q_tree16(subband_rect* q_tree, int first, const wavelet_node& r) {
    for (int q = 0; q < 4; q++)
        q_tree4(q_tree, first + 4 * q, quarter(r, static_cast<Quarter>(q)));
}

} // namespace

void build_w_tree(wavelet_node* w_tree, int width, int height) {
    w_tree[0] = wavelet_node{0, 0, width, height, 0, 0};
    const wavelet_node& root = w_tree[0];
    w_tree[1] = quarter(root, TL);
    w_tree[2] = quarter(root, TR);
    w_tree[3] = quarter(root, BL);
    w_tree[14] = quarter(w_tree[1], TL);
    w_tree[4] = quarter(w_tree[1], TR);
    w_tree[5] = quarter(w_tree[1], BL);
    w_tree4(w_tree, 4, 6);
    w_tree4(w_tree, 5, 10);
    w_tree4(w_tree, 14, 15);
    w_tree[19] = quarter(w_tree[15], TL);
}

void build_q_tree(const wavelet_node* w_tree, subband_rect* q_tree) {
    q_tree4(q_tree, 0, w_tree[19]);
    q_tree[4] = to_subband(quarter(w_tree[15], TR));
    q_tree[5] = to_subband(quarter(w_tree[15], BL));
    q_tree[6] = to_subband(quarter(w_tree[15], BR));
    q_tree4(q_tree, 7, w_tree[16]);
    q_tree4(q_tree, 11, w_tree[17]);
    q_tree4(q_tree, 15, w_tree[18]);
    q_tree16(q_tree, 19, w_tree[4]); // the quarters of nodes 6..9
    q_tree16(q_tree, 35, w_tree[5]); // the quarters of nodes 10..13
    q_tree[51] = to_subband(quarter(w_tree[1], BR));
    q_tree4(q_tree, 52, w_tree[2]);
    q_tree4(q_tree, 56, w_tree[3]);
    q_tree4(q_tree, 60, quarter(w_tree[0], BR));
}

void build_wsq_trees(wavelet_node* w_tree, int /*w_treelen*/, subband_rect* q_tree, int /*q_treelen*/,
                     int width, int height) {
    build_w_tree(w_tree, width, height);
    build_q_tree(w_tree, q_tree);
}

} // namespace wsq
