/*
 * Turns a byte image into a feature built from the Fourier transforms of its column sums and its
 * row sums. Extract builds both profiles, and Spectrum drops each profile's faint leading entries,
 * zero-pads it to a power of two and runs Fft on it. The two spectra are joined, columns first.
 * Depending on the extractor's name, the feature holds real and imaginary parts in two rows, or
 * magnitudes in one.
 */
#include <algorithm>
#include <vector>

#include "recognition/complex_fft.h"
#include "recognition/feature_extractor.h"
#include "recognition/file_operator.h"

namespace velmora {

// An in-place radix-2 forward transform; a length below 2 or not a power of two leaves the data
// untouched.
void Fft(std::vector<CComplex<float>>& data) {
    const size_t n = data.size();
    if (n < 2 || (n & (n - 1)) != 0) {
        return;
    }
    // Bit-reversal permutation: j tracks i with its bits mirrored, so for n = 8, i = 1 (001) pairs
    // with j = 4 (100); swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    for (size_t half = 1; half < n; half <<= 1) {
        // Twiddle step cos(π/L) − i·sin(π/L) for half-length L.
        const double angle = M_PI / static_cast<double>(half);
        const CComplex<float> step(static_cast<float>(std::cos(angle)),
                                   static_cast<float>(-std::sin(angle)));
        for (size_t start = 0; start < n; start += 2 * half) {
            // The twiddle factor advances by repeated single-precision multiplication, so each
            // factor carries the rounding of the products before it.
            CComplex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < half; ++k) {
                const CComplex<float> t = w * data[start + k + half];
                const CComplex<float> u = data[start + k];
                data[start + k] = u;
                data[start + k] += t;
                data[start + k + half] = u - t;
                w *= step;
            }
        }
    }
}

namespace {

// The profile from its first entry above 0.1 on, zero-padded to a power of
// two, transformed.
std::vector<CComplex<float>> Spectrum(const std::vector<float>& profile) {
    // This finds the smallest power of two not below the size: 30 entries give 32, and a single
    // entry gives 1, which Fft returns unchanged.
    size_t p = 1;
    while (p < profile.size()) {
        p <<= 1;
    }
    std::vector<CComplex<float>> data(p);
    size_t first = 0;
    // A profile with no entry above 0.1 yields an all-zero spectrum.
    while (first < profile.size() && profile[first] <= 0.1f) {
        ++first;
    }
    for (size_t i = first; i < profile.size(); ++i) {
        data[i - first] = CComplex<float>(profile[i], 0.0f);
    }
    Fft(data);
    return data;
}

}  // namespace

CHVHistogramsFeatureExtractorImp::CHVHistogramsFeatureExtractorImp(std::string name)
    : m_name(std::move(name)) {}

OCRMatrixPtr CHVHistogramsFeatureExtractorImp::Extract(const OCRMatrix& image, const void*) const {
    if (image.type != kOcrByte || !image.HasStorage() || image.rows == 0 || image.cols == 0) {
        return nullptr;
    }
    std::vector<float> columns(image.cols, 0.0f), rows(image.rows, 0.0f);
    const uint8_t* p = image.As<uint8_t>();
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            columns[c] += p[r * image.cols + c];
            rows[r] += p[r * image.cols + c];
        }
    }
    std::vector<CComplex<float>> spectrum = Spectrum(columns);
    const std::vector<CComplex<float>> rowSpectrum = Spectrum(rows);
    spectrum.insert(spectrum.end(), rowSpectrum.begin(), rowSpectrum.end());
    // For an image of 20 rows and 30 columns, both profiles pad to 32, so n = 64; in two-row form
    // the imaginary parts start at f[n].
    const int n = static_cast<int>(spectrum.size());
    const bool complexOut = EqualsNoCase(m_name, "HVH") || EqualsNoCase(m_name, "HVH0");
    OCRMatrixPtr out = CreateMatrix(kOcrFloat, complexOut ? 2 : 1, n);
    if (!out) {
        return nullptr;
    }
    float* f = out->As<float>();
    for (int i = 0; i < n; ++i) {
        if (complexOut) {
            f[i] = spectrum[i].Re();
            f[n + i] = spectrum[i].Im();
        } else {
            f[i] = spectrum[i].Magnitude();
        }
    }
    return out;
}

}  // namespace velmora
