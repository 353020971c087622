// The area filter, separably: the columns are averaged over each output column's span of the
// source, then the rows over each output row's span. Weights are exact fractions of a source
// pixel (in units of 1 / (source size x output size)), so a flat picture stays flat.
#include "media/picture_scale.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Output index o covers source positions [o * in / out, (o + 1) * in / out). In units of 1 / out
// of a source pixel, that is [o * in, (o + 1) * in); source pixel s is [s * out, (s + 1) * out).
// Adds the weighted values of 'count' channels of the pixels along one line of 'in' pixels
// 'stride' apart into sums (out x count), each output's weights adding up to in.
void scale_line(const double* from, std::size_t stride, int in, int out, int count, double* sums) {
    for (int o = 0; o < out; ++o) {
        const long long lo = static_cast<long long>(o) * in, hi = lo + in;
        for (long long s = lo / out; s < in && s * out < hi; ++s) {
            const long long weight = std::min(hi, (s + 1) * out) - std::max(lo, s * out);
            const double* pixel = from + static_cast<std::size_t>(s) * stride;
            for (int c = 0; c < count; ++c)
                sums[o * count + c] += static_cast<double>(weight) * pixel[c];
        }
    }
}

} // namespace

void picture_scale_fit(int width, int height, int longer, int& out_width, int& out_height) {
    const bool wide = width >= height;
    const int shorter = static_cast<int>(
        (static_cast<long long>(wide ? height : width) * longer + (wide ? width : height) / 2) /
        (wide ? width : height));
    out_width = wide ? longer : std::max(shorter, 1);
    out_height = wide ? std::max(shorter, 1) : longer;
}

void picture_scale_area(const std::uint8_t* rgb, int width, int height, std::uint8_t* out,
                        int out_width, int out_height) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<double> source(rgb, rgb + row * static_cast<std::size_t>(height));
    // Across: every source row becomes out_width pixels (sums of weight width).
    std::vector<double> across(static_cast<std::size_t>(out_width) * 3 * height, 0.0);
    for (int y = 0; y < height; ++y)
        scale_line(&source[row * static_cast<std::size_t>(y)], 3, width, out_width, 3,
                   &across[static_cast<std::size_t>(out_width) * 3 * y]);
    // Down: every output column of those rows becomes out_height pixels.
    const std::size_t out_row = static_cast<std::size_t>(out_width) * 3;
    std::vector<double> column(static_cast<std::size_t>(out_height) * 3);
    const double total = static_cast<double>(width) * height;
    for (int x = 0; x < out_width; ++x) {
        std::fill(column.begin(), column.end(), 0.0);
        scale_line(&across[static_cast<std::size_t>(x) * 3], out_row, height, out_height, 3,
                   column.data());
        for (int y = 0; y < out_height; ++y)
            for (int c = 0; c < 3; ++c) {
                const double value = column[static_cast<std::size_t>(y) * 3 + c] / total;
                out[out_row * y + static_cast<std::size_t>(x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
            }
    }
}
