// Jobs: what a launcher's job ends and what outlives a killed parent. The
// parent is the stand-in tool: it marks its start, starts a child that marks
// its own end after kGrandchildRunsMs, and runs on well past that.
#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

constexpr uint32_t kGrandchildRunsMs = 1500;

class JobConformance : public ConformanceTest {
 protected:
  void SetUp() override {
    ConformanceTest::SetUp();
    started_ = Scratch("parent-started.txt");
    childDone_ = Scratch("child-done.txt");
    parent_ = StandIn("parent.exe", "write=" + started_ + "|started\r\nruns=20000\r\nchild-runs=" +
                                         std::to_string(kGrandchildRunsMs) + "\r\nchild-write=" + childDone_ +
                                         "|done\r\n");
  }

  std::string ParentCommandLine() const { return "\"" + parent_ + "\""; }

  // Once the parent has marked its start, and a little after, so that its
  // child has been created (the tool starts it right after the mark).
  void AwaitChildStarted() const {
    ASSERT_TRUE(WaitUntil([&] { return os::FileExists(started_); }, 20000)) << "the parent never started";
    os::Sleep(500);
  }

  // Whether the child marks its end within its run time and some to spare.
  bool ChildFinishes() const {
    return WaitUntil([&] { return os::FileExists(childDone_); }, kGrandchildRunsMs + 3000);
  }

  // The parent ends (it would run for 20 s) with that code.
  static void ExpectEndedWith(const os::ProcessHandle& parent, uint32_t expected) {
    ASSERT_EQ(os::WaitForSingleObject(parent, 10000), os::kWaitObject0);
    uint32_t code = 0;
    ASSERT_TRUE(os::GetExitCodeProcess(parent, &code));
    EXPECT_EQ(code, expected);
  }

  std::string started_, childDone_, parent_;
};

TEST_F(JobConformance, TerminatingTheJobEndsTheProcessAndItsChild) {
  os::JobHandle job;
  ASSERT_EQ(os::CreateJobObject(&job), 0);
  os::ProcessHandle parent;
  uint32_t pid = 0;
  ASSERT_EQ(os::CreateProcessInJob(job, ParentCommandLine(), true, &parent, &pid), 0);
  EXPECT_NE(pid, 0u);
  AwaitChildStarted();

  ASSERT_TRUE(os::TerminateJobObject(job, 9));
  ExpectEndedWith(parent, 9);
  EXPECT_FALSE(ChildFinishes()) << "the child outlived its job";
  // A job whose processes have all ended can still be terminated.
  EXPECT_TRUE(os::TerminateJobObject(job, 9));
}

TEST_F(JobConformance, ClosingTheLastJobHandleEndsTheProcessAndItsChild) {
  os::JobHandle job;
  ASSERT_EQ(os::CreateJobObject(&job), 0);
  os::ProcessHandle parent;
  ASSERT_EQ(os::CreateProcessInJob(job, ParentCommandLine(), true, &parent, nullptr), 0);
  AwaitChildStarted();

  job.Close();
  ASSERT_EQ(os::WaitForSingleObject(parent, 10000), os::kWaitObject0);
  EXPECT_FALSE(ChildFinishes()) << "the child outlived its job";
}

TEST_F(JobConformance, AChildOutsideAJobOutlivesItsTerminatedParent) {
  os::ProcessHandle parent;
  ASSERT_EQ(os::CreateProcess(ParentCommandLine(), true, &parent, nullptr), 0);
  AwaitChildStarted();

  ASSERT_TRUE(os::TerminateProcess(parent, 3));
  ExpectEndedWith(parent, 3);
  EXPECT_TRUE(ChildFinishes()) << "the child ended with its parent";
  EXPECT_EQ(ReadFile(childDone_), "done\r\n");
}

TEST_F(JobConformance, AProgramThatIsNotThereStartsNothingInTheJob) {
  os::JobHandle job;
  ASSERT_EQ(os::CreateJobObject(&job), 0);
  os::ProcessHandle process;
  uint32_t pid = 0;
  EXPECT_EQ(os::CreateProcessInJob(job, "\"" + Scratch("missing.exe") + "\"", true, &process, &pid),
            os::kErrorFileNotFound);
  EXPECT_FALSE(process.valid());
  EXPECT_EQ(pid, 0u);
}

}  // namespace
}  // namespace conformance
