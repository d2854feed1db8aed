// The per-frame benchmark runs ProcessFrame on its own thread with an OpenNI context of its own,
// which means creating the user generator into the tracker's private m_userGenerator, as the worker
// does. The library rightly keeps that field private; an explicit template instantiation may name a
// private member, which gives the benchmark a reference to it without changing the library.
#pragma once

#include "kinect.h"

namespace bench {

xn::UserGenerator& TrackerUserGenerator(CKinect& tracker);

}  // namespace bench
