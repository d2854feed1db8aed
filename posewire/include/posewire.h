/*
 * posewire - one person's skeleton from a depth sensor, behind four C functions.
 *
 * The library tracks users through OpenNI 1.x on a background thread, picks the tracked user nearest
 * to a point 2.25 m in front of the sensor and keeps the latest smoothed 20-joint frame of that user.
 * A host starts tracking, polls for frames and stops tracking; every frame is handed out once.
 *
 * Coordinates are metres: x mirrored (negated), y up and z away from the sensor as OpenNI reports
 * them. Slot order of a frame: waist, torso, neck, head, then the arm of OpenNI's right side
 * (shoulder, elbow, wrist, hand), the arm of its left side, the leg of its right side (hip, knee,
 * ankle, foot) and the leg of its left side.
 *
 * Threads: every function may be called from any thread; starts and stops are serialised inside
 * the library and act one after another. Call pwKinectUnInit before unloading the library.
 */
#ifndef POSEWIRE_H
#define POSEWIRE_H

#include <stdint.h>

#if defined(_WIN32)
#define POSEWIRE_API __declspec(dllexport)
#else
#define POSEWIRE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One joint position: x, y, z in metres and w, which is 1.0 once a filtered frame exists. */
typedef struct SkeletonJoint {
  float x;
  float y;
  float z;
  float w;
} SkeletonJoint;

/* Joints in one skeleton frame. */
#define SKELETON_JOINT_COUNT 20

#ifdef __cplusplus
static_assert(sizeof(SkeletonJoint) == 16, "SkeletonJoint must be four packed 32-bit floats");
#else
_Static_assert(sizeof(SkeletonJoint) == 16, "SkeletonJoint must be four packed 32-bit floats");
#endif

/* Starts tracking on a background thread. Returns 1, always, also when no sensor is present (then no
 * frame ever arrives). A second call while tracking runs starts nothing more. */
POSEWIRE_API int32_t pwKinectInit(void);

/* Stops tracking, waiting at most 3000 ms for the background thread. Returns 0, always; harmless
 * when tracking is not running. */
POSEWIRE_API int32_t pwKinectUnInit(void);

/* Copies the latest frame into `joints` (SKELETON_JOINT_COUNT joints, 320 bytes, owned by the
 * caller). Returns 0 when a new frame was copied; 1 when `joints` is null or no new frame has arrived
 * since the last copy, and then nothing is written. A frame left when tracking stops is still handed
 * out. */
POSEWIRE_API int32_t pwKinectCopySkeletonData(SkeletonJoint* joints);

/* The library produces no video. Returns 1, always; `buffer` is neither read nor written. */
POSEWIRE_API int32_t pwKinectCopyVideoData(void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* POSEWIRE_H */
