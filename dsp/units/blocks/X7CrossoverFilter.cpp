/*
 * Splits a signal by running half of it through two all-pass paths, one a second-order section,
 * the other a second-order and a first-order section; their sum is the low band and their
 * difference the high band. setFrequency() changes only coefficients, process() only state.
 */
#include "dsp/units/blocks/X7CrossoverFilter.h"

#include <cmath>

namespace {
constexpr double kK1 = 0.1489;
constexpr double kK2 = 0.6017;
constexpr double kOffset = -1e-10;
} // namespace

void X7CrossoverFilter::reset()
{
    m_u1 = m_u2 = m_a1 = m_a2 = m_b1 = m_b2 = m_z1 = m_high = 0.0;
    m_c = -2.1855695032349693e-08;
    m_e = -5.0220016045333125e-08;
    m_bA = -0.14890000000000048;
    m_d = -7.0012533466629e-08;
    m_aB = -0.6017000000000003;
}

void X7CrossoverFilter::setFrequency(double x)
{
    // Near the ends the tangent law loses precision: fixed sets hold the filter there.
    if (x < 0.0004) {
        m_c = 0.9987441518427482;
        m_e = 1.9981383321256565;
        m_bA = -0.9981399097934929;
        m_d = 1.999373632629841;
        m_aB = -0.9993752112730321;
        return;
    }
    if (x > 0.999) {
        m_c = -0.9968634592153821;
        m_e = -1.9953466018001762;
        m_bA = -0.9953564476804692;
        m_d = -1.9984289642886441;
        m_aB = -0.9984388253786118;
        return;
    }
    const double theta = x * 1.5707963705062866;
    const double s = std::sin(theta);
    const double co = std::cos(theta);
    // Equals tan(45 degrees - theta): x = 0.5 gives c near 0 and so the set that reset() loads, bA
    // = -0.1489 and aB = -0.6017.
    const double c = (co - s) / (co + s);
    const double c2 = c * c;
    m_c = c;
    m_bA = -(kK1 + c2) / (1.0 + kK1 * c2);
    m_e = 2.0 * c * (1.0 + kK1) / (1.0 + kK1 * c2);
    m_aB = -(kK2 + c2) / (1.0 + kK2 * c2);
    m_d = 2.0 * c * (1.0 + kK2) / (1.0 + kK2 * c2);
}

float X7CrossoverFilter::process(float x)
{
    const double u = 0.5 * static_cast<double>(x) + kOffset;
    const double a = m_u2 + m_e * (m_a1 - m_u1) + m_bA * (m_a2 - u);
    const double b = m_u2 + m_d * (m_b1 - m_u1) + m_aB * (m_b2 - u);
    // Needs m_b1 of the previous sample, so the shifts come afterwards.
    const double z = m_b1 + m_c * (m_z1 - b);
    m_u2 = m_u1;
    m_u1 = u;
    m_a2 = m_a1;
    m_a1 = a;
    m_b2 = m_b1;
    m_b1 = b;
    m_z1 = z;
    // At DC both paths have gain 1 and cancel here; at half the sample rate z changes sign and the
    // low band cancels instead.
    m_high = a - z;
    return static_cast<float>(a + z);
}
