// posewire-record against the simulated sensor: a scene played in lockstep and recorded plays back
// the same to OpenNI's user generator and to posewire; the ways a recording ends or fails.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <XnCppWrapper.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "posewire.h"
#include "scene.h"
#include "test_support/bare_tracking.h"
#include "test_support/coded_scene.h"
#include "test_support/scene_builder.h"
#include "test_support/temp_file.h"

// Handed to posix_spawn, so that the recorder sees the variables the tests set with setenv.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using test_support::AddCodedFrames;
using test_support::CodedUser;
using test_support::SceneBuilder;

struct Outcome {
  // Stays at -1 when the recorder could not be started at all, which no exit status or signal
  // gives.
  int status = -1;  // exit status; 128 + signal when killed
  std::string err;
};

// Starts posewire-record with `args` on `scenePath` (the simulated sensor's scene); its standard
// error comes through the returned descriptor.
pid_t StartRecorder(const std::vector<std::string>& args, const std::string& scenePath, int& errFd) {
  // Set in the test's own process and inherited by the child; TearDown removes it again.
  setenv("SIMSENSOR_SCENE", scenePath.c_str(), 1);
  int pipeFds[2];
  // Close-on-exec shuts both pipe ends in the recorder. The copy that adddup2 makes as descriptor
  // 2 does not carry the flag, so standard error stays open there.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<char*> argv{const_cast<char*>(POSEWIRE_RECORD)};
  // The pointers lead into the strings of `args`, which have to outlive the spawn; the list must
  // end with a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave pid undefined on failure, so pid is set back
  // to -1 for the callers' check.
  if (posix_spawn(&pid, POSEWIRE_RECORD, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go: while it is open, reading to the end in Finish would never see
  // one.
  close(pipeFds[1]);
  errFd = pipeFds[0];
  return pid;
}

// Reads the recorder's standard error until `until` shows up (or it ends, when `until` is empty).
void ReadErr(int fd, std::string& err, const std::string& until) {
  char buf[512];
  // The search covers all text gathered so far, so a marker split over two reads is still found.
  // Text after the marker may already be in `err` on return.
  while (until.empty() || err.find(until) == std::string::npos) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    err.append(buf, static_cast<size_t>(n));
  }
}

// Waits for a started recorder to end and collects its result. `err` carries what a caller has
// already read from the pipe, so that the outcome holds the whole output.
Outcome Finish(pid_t pid, int errFd, std::string err = "") {
  Outcome run;
  // Read to the end before waiting: a recorder blocked on a full pipe would never exit, and
  // waitpid would not return.
  ReadErr(errFd, err, "");
  close(errFd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A recorder killed by SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = err;
  return run;
}

// For runs that end by themselves, through a limit or an error. Runs ended by a signal use
// StartRecorder and Finish directly, as they need the pid in between.
Outcome Record(const std::vector<std::string>& args, const std::string& scenePath) {
  int errFd = -1;
  const pid_t pid = StartRecorder(args, scenePath, errFd);
  if (pid < 0) return {};
  return Finish(pid, errFd);
}

// A folder of its own for each recording, to see that nothing but the scene is left in it.
struct Folder {
  std::string path;
  Folder() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // literal's pointer.
    char name[] = "/tmp/posewire-record-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() {
    // rmdir takes only an empty folder, so the files go first.
    for (const std::string& f : Files()) std::remove((path + "/" + f).c_str());
    rmdir(path.c_str());
  }
  // The names come in the order the directory gives them, unsorted; the tests compare against one
  // name at most.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) files.push_back(e->d_name);
      closedir(d);
    }
    return files;
  }
};

// What OpenNI's user generator gives a program that tracks everyone (the library's handlers and
// profile) over `updates` updates: per update its status, then per user the id, whether tracked and
// each joint's status and position bits. Untracked users' joints are not anyone's to read.
std::vector<std::vector<uint32_t>> Play(const std::string& scenePath, int updates) {
  setenv("SIMSENSOR_SCENE", scenePath.c_str(), 1);
  std::vector<std::vector<uint32_t>> seen;
  xn::Context context;
  xn::UserGenerator users;
  EXPECT_EQ(context.Init(), XN_STATUS_OK);
  EXPECT_EQ(users.Create(context), XN_STATUS_OK);
  // The EXPECT checks above do not stop the function, so a missing generator has to end it here.
  if (!users.IsValid()) return seen;
  xn::SkeletonCapability skeleton = test_support::SetUpBareTracking(users);
  context.StartGeneratingAll();
  for (int k = 0; k < updates; ++k) {
    // Each row starts with three numbers: the update's status, the listing's status and the user
    // count. Then follow id and tracked flag per user, and for a tracked one four numbers per
    // joint.
    std::vector<uint32_t> update{static_cast<uint32_t>(context.WaitAndUpdateAll())};
    XnUserID ids[16];
    XnUInt16 count = 16;
    update.push_back(users.GetUsers(ids, count));
    update.push_back(users.GetNumberOfUsers());
    for (XnUInt16 i = 0; i < count; ++i) {
      update.push_back(ids[i]);
      const bool tracked = skeleton.IsTracking(ids[i]);
      update.push_back(tracked);
      // All 24 joint numbers are asked for, so that a joint the scene does not deliver must fail
      // the same way in both plays.
      for (int j = 1; tracked && j <= 24; ++j) {
        // Zeroed, so that a call which fails without writing a position does not put stray memory
        // into the comparison.
        XnSkeletonJointPosition p{};
        update.push_back(skeleton.GetSkeletonJointPosition(ids[i], static_cast<XnSkeletonJoint>(j), p));
        for (float v : {p.position.X, p.position.Y, p.position.Z}) {
          uint32_t bits;
          // Compared as bits, 0 and -0 differ and a NaN equals itself; float comparison would do
          // the opposite.
          std::memcpy(&bits, &v, sizeof bits);
          update.push_back(bits);
        }
      }
    }
    seen.push_back(update);
  }
  context.StopGeneratingAll();
  users.Release();
  context.Release();
  return seen;
}

// The frame posewire settles on for a scene whose last frame repeats: the library loaded afresh,
// polled until its frame has not changed for a while.
std::vector<SkeletonJoint> SettledPosewireFrame(const std::string& scenePath) {
  // The wait restarts with each changed frame and also runs before the first one: with nothing new
  // for 300 ms from the start, the zeroed frame is returned. kLimit ends the polling for a scene
  // that never settles.
  constexpr auto kSettled = std::chrono::milliseconds(300);
  constexpr auto kLimit = std::chrono::seconds(20);
  setenv("SIMSENSOR_SCENE", scenePath.c_str(), 1);
  std::vector<SkeletonJoint> frame(SKELETON_JOINT_COUNT), latest(SKELETON_JOINT_COUNT);
  void* library = dlopen(POSEWIRE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << dlerror();
  if (library == nullptr) return frame;
  // The functions are looked up in the handle just opened, so init, copy and unInit all act on
  // this load of the library.
  auto init = reinterpret_cast<int32_t (*)()>(dlsym(library, "pwKinectInit"));
  auto unInit = reinterpret_cast<int32_t (*)()>(dlsym(library, "pwKinectUnInit"));
  auto copy = reinterpret_cast<int32_t (*)(SkeletonJoint*)>(dlsym(library, "pwKinectCopySkeletonData"));
  init();
  const auto start = Clock::now();
  auto changed = start;
  while (Clock::now() - changed < kSettled && Clock::now() - start < kLimit) {
    // Only a copy that returns 0 counts as delivered; the same frame delivered again does not
    // restart the wait.
    if (copy(latest.data()) == 0 &&
        std::memcmp(latest.data(), frame.data(), frame.size() * sizeof(SkeletonJoint)) != 0) {
      frame = latest;
      changed = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  unInit();
  dlclose(library);
  return frame;
}

class RecordTest : public ::testing::Test {
 protected:
  // The default registry for each test. A test that needs another one sets it afterwards, and the
  // next SetUp puts this one back.
  void SetUp() override { setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1); }
  void TearDown() override {
    unsetenv("SIMSENSOR_SCENE");
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  // Writes a scene file that lasts until TearDown, so several recordings and plays in one test can
  // share it.
  std::string Temp(const std::string& text) {
    files_.push_back(test_support::WriteTempFile(text, "posewire-record-scene"));
    return files_.back();
  }
  std::vector<std::string> files_;
};

TEST_F(RecordTest, RecordedScenePlaysBackTheSameToOpenNIAndToPosewire) {
  // Users coming, leaving and coming back, failed calibrations (user 2's always fail), 15
  // delivered joints, an update the sensor fails and one whose user listing fails.
  constexpr int kFrames = 48;
  // The ranges below include both ends and must add up to kFrames: 10 + 4 + 1 + 5 + 1 + 9 + 18 =
  // 48.
  SceneBuilder scene;
  scene.Header("joints 1 2 3 6 7 9 12 13 15 17 18 20 21 22 24")
      .Header("calibration-frames 3")
      .Header("calibration 1 fail ok")
      .Header("calibration 2 fail");
  const CodedUser near{1, 100, 2200}, far{2, -400, 3400}, walker{3, 600, 2800};
  AddCodedFrames(scene, {near}, 0, 9);
  AddCodedFrames(scene, {near, far, walker}, 10, 13);
  AddCodedFrames(scene, {near, far, walker}, 14, 14, "fail update");
  AddCodedFrames(scene, {near, far, walker}, 15, 19);
  AddCodedFrames(scene, {near, far, walker}, 20, 20, "fail users");
  // User 3 is gone for these frames and comes back at 30, when user 2 leaves; the two who stay are
  // also listed in the other order.
  AddCodedFrames(scene, {far, near}, 21, 29);
  AddCodedFrames(scene, {near, walker}, 30, kFrames - 1);
  const std::string original = Temp(scene.Text());

  Folder folder;
  const std::string recorded = folder.path + "/session.scene";
  const Outcome run = Record({"--frames", std::to_string(kFrames), recorded}, original);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"session.scene"});

  simsensor::Scene got;
  simsensor::SceneError error;
  ASSERT_TRUE(simsensor::loadSceneFile(recorded, got, error)) << error.message();
  // The failed update and the failed listing count as frames of their own, which keeps later
  // frames at their original index.
  EXPECT_EQ(got.frames.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(got.rate, 30u) << "what the simulated sensor reports in lockstep";
  uint32_t delivered = 0;
  // Bit n stands for joint n, so bit 0 stays unused: joints 1, 2 and 3 alone would give 14.
  for (int j : {1, 2, 3, 6, 7, 9, 12, 13, 15, 17, 18, 20, 21, 22, 24}) delivered |= 1u << j;
  EXPECT_EQ(got.jointMask, delivered);
  EXPECT_EQ(got.calibrationFrames, 3u);
  EXPECT_EQ(got.calibration[1], (std::vector<bool>{false, true}));
  // User 2 fails again and again, but Finish in the recorder cuts a run of equal outcomes at the
  // end down to one.
  EXPECT_EQ(got.calibration[2], std::vector<bool>{false});
  EXPECT_TRUE(got.frames[14].extras().failUpdate);
  EXPECT_TRUE(got.frames[20].extras().failUsers);

  // Played in lockstep as the original was; a few updates past the end, where the last frame repeats.
  got.lockstep = true;
  const std::string replay = Temp(simsensor::formatScene(got));
  const auto want = Play(original, kFrames + 4);
  const auto again = Play(replay, kFrames + 4);
  ASSERT_EQ(want.size(), again.size());
  // 3 numbers for the update, then for each of two users id, flag and 24 joints of 4 numbers: 3 +
  // 2 * 98 = 199. This also shows that the comparison below covers real joints.
  EXPECT_EQ(want.back().size(), 3u + 2 * (2 + 24 * 4)) << "users 1 and 3 tracked at the end";
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(want[k], again[k]) << "update " << k;

  const std::vector<SkeletonJoint> fromOriginal = SettledPosewireFrame(original);
  const std::vector<SkeletonJoint> fromReplay = SettledPosewireFrame(replay);
  // Without this check two frames left at zero, with no one tracked, would compare as equal.
  EXPECT_EQ(fromOriginal[0].w, 1.0f) << "posewire tracked someone";
  EXPECT_EQ(std::memcmp(fromOriginal.data(), fromReplay.data(), fromOriginal.size() * sizeof(SkeletonJoint)),
            0);
}

TEST_F(RecordTest, OpenTrackerOnARecordingIsRecordedWithItsCalibrations) {
  // The open tracker finds the recorded person and calibrates them without a pose: within its
  // time allowed (90 frames) each calibration ends, one way or the other (which way is the
  // tracker's business, not the recorder's).
  const std::string oni = std::string(POSEWIRE_SHARED_DATA) + "/user_new.oni";
  if (access(oni.c_str(), R_OK) != 0) GTEST_SKIP() << "recording not found: " << oni;
  // Replaces the registry from SetUp; the recorder inherits it when it is started below.
  setenv("OPEN_NI_INSTALL_PATH", TRACKER_OPENNI_ROOT, 1);
  Folder folder;
  const std::string recorded = folder.path + "/tracker.scene";
  // 100 frames exceed the 90 a calibration may take, so one begun within the first ten frames has
  // its outcome before the recording ends.
  const Outcome run = Record({"--oni", oni, "--frames", "100", recorded}, "");
  ASSERT_EQ(run.status, 0) << run.err;
  simsensor::Scene got;
  simsensor::SceneError error;
  ASSERT_TRUE(simsensor::loadSceneFile(recorded, got, error)) << error.message();
  EXPECT_EQ(got.frames.size(), 100u);
  EXPECT_EQ(got.rate, 30u) << "what the recording says";
  size_t withUsers = 0;
  for (const simsensor::SceneFrame& f : got.frames) withUsers += !f.users.empty();
  EXPECT_GT(withUsers, 0u);
  // Needed before the loop, which would pass without checking anything if no calibration had been
  // recorded.
  ASSERT_FALSE(got.calibration.empty());
  for (const auto& [user, outcomes] : got.calibration) EXPECT_FALSE(outcomes.empty()) << "user " << user;
}

TEST_F(RecordTest, SignalEndsTheRecordingWithACompleteSceneAndNoTemporaryFile) {
  SceneBuilder scene;
  // A looping scene and no limit among the arguments: only the signal ends these recordings.
  scene.Header("loop on");
  AddCodedFrames(scene, {{1, 100, 2200}}, 0, 29);
  const std::string looping = Temp(scene.Text());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Folder folder;
    const std::string recorded = folder.path + "/session.scene";
    int errFd = -1;
    const pid_t pid = StartRecorder({recorded}, looping, errFd);
    ASSERT_GT(pid, 0);
    std::string err;
    // Waits for the recorder's own message, so that the signal does not arrive while the program
    // is still starting up.
    ReadErr(errFd, err, "recording to");
    // Time for some frames to arrive; the check at the end asks for at least one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, signal);
    const Outcome run = Finish(pid, errFd, err);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"session.scene"});
    simsensor::Scene got;
    simsensor::SceneError error;
    EXPECT_TRUE(simsensor::loadSceneFile(recorded, got, error)) << error.message();
    EXPECT_GE(got.frames.size(), 1u);
  }
}

TEST_F(RecordTest, LimitsEndTheRecording) {
  SceneBuilder scene;
  scene.Header("loop on");
  AddCodedFrames(scene, {{1, 100, 2200}}, 0, 9);
  const std::string looping = Temp(scene.Text());
  struct Case {
    std::vector<std::string> args;
    // Both bounds are inclusive. A frame limit is met exactly, while the count reached in 0.3 s
    // depends on the machine, so SIZE_MAX leaves it open above.
    size_t minFrames, maxFrames;
  };
  for (const Case& c : std::vector<Case>{
           {{"--frames", "7"}, 7, 7}, {{"--frames", "1"}, 1, 1}, {{"--seconds", "0.3"}, 1, SIZE_MAX}}) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Folder folder;
    std::vector<std::string> args = c.args;
    // The output goes last, after the options; args.back() finds it again for loading.
    args.push_back(folder.path + "/limited.scene");
    const Outcome run = Record(args, looping);
    EXPECT_EQ(run.status, 0) << run.err;
    simsensor::Scene got;
    simsensor::SceneError error;
    ASSERT_TRUE(simsensor::loadSceneFile(args.back(), got, error)) << error.message();
    EXPECT_GE(got.frames.size(), c.minFrames);
    EXPECT_LE(got.frames.size(), c.maxFrames);
  }
}

TEST_F(RecordTest, BadStartsSayWhyAndLeaveNothing) {
  // Serves as the sensor's scene and, in one case below, as a plain file used like a folder in the
  // output path.
  const std::string standing =
      Temp(SceneBuilder().Frame().User(1, test_support::StandingBody(0, 2200)).Text());
  Folder folder;
  const std::string out = folder.path + "/out.scene";
  // `says` is a piece of text the recorder's standard error must contain, and `registry` the
  // OpenNI root for that one run.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
    const char* registry;
  };
  // The statuses expected here: 0 for help, 2 for a wrong command line, 3 when the session cannot
  // start, 4 when the output cannot be written.
  const Case cases[] = {
      {{"--frames", "0", out}, 2, "--frames needs a number above 0", POSEWIRE_OPENNI_ROOT},
      {{"--frames", "2.5", out}, 2, "--frames needs a whole number", POSEWIRE_OPENNI_ROOT},
      {{"--seconds", "soon", out}, 2, "--seconds needs a number above 0", POSEWIRE_OPENNI_ROOT},
      {{"--frames"}, 2, "--frames needs a number above 0", POSEWIRE_OPENNI_ROOT},
      {{"--loud", out}, 2, "unknown option --loud", POSEWIRE_OPENNI_ROOT},
      {{}, 2, "name the scene file to write", POSEWIRE_OPENNI_ROOT},
      {{out, out}, 2, "one output file only", POSEWIRE_OPENNI_ROOT},
      {{folder.path + "/missing/out.scene"},
       4,
       "cannot write " + folder.path + "/missing/out.scene",
       POSEWIRE_OPENNI_ROOT},
      {{folder.path}, 4, "cannot write " + folder.path + ": it is a folder", POSEWIRE_OPENNI_ROOT},
      {{standing + "/out.scene"},
       4,
       "cannot write " + standing + "/out.scene: Not a directory",
       POSEWIRE_OPENNI_ROOT},
      {{out}, 3, "OpenNI offers no user generator", POSEWIRE_OPENNI_EMPTY_ROOT},
      {{"--oni", folder.path + "/none.oni", out},
       3,
       "cannot play " + folder.path + "/none.oni",
       POSEWIRE_OPENNI_ROOT},
      {{"--oni"}, 2, "--oni needs a recording's file name", POSEWIRE_OPENNI_ROOT},
      {{"--help"}, 0, "", POSEWIRE_OPENNI_ROOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    setenv("OPEN_NI_INSTALL_PATH", c.registry, 1);
    const Outcome run = Record(c.args, standing);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // All cases share the folder, so it is checked after each run to show which one left something
    // behind.
    EXPECT_TRUE(folder.Files().empty());
  }
}

// The longest name the filesystem takes is written; a killed recorder leaves nothing in the folder;
// a finished recording that cannot take the output's name (a folder made there meanwhile) keeps a
// name of its own, which is printed, and is complete.
TEST_F(RecordTest, AnyNameWorksAKilledRecorderLeavesNothingAndAFinishedRecordingIsKept) {
  SceneBuilder scene;
  scene.Header("loop on");
  AddCodedFrames(scene, {{1, 100, 2200}}, 0, 9);
  const std::string looping = Temp(scene.Text());
  // Reports a file that does not load as a failure with the loader's message, and returns whether
  // the scene has frames.
  auto loads = [](const std::string& path) {
    simsensor::Scene got;
    simsensor::SceneError error;
    EXPECT_TRUE(simsensor::loadSceneFile(path, got, error)) << error.message();
    return !got.frames.empty();
  };
  {
    Folder folder;
    // 249 letters and the 6 characters of ".scene" make 255. A temporary name built by adding to
    // this one would be too long.
    const std::string name = std::string(249, 'n') + ".scene";  // 255 characters
    const Outcome run = Record({"--frames", "2", folder.path + "/" + name}, looping);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{name});
    EXPECT_TRUE(loads(folder.path + "/" + name));
  }
  {
    Folder folder;
    // The second round uses the same output name, so a killed run must not hinder the next one
    // either.
    for (int run = 0; run < 2; ++run) {
      int errFd = -1;
      const pid_t pid = StartRecorder({folder.path + "/killed.scene"}, looping, errFd);
      ASSERT_GT(pid, 0);
      std::string err;
      ReadErr(errFd, err, "recording to");
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so no clean-up code runs: the folder is empty only if the
      // unfinished recording had no name in it at that moment.
      EXPECT_EQ(Finish(pid, errFd, err).status, 128 + SIGKILL);
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
  }
  {
    Folder folder;
    const std::string out = folder.path + "/taken.scene";
    int errFd = -1;
    const pid_t pid = StartRecorder({out}, looping, errFd);
    ASSERT_GT(pid, 0);
    std::string err;
    ReadErr(errFd, err, "recording to");
    // Made only after the recorder reports that it is recording: a folder already there at the
    // start is refused at once, as BadStartsSayWhyAndLeaveNothing checks.
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    kill(pid, SIGTERM);
    const Outcome run = Finish(pid, errFd, err);
    // Removed before the files are counted, so that the kept recording is the one entry left.
    rmdir(out.c_str());
    EXPECT_EQ(run.status, 4) << run.err;
    const std::string kept = "it is kept in ";
    const size_t at = run.err.find(kept);
    ASSERT_NE(at, std::string::npos) << run.err;
    // Takes the rest of the line after the marker: from at + kept.size() up to the newline, whose
    // position less that start is the length.
    const std::string path = run.err.substr(at + kept.size(), run.err.find('\n', at) - at - kept.size());
    EXPECT_EQ(folder.Files().size(), 1u);
    // rfind with position 0 can match only at the beginning, so this checks that the kept file
    // lies in the output's folder.
    EXPECT_EQ(path.rfind(folder.path + "/", 0), 0u) << path;
    EXPECT_TRUE(loads(path));
  }
}

}  // namespace
