// Tools that misbehave: killed, lingering, leaving a process behind that
// holds the pipe, flooding. The run ends when the output does, every byte
// received is shown, the dialog stays alive and no handle is left over.
#include "burnlark_fixture.h"

namespace {

const char kCommand[] = "avrdude -p m8 -c usbasp -U flash:w:a.hex:a \r\n";

class ToolFaultTest : public BurnlarkTest {
 protected:
  // A first, well-behaved run settles what the system allocates once; the
  // handles counted after it are what every later run must leave behind.
  void Start(const std::string& script) {
    InstallFakeTool("out warming up\n");
    Launch();
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    app_.SetText(IDC_EEPROM_FILE, "");
    const std::string shown = WriteChipAndWait(kCommand);
    ASSERT_EQ(shown, AfterSuccessfulRun(kCommand));
    handles_ = app_.HandleCount();
    ASSERT_GT(handles_, 0u) << "cannot count the dialog's handles";
    InstallFakeTool(script);
    DeleteFileA(Path("fake-avrdude.out").c_str());
    runsBefore_ = FakeRunsEnded();
  }

  void TearDown() override {
    if (handles_ > 0 && !HasFatalFailure()) {
      EXPECT_EQ(app_.HandleCount(), handles_) << "handles left over";
    }
    app_.KillDescendants();
    BurnlarkTest::TearDown();
  }

  DWORD handles_ = 0;
  int runsBefore_ = 0;

  // After a run, the dialog takes commands again: an edit brings the preview back.
  bool TakesCommandsAgain() {
    app_.SetText(IDC_FLASH_FILE, "b.hex");
    return app_.Text(IDC_OUTPUT) == "avrdude -p m8 -c usbasp -U flash:w:b.hex:a \r\n";
  }

  // The command, every byte the script writes and then `result`, when given.
  bool ShowsCommandAndFakeOutput(int seconds, const std::string& result = "") {
    const std::string output = CommandAndFakeOutput(kCommand);
    const std::string expected = result.empty() ? output : WithResult(output, result);
    return driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == expected; }, std::chrono::seconds(seconds));
  }
};

TEST_F(ToolFaultTest, ToolKilledMidRun) {
  ASSERT_NO_FATAL_FAILURE(Start("out started\nsleep 60000\nout never\n"));
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT) == std::string(kCommand) + "started\r\n"; },
                                std::chrono::seconds(20)));
  ASSERT_EQ(app_.KillDescendants(), 1);
  WaitForRunEnd(20);
  const std::string killed = std::string(kCommand) + "started\r\n\r\n写芯片失败（avrdude 退出码 9）。\r\n";
  EXPECT_EQ(app_.Text(IDC_OUTPUT), killed);
  EXPECT_TRUE(TakesCommandsAgain());
}

TEST_F(ToolFaultTest, ToolThatLingersAfterClosingItsOutput) {
  ASSERT_NO_FATAL_FAILURE(Start("out before closing\nclose-output\nsleep 20000\n"));
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(ShowsCommandAndFakeOutput(20, "结果不明：avrdude 已关闭输出，但仍在运行。")) << app_.Text(IDC_OUTPUT);
  // The run is over, and the tool is ended: lingering, it could hold the USBasp the next run needs.
  EXPECT_TRUE(driver::WaitUntil([&] { return TakesCommandsAgain(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(driver::WaitUntil([&] { return app_.ChildProcesses() == 0; }, std::chrono::seconds(10)))
      << "the lingering tool still runs";
  EXPECT_EQ(FakeRunsEnded(), runsBefore_) << "the tool ended by itself, not by Burnlark";
}

TEST_F(ToolFaultTest, GrandchildThatHoldsThePipe) {
  // The grandchild speaks once it runs, about when the tool exits, and again
  // 1.4 s later: within the 2 s the output may stay quiet after the tool's
  // exit before the run ends, but past half of it. It outlives every wait
  // below by far; TearDown ends it.
  driver::WriteFileBytes(Path("grandchild.script"), "out from the grandchild\nsleep 1400\nout again\nsleep 90000\n");
  ASSERT_NO_FATAL_FAILURE(Start("spawn grandchild.script\nout from the tool\nexit 0\n"));
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  ASSERT_TRUE(driver::WaitUntil([&] { return app_.Text(IDC_OUTPUT).find("from the grandchild") != std::string::npos; },
                                std::chrono::seconds(20)))
      << "the run ended before the grandchild spoke: " << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(app_.Responds(1000));
  // The tool has exited and its output has gone quiet: the run ends although
  // the grandchild keeps the pipe open.
  const std::string expected =
      WithResult(std::string(kCommand) + "from the tool\r\nfrom the grandchild\r\nagain\r\n",
                 std::string(kSuccess) + "\r\n（avrdude 已退出，但它启动的程序仍占着输出，之后的输出不再显示。）");
  ASSERT_TRUE(WaitForInputsBack(15)) << "the run did not end";
  EXPECT_TRUE(app_.Text(IDC_OUTPUT) == expected)
      << "the run ended while the grandchild still spoke within 2 s of its last output:\n"
      << app_.Text(IDC_OUTPUT);
  EXPECT_TRUE(driver::WaitUntil([&] { return TakesCommandsAgain(); }, std::chrono::seconds(15)));
  EXPECT_EQ(FakeRunsEnded(), runsBefore_ + 1) << "the grandchild ended before the check";
}

TEST_F(ToolFaultTest, TenMegabytesOfOutput) {
  ASSERT_NO_FATAL_FAILURE(Start("burst out 10485760\nout end of the flood\n"));
  ASSERT_TRUE(app_.Click(IDC_WRITE_CHIP));
  // While the flood is read, the dialog keeps answering. How fast it answers
  // is bench_write's figure; this only tells an answer from a frozen window.
  int checks = 0;
  ASSERT_TRUE(driver::WaitUntil(
      [&] {
        if (FakeRunsEnded() > runsBefore_) return true;
        EXPECT_TRUE(app_.Responds(5000)) << "the dialog did not answer for 5 s during the flood";
        ++checks;
        Sleep(300);
        return false;
      },
      std::chrono::seconds(120)));
  EXPECT_GT(checks, 0);
  ASSERT_TRUE(WaitForInputsBack(300)) << "the run did not end";
  EXPECT_TRUE(app_.Text(IDC_OUTPUT) == WithResult(CommandAndFakeOutput(kCommand), kSuccess))
      << "the output area differs from what the tool wrote";
  WaitForRunEnd();
  EXPECT_TRUE(TakesCommandsAgain());
}

TEST_F(ToolFaultTest, RepeatedRunsLeaveNoHandleBehind) {
  ASSERT_NO_FATAL_FAILURE(Start("out line one\nerr line two\n"));
  for (int run = 0; run < 5; ++run) {
    app_.SetText(IDC_FLASH_FILE, "a.hex");
    const std::string shown = WriteChipAndWait(kCommand);
    EXPECT_EQ(shown, AfterSuccessfulRun(kCommand));
  }
}

}  // namespace
