/*
 * Reaches the tracker's private generator through a friend function defined inside a template.
 */
#include "tracker_access.h"

namespace bench {
namespace {

template <xn::UserGenerator CKinect::*Member>
struct UserGeneratorField {
  friend xn::UserGenerator& UserGeneratorOf(CKinect& tracker) { return tracker.*Member; }
};
xn::UserGenerator& UserGeneratorOf(CKinect& tracker);
// Instantiating the template defines the friend declared above, bound to this member.
template struct UserGeneratorField<&CKinect::m_userGenerator>;

}  // namespace

xn::UserGenerator& TrackerUserGenerator(CKinect& tracker) { return UserGeneratorOf(tracker); }

}  // namespace bench
