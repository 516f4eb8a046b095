#pragma once

#include <cmath>
#include <vector>

namespace velmora {

// A complex number of two floats, with the few operations the projection
// spectra need.
template <typename T>
class CComplex {
public:
    CComplex() = default;
    CComplex(T re, T im) : m_re(re), m_im(im) {}

    T Re() const { return m_re; }
    T Im() const { return m_im; }
    CComplex& operator+=(const CComplex& o) {
        m_re += o.m_re;
        m_im += o.m_im;
        return *this;
    }
    CComplex& operator*=(const CComplex& o) {
        const T re = m_re * o.m_re - m_im * o.m_im;
        m_im = m_re * o.m_im + m_im * o.m_re;
        m_re = re;
        return *this;
    }
    CComplex operator-(const CComplex& o) const { return {m_re - o.m_re, m_im - o.m_im}; }
    CComplex operator*(const CComplex& o) const {
        CComplex r = *this;
        r *= o;
        return r;
    }
    T Magnitude() const { return std::sqrt(m_re * m_re + m_im * m_im); }

private:
    T m_re = 0;
    T m_im = 0;
};

// In-place radix-2 decimation-in-time FFT; the size must be a power of two
// (other sizes are left unchanged).
void Fft(std::vector<CComplex<float>>& data);

}  // namespace velmora
