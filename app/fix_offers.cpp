/*
 * Turns a proposed fix into a question for the user and brings back the answer, keeps the setting
 * that silences such questions, and describes the driver state of the USBasps present. AskAboutFix
 * builds the text and, when there is something to pick, a list, then runs the dialog modally. The
 * picked index refers to the question's own list of parts. The setting is not cached: it is read
 * from and written to the ini file on each call.
 */
#include "app/fix_offers.h"

#include "app/fix_question_dialog.h"
#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "programmer/usb_devices_win.h"
#include "resources/resource.h"
#include "settings/options.h"
#include "settings/settings_file.h"
#include "winfw/app.h"
#include "winfw/file_bytes.h"

namespace {

// The part as the question names it: "ATtiny2313（t2313）", or the id alone when it has no description.
std::string PartChoice(const programmer::AvrPart& part) {
  if (part.desc.empty() || part.desc == part.id) return part.id;
  return winfw::FormatResourceStrings(IDS_FIX_PART_CHOICE, {part.desc, part.id});
}

}  // namespace

line::FixAnswer AskAboutFix(HWND owner, const programmer::FixQuestion& question, const std::string& entry,
                            programmer::ChipCheck check) {
  const bool checks = check != programmer::ChipCheck::None;
  const bool identifies = check == programmer::ChipCheck::Identify;
  using Kind = programmer::FixQuestion::Kind;
  std::string text;
  std::vector<std::string> choices;
  const std::string part = programmer::EntryPart(entry, mbcs::IsLeadByteCp936);
  switch (question.kind) {
    case Kind::SlowerClock: {
      // A second offer follows a retry that had a -B of its own already.
      const bool again = question.option != "-B 32";
      text = checks ? winfw::FormatResourceString(IDS_CHECK_ASK_SLOWER_CLOCK, question.option)
                    : winfw::FormatResourceStrings(again ? IDS_FIX_ASK_SLOWER_AGAIN : IDS_FIX_ASK_SLOWER_CLOCK,
                                                   {question.option, question.entry});
      break;
    }
    case Kind::OtherPart:
      // Identify shows the list even for a single candidate, because it asks which part the chip
      // is and not whether to switch to it.
      if (identifies) {
        text = winfw::LoadResourceString(IDS_IDENTIFY_PICK_PART);
        // One choice for each part, in the same order: the dialog returns only an index, and
        // skipping or sorting here would make it point to another part.
        for (const programmer::AvrPart& candidate : question.parts) choices.push_back(PartChoice(candidate));
      } else if (question.parts.size() == 1) {
        // With one candidate there is nothing to pick. No list is built and the answer's index
        // stays 0, which is this part.
        const programmer::AvrPart& found = question.parts.front();
        text = winfw::FormatResourceStrings(
            IDS_FIX_ASK_OTHER_PART, {found.desc.empty() ? found.id : found.desc, found.id, part, found.id, found.id});
      } else {
        text = winfw::FormatResourceString(IDS_FIX_ASK_PICK_PART, part);
        for (const programmer::AvrPart& candidate : question.parts) choices.push_back(PartChoice(candidate));
      }
      break;
    case Kind::KeepEntry:
      text = winfw::FormatResourceStrings(IDS_FIX_ASK_KEEP_ENTRY, {question.entry, question.entry});
      break;
    case Kind::None:
      // Without a question no dialog opens, and the caller gets a default answer.
      return {};
  }
  // The "don't ask again" box is left out only when identify asks for a part, since that question
  // is not a fix.
  CFixQuestionDlg dialog(text, choices, !identifies || question.kind != Kind::OtherPart);
  line::FixAnswer answer;
  // Any result other than IDYES counts as no. The pick and the check box are copied either way, so
  // a user can decline and stop the questions at once.
  answer.yes = dialog.DoModal(owner) == IDYES;
  answer.picked = dialog.Picked();
  answer.stopAsking = dialog.StopAsking();
  return answer;
}

bool FixAdviceBesideProgram::AsksFixes() {
  // A missing key comes back as an empty string, and settings::AsksFixes decides what that means.
  return settings::AsksFixes(settings::ReadValue(iniPath_, settings::kSectionOptions, settings::kKeyAskFixes, ""));
}

void FixAdviceBesideProgram::StopAskingFixes() {
  settings::WriteValue(iniPath_, settings::kSectionOptions, settings::kKeyAskFixes, settings::kAskFixesOff);
}

std::string UsbaspDriverCaseText() {
  using Case = programmer::UsbaspDriverCase;
  // The devices are looked up anew on each call, so replugging or a new driver shows in the next
  // text.
  switch (programmer::ClassifyUsbaspDrivers(programmer::PresentUsbasps())) {
    case Case::NoDevice:
      return winfw::LoadResourceString(IDS_FIX_USB_NO_DEVICE);
    case Case::NoUsableDriver:
      return winfw::LoadResourceString(IDS_FIX_USB_NO_DRIVER);
    case Case::Libusb0Driver:
      return winfw::LoadResourceString(IDS_FIX_USB_LIBUSB0);
    case Case::DriverFine:
      return winfw::LoadResourceString(IDS_FIX_USB_DRIVER_FINE);
  }
  // Reached only by a value that the switch does not list.
  return {};
}
