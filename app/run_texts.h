// What the main window says about a run, from the string table: the result
// line and the help after the tool's output, why the tool did not start, the
// status line, and the names it refuses.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "line/operator_line.h"
#include "programmer/chip_watch.h"
#include "programmer/run_engine.h"
#include "winfw/status_text.h"

struct StatusLine {
  std::string text;
  winfw::StatusText::Tone tone = winfw::StatusText::Tone::Plain;
};

// What a run was for, as its result line names it.
enum class RunPurpose { Write, FuseRead };

// Appends the result of a run after its output (`memories` 0 for a run that
// writes nothing), with help for each failure the output tells of; `hungMs`
// not 0: the run was ended as hung. Returns where the result line starts.
std::size_t AppendResult(std::string& output, const programmer::RunOutcome& outcome, int memories, line::Millis hungMs,
                         RunPurpose purpose = RunPurpose::Write);
// Appends the help for each failure the run's output tells of, but those
// `passedOver`: a check's own result line says them better.
void AppendHelp(std::string& output, const programmer::RunOutcome& outcome,
                std::initializer_list<programmer::KnownFailure> passedOver = {});
// " · " and the short name of the run's first failure; empty when it had none.
std::string ShortFailureName(const programmer::RunOutcome& outcome);
// Appends why the tool did not start.
void AppendStartFailure(std::string& output, unsigned long error);

StatusLine RunningStatus(int permille);
StatusLine OutcomeStatus(const programmer::RunOutcome& outcome, int memories, line::Millis hungMs);
StatusLine WatchStatus(programmer::ChipWatch::Shown shown, const std::string& passedOverPart, bool lastSucceeded);

// Refuses names that the code page cannot hold. Each is shown whole, and the
// characters at fault by their code points as well, since the message font
// may have no picture of them.
std::wstring NotInCodePageMessage(const std::vector<std::wstring>& names);
