// config.ini's [Options]: choices that are no file or chip, read by their own rules.
#pragma once

#include <string>

namespace settings {

inline constexpr char kSectionOptions[] = "Options";
// "0": a failed write shows only its help, never a question about a fix.
inline constexpr char kKeyAskFixes[] = "AskFixes";
inline constexpr char kAskFixesOff[] = "0";
inline constexpr char kAskFixesOn[] = "1";

// Whether to ask about fixes, from AskFixes's value as read ("" when missing):
// only a 0, blanks and a "; comment" around it allowed, turns the questions
// off; a missing or mistyped value keeps them, as a beginner needs them.
bool AsksFixes(const std::string& value);

}  // namespace settings
