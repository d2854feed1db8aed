// What a structured-light depth sensor (Kinect, PrimeSense) does to a clean depth picture:
//  - depth comes from disparity quantised to 1/8 px, so the step between readable depths grows
//    with the square of the distance: about 2.9e-6 * z^2 mm, 2.9 mm at 1 m, 11.6 mm at 2 m
//    (Khoshelham & Oude Elberink, "Accuracy and Resolution of Kinect Depth Data for Indoor
//    Mapping Applications", Sensors 12(2), 2012);
//  - random noise grows with distance: sigma = 1.2 + 1.9 (z - 0.4)^2 mm, z in m (Nguyen, Izadi &
//    Lovell, "Modeling Kinect Sensor Noise for Improved 3D Reconstruction and Tracking", 3DIMPVT
//    2012, axial noise);
//  - where the projector's light cannot reach a surface that the camera sees, there is no reading:
//    with the image mirrored, a band of zeros to the right of every near object over a farther
//    background, as wide as the disparity jump, f * b * (1/z_near - 1/z_far) px (about 24 px for
//    a person at 1.3 m in front of a wall at 4.5 m, at 640 x 480);
//  - scattered pixels with no reading (dropout).
// Everything random comes from a hash of (seed, frame, pixel): the same seed and frame number give
// the same picture, on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace simsensor {

constexpr double kProjectorBaselineMm = 75;   // camera to projector, Kinect
constexpr double kDisparityStepPx = 1.0 / 8;  // at 640 px wide: the sensor's own resolution
constexpr double kNoiseSigmaMm = 1.2;         // at 0.4 m
constexpr double kNoiseGrowthMmPerM2 = 1.9;   // times (z - 0.4 m)^2
constexpr double kNoiseStartM = 0.4;
constexpr double kDropoutRate = 0.003;       // fraction of the valid pixels lost at random
constexpr double kShadowTolerancePx = 0.25;  // disparity overlap below this casts no shadow (rounding)

// Depth step (mm) of the sensor's quantisation at depth z (mm).
double quantisationStepMm(double zMm);
// Standard deviation (mm) of the random noise at depth z (mm).
double noiseSigmaMm(double zMm);

// Turns a clean width x height depth picture (mm, 0 = no reading) into what the sensor delivers.
// frame numbers the picture in the stream, so successive frames differ.
void addSensorNoise(std::vector<uint16_t>& depth, uint32_t width, uint32_t height, uint32_t seed,
                    uint64_t frame);

// Only the shadow band (used by addSensorNoise, before the noise): zeros where the projector's light
// is blocked by a nearer surface to the left.
void castProjectorShadow(std::vector<uint16_t>& depth, uint32_t width, uint32_t height);

}  // namespace simsensor
