// The export's float writer gives the text of AppendFloat for every float.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "base/NumberFormat.h"
#include "export/ObjExport.h"

namespace tessary {
namespace {

// Checks PutExportFloat against FormatFloat by comparing their strings over fixed edge cases,
// neighbours of powers of ten and random floats. Put builds its string from the buffer and the
// call's return value, so the text needs no terminating null.
std::string Put(float f) {
    char buf[40];
    return std::string(buf, PutExportFloat(buf, f));
}

// Copies the bits unchanged, without breaking aliasing rules: 0x3F800000 gives 1.0f, and NaN
// patterns can come out too.
float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(ExportFloat, SameTextAsAppendFloat) {
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.25f, 1.0f, -3.0f, 12345678.0f, 1.5e-07f, 9999999.0f,
                                 9999999.5f, 10000000.0f, 0.0001f, 0.00009999999f, 1e-05f, 0.1f, 1.0f / 3.0f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Every power of ten and its neighbours, where the form changes.
    for (int e = -45; e <= 38; ++e) {
        // Computed in double, then rounded: 1e-45 becomes the smallest denormal, whose neighbour
        // towards zero is 0.
        const float p = static_cast<float>(std::pow(10.0, e));
        const float up = std::nextafter(p, std::numeric_limits<float>::infinity());
        values.insert(values.end(), {p, std::nextafter(p, 0.0f), up, -p});
    }
    // Random bit patterns over the whole range, and values of mesh-like size.
    std::mt19937 rng(20261222);
    // The generator's fixed seed repeats the same bit patterns on every run.
    for (int i = 0; i < 400000; ++i) values.push_back(FromBits(static_cast<uint32_t>(rng())));
    std::uniform_real_distribution<float> mesh(-2000.0f, 2000.0f);
    for (int i = 0; i < 400000; ++i) values.push_back(mesh(rng));

    int mismatches = 0;
    for (float f : values) {
        const std::string want = FormatFloat(f);
        const std::string got = Put(f);
        // The count rises only on a difference, and past ten it still rises but without a report,
        // so a broad failure stays readable.
        if (got != want && ++mismatches <= 10) ADD_FAILURE() << "bits " << std::hex << std::bit_cast<uint32_t>(f)
                                                             << ": " << got << " != " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tessary
