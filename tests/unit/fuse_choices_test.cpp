// The fuse window's rows as named choices, in Chinese from the string table
// where the phrase dictionary fits and in the device data's English where not.
#include "fuses/fuse_choices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

// The string table as Burnlark.rc writes it (UTF-8 here; the exe holds the same texts).
class StringTable {
 public:
  StringTable() {
    std::map<std::string, unsigned> ids;
    std::ifstream header(BURNLARK_RESOURCE_H);
    const std::regex define(R"(^#define\s+(IDS_\w+)\s+(\d+)\s*$)");
    for (std::string line; std::getline(header, line);) {
      std::smatch m;
      if (std::regex_match(line, m, define)) ids[m[1]] = static_cast<unsigned>(std::stoul(m[2]));
    }
    std::ifstream rc(BURNLARK_RC);
    const std::regex entry(R"re(^\s+(\w+)\s+"(.*)"\s*$)re");
    for (std::string line; std::getline(rc, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, entry)) continue;
      const std::string key = m[1];
      if (ids.count(key))
        texts_[ids[key]] = m[2];
      else if (std::isdigit(static_cast<unsigned char>(key[0])))
        texts_[static_cast<unsigned>(std::stoul(key))] = m[2];
    }
  }
  std::string operator()(unsigned id) const {
    const auto found = texts_.find(id);
    return found == texts_.end() ? std::string() : found->second;
  }

 private:
  std::map<unsigned, std::string> texts_;
};

const StringTable& Texts() {
  static const StringTable table;
  return table;
}

fuses::TextOf TextOf() {
  return [](unsigned id) { return Texts()(id); };
}

TEST(FuseChoicesTest, PhrasesAreTranslatedByTheirKnownBeginningsAndEnds) {
  const struct {
    const char* english;
    const char* chinese;
  } cases[] = {
      {"int RC osc 8 MHz", "内部 RC 振荡器 8 MHz"},
      {"startup time: 6 CK + 0 ms", "启动时间 6 CK + 0 ms"},
      {"startup time PWRDWN/RESET: 6 CK/14 CK + 65 ms", "启动时间（掉电/复位） 6 CK/14 CK + 65 ms"},
      {"brownout detection at 2.7 V", "掉电检测电压 2.7 V"},
      {"brownout detection disabled", "掉电检测：关闭"},
      {"boot size 1024 bytes", "引导区大小 1024 字节"},
      {"boot address 0x7c00", "引导区地址 0x7c00"},
      {"ext crystal osc 8.0+ MHz", "外部晶体振荡器 8.0+ MHz"},
      {"ext crystal/resonator medium freq", "外部中频晶体/谐振器"},
      {"PLL clock/4", "PLL 时钟/4"},
      {"no memory lock features enabled", "不加密"},
      {"further programming disabled", "禁止再编程"},
      {"SPM prohibited in application section", "禁止 SPM 写入：应用区"},
      {"boot lock bits: boot section", "引导加密位：引导区"},
      {"serial programming disabled (warning: might brick the board)",
       "ISP 串行编程：关闭（警告：芯片可能再也不能编程）"},
      {"reset pin configured as GPIO PB5 (warning: external reset disabled)",
       "复位引脚作普通 I/O PB5（警告：外部复位被禁用，不能再用 ISP）"},
      {"debugWIRE enabled", "debugWIRE：启用"},
      {"ATmega103 compatibility mode enabled", "ATmega103 兼容模式：启用"},
      // A word that only begins like a known one is no match.
      {"RCEN set", "RCEN set"},
      {"PSC0UTnB reset value 1", "PSC0UTnB reset value 1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fuses::TranslatePhrase(c.english, TextOf()), c.chinese) << c.english;
  // Without the string table's Chinese the English stays whole.
  EXPECT_EQ(fuses::TranslatePhrase("boot size 1024 bytes", [](unsigned) { return std::string(); }),
            "boot size 1024 bytes");
}

fuses::ShownBytes Bytes(std::uint8_t low, std::uint8_t high, std::uint8_t extended, std::uint8_t lock) {
  fuses::ShownBytes bytes;
  bytes.byte[0] = low;
  bytes.byte[1] = high;
  bytes.byte[2] = extended;
  bytes.byte[fuses::kLockByte] = lock;
  return bytes;
}

TEST(FuseChoicesTest, EachItemIsARowSingleBitsTicksFieldsNamedChoices) {
  const fuses::FusePart& m328p = *fuses::FindFusePart("m328p");
  const auto rows = fuses::ChoiceRows(m328p, Bytes(0x62, 0xD9, 0xF8, 0xFC), TextOf());
  ASSERT_EQ(rows.size(), 14u);
  const struct {
    const char* name;
    bool tick, ticked;
    int value, named;
    const char* valueText;
  } want[] = {
      {"SUT_CKSEL", false, false, 0x22, 31, "内部 RC 振荡器 8 MHz; 启动时间（掉电/复位） 6 CK/14 CK + 65 ms"},
      {"CKDIV8", true, true, 0, 0, "系统时钟分频系数 8"},
      {"SPIEN", true, true, 0, 0, "ISP 串行编程：启用"},
      {"RSTDISBL", true, false, 1, 1, "复位引脚作外部复位"},
      {"BOOTSZ", false, false, 0, 0, "引导区大小 4096 字节; 引导区地址 0x7000"},
      // 0 is no brown-out level the ATmega328P has.
      {"BODLEVEL", false, false, 0, -1, "（不是已命名的取值）"},
      {"LB", false, false, 0, 0, "禁止再编程和校验（读出）"},
      {"BLB0", false, false, 3, 3, "不限制 SPM 和 LPM：应用区"},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const fuses::ChoiceRow& r) { return r.name == w.name; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->tick, w.tick);
    EXPECT_EQ(row->ticked, w.ticked);
    EXPECT_EQ(row->value, w.value);
    EXPECT_EQ(row->named, w.named);
    EXPECT_EQ(row->valueText, w.valueText);
  }
  EXPECT_EQ(rows[0].itemText, "时钟源");

  const auto options = fuses::ChoiceOptions(m328p, fuses::FindItem(m328p, "BODLEVEL"), TextOf());
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0].value, 4);
  EXPECT_EQ(options[0].text, "掉电检测电压 4.3 V");
  EXPECT_EQ(options[3].value, 7);
}

TEST(FuseChoicesTest, AChoiceChangesOnlyItsOwnBits) {
  const fuses::FusePart& m328p = *fuses::FindFusePart("m328p");
  const fuses::ShownBytes factory = Bytes(0x62, 0xD9, 0xFF, 0xFF);
  const struct {
    const char* item;
    int value;
    fuses::ShownBytes after;
  } cases[] = {
      {"SUT_CKSEL", 0x3F, Bytes(0x7F, 0xD9, 0xFF, 0xFF)},
      {"SUT_CKSEL", 0x00, Bytes(0x40, 0xD9, 0xFF, 0xFF)},
      {"BOOTSZ", 3, Bytes(0x62, 0xDF, 0xFF, 0xFF)},
      {"BODLEVEL", 5, Bytes(0x62, 0xD9, 0xFD, 0xFF)},
      {"LB", 0, Bytes(0x62, 0xD9, 0xFF, 0xFC)},
      {"BLB1", 0, Bytes(0x62, 0xD9, 0xFF, 0xCF)},
      // Bits beyond the field stay as they were.
      {"BOOTSZ", 0xFF, Bytes(0x62, 0xDF, 0xFF, 0xFF)},
  };
  for (const auto& c : cases) {
    const fuses::ShownBytes after = fuses::WithChoice(m328p, factory, fuses::FindItem(m328p, c.item), c.value);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(after.byte[b], c.after.byte[b]) << c.item << " byte " << b;
  }
  const fuses::ShownBytes same = fuses::WithChoice(m328p, factory, 99, 0);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(same.byte[b], factory.byte[b]);
}

}  // namespace
