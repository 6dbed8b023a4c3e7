/*
 * Loads and parses avrdude.conf at most once per object and hands out a pointer into the cached
 * result. The pointer holds only while the object lives, and callers must test it for null.
 */
#include "app/avrdude_conf_beside.h"

#include <windows.h>

#include <string>

#include "base/mbcs_text_win.h"
#include "base/module_path.h"
#include "winfw/app.h"
#include "winfw/file_bytes.h"

namespace {

// The real file is about 0.5 MB; anything far larger is no avrdude.conf.
constexpr std::size_t kMaxConfBytes = 16u << 20;

}  // namespace

const programmer::AvrdudeConf* AvrdudeConfBesideProgram::For(const std::vector<programmer::FailureFinding>& findings) {
  bool wrongChip = false;
  for (const programmer::FailureFinding& finding : findings) {
    wrongChip = wrongChip || finding.kind == programmer::KnownFailure::WrongChip;
  }
  return wrongChip ? Parts() : nullptr;
}

const programmer::AvrdudeConf* AvrdudeConfBesideProgram::Parts() {
  if (!read_) {
    // Set before the attempt, so a failure is remembered as well: a file that turns up later is
    // not noticed by this object.
    read_ = true;
    const std::string name = mbcs::FolderOf(winfw::ModuleFileName(), mbcs::IsLeadByteCp936) + "\\avrdude.conf";
    DWORD error = 0;
    if (const std::optional<std::string> text = winfw::ReadWholeFile(name, kMaxConfBytes, error))
      conf_ = programmer::ReadAvrdudeConf(*text).conf;
  }
  return conf_ ? &*conf_ : nullptr;
}
