// tracker-unmarked-accuracy [--no-body-parts] [RECORDING [--empty A-B]... [--person A-B]... [--passes N]]
//
// Measures the tracker on real recordings without marks (unmarked_measure.h): users in frames known
// to be empty, frames with exactly one user where one person is known to be, frames with a
// skeleton, and shown joints on the person. Without RECORDING: the real fakenect session and
// user_new.oni of testdata/ with what is known of them. RECORDING is an .oni file or a fakenect
// session's folder; frames are counted from 1. Prints Markdown.
#include "tracker/eval/kept_body_parts.h"
#include "tracker/eval/unmarked_measure.h"
#include "tracker/src/oni_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

using namespace tracker;
using namespace tracker::eval;

namespace {

bool readSpan(const char* text, FrameSpan& span) {
  return std::sscanf(text, "%d-%d", &span.first, &span.last) == 2 && span.first >= 1 &&
         span.last >= span.first;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: tracker-unmarked-accuracy [--no-body-parts] [RECORDING [--empty A-B]... [--person A-B]... "
      "[--passes N]]\n");
  return 2;
}

bool run(const std::string& path, const RecordingFacts& facts,
         const std::shared_ptr<const PartForest>& parts) {
  std::vector<DepthFrame> frames;
  try {
    frames = readOniDepth(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  std::printf("%s\n", formatUnmarked(facts, measureUnmarked(frames, facts, parts)).c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::shared_ptr<const PartForest> parts = keptBodyParts();
  std::string recording;
  RecordingFacts facts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    FrameSpan span;
    if (a == "--no-body-parts") parts = nullptr;
    else if (a == "--empty" && value && readSpan(argv[i + 1], span)) facts.empty.push_back(span), ++i;
    else if (a == "--person" && value && readSpan(argv[i + 1], span)) facts.onePerson.push_back(span), ++i;
    else if (a == "--passes" && value) facts.passes = std::atoi(argv[++i]);
    else if (a[0] != '-' && recording.empty()) recording = a;
    else return usage();
  }
  if (!recording.empty()) {
    facts.name = recording;
    return run(recording, facts, parts) ? 0 : 1;
  }
  const bool session = run(TRACKER_FAKENECT_SESSION, fakenectSessionFacts(), parts);
  const bool userNew = run(std::string(TRACKER_TEST_DATA) + "/user_new.oni", userNewFacts(), parts);
  return session && userNew ? 0 : 1;
}
