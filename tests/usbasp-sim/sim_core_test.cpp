// The simulator core without libusb or avrdude: USBasp requests in, chip state out.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "avr_chip.h"
#include "sim_config.h"
#include "state_files.h"
#include "usbasp_device.h"

namespace fs = std::filesystem;
using namespace usbasp_sim;

namespace {

constexpr uint8_t kIn = 0xC0;   // vendor, device, IN
constexpr uint8_t kOut = 0x40;  // vendor, device, OUT

// mkdtemp replaces the X's in the string itself, so the returned text is the name of the folder it
// made. The caller has to remove that folder. A failure is recorded, but the test goes on with the
// unchanged template.
std::string freshDir() {
  std::string tmpl = (fs::temp_directory_path() / "usbasp-sim-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

// A file that cannot be opened reads as an empty vector, so a size check on the result also
// notices a missing file.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A USBasp with the named chip behind it, connected and in programming mode.
struct Rig {
  // Connecting belongs to the constructor, so a test starts in programming mode. It runs in the
  // body, after the members are initialised; that way the answer it stores in enable_answer is not
  // overwritten by the initial value.
  explicit Rig(const char* chip, std::string dir = "")
      : device(std::make_unique<AvrChip>(*findChipModel(chip), std::move(dir))) {
    connect();
  }
  // target() is null for a device without a chip. Here the constructor passes one in, so it can be
  // dereferenced.
  AvrChip& chip() { return *device.target(); }
  // The size of buf is the length asked for. The result is the number of bytes answered or a
  // negative errno value.
  int in(uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t>& buf) {
    return device.control(kIn, request, value, index, buf.data(), static_cast<int>(buf.size()));
  }
  // data is a copy because control() takes a pointer to writable bytes for both directions; the
  // caller's vector stays as it was.
  int out(uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t> data) {
    return device.control(kOut, request, value, index, data.data(), static_cast<int>(data.size()));
  }
  // Connect has to come first, as EnableProg talks to the chip over the connection it sets up. The
  // first byte answered is 0 when the chip entered programming mode and 1 when it did not.
  void connect() {
    std::vector<uint8_t> b(4);
    in(req::Connect, 0, 0, b);
    in(req::EnableProg, 0, 0, b);
    enable_answer = b[0];
  }
  // The four instruction bytes travel in the request's value and index, low byte first: 0xAC, 0x53
  // become the value 0x53AC. The reply holds what the chip sent back during each of the four
  // bytes.
  IspBytes isp(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    std::vector<uint8_t> r(4);
    EXPECT_EQ(in(req::Transmit, uint16_t(a | b << 8), uint16_t(c | d << 8), r), 4);
    return {r[0], r[1], r[2], r[3]};
  }
  std::vector<uint8_t> readFlash(uint16_t addr, int len) {
    std::vector<uint8_t> b(static_cast<size_t>(len));
    EXPECT_EQ(in(req::ReadFlash, addr, 0, b), len);
    return b;
  }
  void writeFlash(uint16_t addr, uint32_t page, uint8_t flags, const std::vector<uint8_t>& data) {
    // The low byte holds bits 0 to 7 of the page size, the top four bits hold its bits 8 to 11,
    // and the flags sit between them. Page 64 with flag 1 gives 0x0140; page 256 with flags 3
    // gives 0x1300.
    const uint16_t index = uint16_t((page & 0xFF) | ((page & 0xF00) << 4) | (flags << 8));
    EXPECT_EQ(out(req::WriteFlash, addr, index, data), static_cast<int>(data.size()));
  }
  UsbaspDevice device;
  uint8_t enable_answer = 0xEE;
};

// The step of 7 makes neighbouring bytes differ and repeats only after 256 bytes, so data stored
// at a wrong offset within a page shows. Seed 3 starts 3, 10, 17.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// ---- single ISP instructions against each chip's datasheet values
struct IspCase {
  const char* chip;
  IspBytes cmd;
  uint8_t expect;  // the byte avrdude reads, the fourth
};

void PrintTo(const IspCase& c, std::ostream* os) {
  *os << c.chip << " " << std::hex << int(c.cmd[0]) << " " << int(c.cmd[1]) << " " << int(c.cmd[2]);
}

class IspRead : public testing::TestWithParam<IspCase> {};

// A case gets a Rig of its own, so the answers are those of a fresh chip and do not depend on the
// order of the cases.
TEST_P(IspRead, AnswersLikeTheDatasheet) {
  Rig rig(GetParam().chip);
  const IspBytes& c = GetParam().cmd;
  EXPECT_EQ(rig.isp(c[0], c[1], c[2], c[3])[3], GetParam().expect);
}

// 0x30 reads the signature byte chosen by the third byte. 0x50 and 0x58 choose by their second
// byte: 0x50 0x00 is the low fuse, 0x58 0x08 the high fuse, 0x50 0x08 the extended fuse and 0x58
// 0x00 the lock bits.
INSTANTIATE_TEST_SUITE_P(
    Chips, IspRead,
    testing::Values(IspCase{"m8", {0x30, 0, 0, 0}, 0x1E}, IspCase{"m8", {0x30, 0, 1, 0}, 0x93},
                    IspCase{"m8", {0x30, 0, 2, 0}, 0x07}, IspCase{"m8", {0x50, 0x00, 0, 0}, 0xE1},
                    IspCase{"m8", {0x58, 0x08, 0, 0}, 0xD9}, IspCase{"m8", {0x58, 0x00, 0, 0}, 0xFF},
                    IspCase{"t2313", {0x30, 0, 0, 0}, 0x1E}, IspCase{"t2313", {0x30, 0, 1, 0}, 0x91},
                    IspCase{"t2313", {0x30, 0, 2, 0}, 0x0A}, IspCase{"t2313", {0x50, 0x00, 0, 0}, 0x64},
                    IspCase{"t2313", {0x58, 0x08, 0, 0}, 0xDF}, IspCase{"t2313", {0x50, 0x08, 0, 0}, 0xFF},
                    IspCase{"2313", {0x30, 0, 0, 0}, 0x1E}, IspCase{"2313", {0x30, 0, 1, 0}, 0x91},
                    IspCase{"2313", {0x30, 0, 2, 0}, 0x01},
                    // Fresh chips are erased.
                    IspCase{"m8", {0x20, 0x0F, 0xFF, 0}, 0xFF}, IspCase{"t2313", {0xA0, 0, 0x7F, 0}, 0xFF}));

TEST(Isp, ProgramEnableEchoesOnlyWhileConnected) {
  Rig rig("m8");
  EXPECT_EQ(rig.enable_answer, 0);
  // The chip returns the second byte, 0x53, while the third is sent, which is how a programmer
  // knows that it is in step with the chip.
  EXPECT_EQ(rig.isp(0xAC, 0x53, 0, 0)[2], 0x53);
  std::vector<uint8_t> b(4);
  rig.in(req::Disconnect, 0, 0, b);
  // After Disconnect the transfer itself still succeeds with four bytes, but they are zero because
  // no chip answers.
  EXPECT_EQ(rig.isp(0xAC, 0x53, 0, 0)[2], 0x00);
  EXPECT_EQ(rig.isp(0x30, 0, 0, 0)[3], 0x00);
}

// ---- page-buffered flash writes as the USBasp firmware does them
struct PageCase {
  const char* name;
  const char* chip;
  // A block starts where the one before it ended.
  std::vector<std::pair<uint16_t, uint8_t>> blocks;  // (length, flags) from address 0
  size_t committed;                                  // leading bytes that must have reached flash
};

void PrintTo(const PageCase& p, std::ostream* os) { *os << p.name; }

class FlashBlocks : public testing::TestWithParam<PageCase> {};

// The firmware fills the chip's page buffer and programs it when a page is full or when the block
// flagged as the last ends. The test checks which bytes have reached flash, not only what the
// requests returned.
TEST_P(FlashBlocks, CommitAtPageEndOrLastBlock) {
  const PageCase& p = GetParam();
  Rig rig(p.chip);
  const uint32_t page = rig.chip().model().flash_page;
  // 600 bytes reach beyond the longest layout, 456, so the loop at the end also looks at flash
  // that no block touched.
  const std::vector<uint8_t> data = pattern(600, 3);
  uint16_t addr = 0;
  for (auto [len, flags] : p.blocks) {
    // The slice starts at addr, so a byte that was committed at address i equals data[i].
    rig.writeFlash(addr, page, flags, std::vector<uint8_t>(data.begin() + addr, data.begin() + addr + len));
    addr = uint16_t(addr + len);
  }
  const std::vector<uint8_t>& flash = rig.chip().flash();
  // Bytes from committed on have to be 0xFF still, so a page programmed too early fails just as a
  // missing one does.
  for (size_t i = 0; i < 600; ++i) ASSERT_EQ(flash[i], i < p.committed ? data[i] : 0xFF) << p.name << " byte " << i;
}

// In the crossing layout the first 200 bytes fill three pages, 192, and leave 8 in the buffer. The
// next 200 bring the total to 400, of which 384 are committed, and the final 56 flagged as last
// bring all 456 into flash.
INSTANTIATE_TEST_SUITE_P(Layouts, FlashBlocks,
                         testing::Values(
                             // avrdude 7.1: one block per page, FIRST flag only.
                             PageCase{"m8 whole pages", "m8", {{64, 1}, {64, 1}, {64, 1}}, 192},
                             PageCase{"t2313 whole pages", "t2313", {{32, 1}, {32, 1}}, 64},
                             PageCase{"half page stays in the buffer", "m8", {{32, 1}}, 0},
                             PageCase{"second half commits", "m8", {{32, 1}, {32, 0}}, 64},
                             PageCase{"LAST commits a partial page", "m8", {{40, 3}}, 40},
                             PageCase{"200-byte blocks cross pages", "m8", {{200, 1}, {200, 0}, {56, 2}}, 456},
                             PageCase{"tail waits for LAST", "m8", {{200, 1}}, 192}),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in the name of a
                           // case, so the blanks and hyphens of the readable names are replaced.
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The device's side of the layout that Rig::writeFlash packs. In 0x1300 the low byte is 0 and the
// top digit supplies 0x100, so the page has 256 bytes.
TEST(Flash, WriteIndexLayout) {
  EXPECT_EQ(pageSizeOf(0x0140), 64u);
  EXPECT_EQ(blockFlagsOf(0x0140), kBlockFirst);
  EXPECT_EQ(pageSizeOf(0x1300), 256u);
  EXPECT_EQ(blockFlagsOf(0x1300), kBlockFirst | kBlockLast);
}

TEST(Flash, ProgrammingWithoutEraseOnlyClearsBits) {
  Rig rig("m8");
  rig.writeFlash(0, 64, 3, std::vector<uint8_t>(64, 0xF0));
  // Programming can only turn ones into zeros, so the second write leaves the bits set in both:
  // 0xF0 & 0x3C is 0x30.
  rig.writeFlash(0, 64, 3, std::vector<uint8_t>(64, 0x3C));
  EXPECT_EQ(rig.readFlash(0, 64), std::vector<uint8_t>(64, 0x30));
  // 0xAC 0x80 is the chip erase, the one step here that sets bits again.
  rig.isp(0xAC, 0x80, 0, 0);
  EXPECT_EQ(rig.readFlash(0, 64), std::vector<uint8_t>(64, 0xFF));
}

TEST(Flash, LongAddressOverridesValue) {
  Rig rig("m8");
  const std::vector<uint8_t> data = pattern(64, 9);
  std::vector<uint8_t> b(4);
  // 0x1FC0 is 8128, the start of the last 64-byte page in the ATmega8's 8192 bytes. The write and
  // the read below both pass address 0, which has to be ignored.
  rig.in(req::SetLongAddress, 0x1FC0, 0, b);
  rig.writeFlash(0, 64, 1, data);
  // Sent again so that the read starts at the same page, wherever the write left the address.
  rig.in(req::SetLongAddress, 0x1FC0, 0, b);
  EXPECT_EQ(rig.readFlash(0, 64), data);
  // Looks at the end of the flash itself; the read alone would also agree if both requests had
  // used address 0.
  EXPECT_EQ(std::vector<uint8_t>(rig.chip().flash().end() - 64, rig.chip().flash().end()), data);
}

// 0x40 carries the low byte of a word and 0x48 the high one. Word 0x03FF is 1023, so the bytes
// land at 2046 and 2047. No page write follows, because this part has no page buffer to commit.
TEST(Flash, ByteWisePartStoresOnLoad) {
  Rig rig("2313");
  rig.isp(0x40, 0x03, 0xFF, 0x12);
  rig.isp(0x48, 0x03, 0xFF, 0x34);
  EXPECT_EQ(rig.chip().flash()[2046], 0x12);
  EXPECT_EQ(rig.chip().flash()[2047], 0x34);
}

TEST(Eeprom, ByteAndPageWrites) {
  Rig rig("t2313");
  // 0x7E and 0x7F are the last two of the ATtiny2313's 128 EEPROM bytes, so the write has to end
  // exactly at the end of the memory.
  EXPECT_EQ(rig.out(req::WriteEeprom, 0x7E, 0x0104, {0xAB, 0xCD}), 2);
  std::vector<uint8_t> b(2);
  EXPECT_EQ(rig.in(req::ReadEeprom, 0x7E, 0, b), 2);
  EXPECT_EQ(b, (std::vector<uint8_t>{0xAB, 0xCD}));
  // Page mode programs only the loaded bytes.
  rig.isp(0xC1, 0, 1, 0x11);
  rig.isp(0xC1, 0, 3, 0x33);
  // Programs the loaded offsets into the page at 0x10: 0x11 and 0x13 change, while 0x10 and 0x12
  // keep the erased value.
  rig.isp(0xC2, 0, 0x10, 0);
  const std::vector<uint8_t>& e = rig.chip().eeprom();
  EXPECT_EQ((std::vector<uint8_t>(e.begin() + 0x10, e.begin() + 0x14)), (std::vector<uint8_t>{0xFF, 0x11, 0xFF, 0x33}));
}

// ---- fuses, lock bits and chip erase
TEST(Fuses, SpienStaysAndRstdisblShutsIspOut) {
  Rig rig("m8");
  rig.isp(0xAC, 0xA8, 0, 0x7F);  // SPIEN unprogrammed, RSTDISBL programmed
  // 0x7F was sent but 0x5F is stored: bit 5, SPIEN, cannot be changed over ISP and stays 0, which
  // means programmed.
  EXPECT_EQ(rig.chip().fuses().high, 0x5F);
  // This answer dates from the connection made before the fuse was written. RSTDISBL shuts the
  // chip out only at the next connect, which is why the test disconnects and connects again below.
  EXPECT_EQ(rig.enable_answer, 0);
  std::vector<uint8_t> b(4);
  rig.in(req::Disconnect, 0, 0, b);
  rig.connect();
  EXPECT_EQ(rig.enable_answer, 1);
}

// The ATtiny2313 has one fuse in this byte, bit 0. Writing 0x00 therefore stores 0xFE, and the
// read instruction has to show the same.
TEST(Fuses, ExtendedFuseKeepsUnusedBitsSet) {
  Rig rig("t2313");
  rig.isp(0xAC, 0xA4, 0, 0x00);
  EXPECT_EQ(rig.chip().fuses().ext, 0xFE);
  EXPECT_EQ(rig.isp(0x50, 0x08, 0, 0)[3], 0xFE);
}

TEST(Lock, LockedChipRefusesWritesUntilErased) {
  Rig rig("m8");
  // Data written before locking gives the later checks something to hide and something to erase.
  rig.writeFlash(0, 64, 3, pattern(64, 1));
  rig.out(req::WriteEeprom, 0, 0, {0x42});
  // 0xAC 0xE0 writes the lock bits; 0xFC programs both of the two lowest, which blocks writing as
  // well as reading back.
  rig.isp(0xAC, 0xE0, 0, 0xFC);
  EXPECT_EQ(rig.isp(0x58, 0x00, 0, 0)[3], 0xFC);
  rig.isp(0xAC, 0xE0, 0, 0xFF);  // lock bits cannot be unprogrammed
  EXPECT_EQ(rig.chip().fuses().lock, 0xFC);
  // The page, the EEPROM byte and the low fuse are written at places or with values not used
  // before. The expected 0xFF, 0xFF and 0xE1 are thus the values from before these three attempts.
  rig.writeFlash(64, 64, 3, pattern(64, 2));
  rig.out(req::WriteEeprom, 1, 0, {0x43});
  rig.isp(0xAC, 0xA0, 0, 0x00);
  EXPECT_EQ(rig.chip().flash()[64], 0xFF);
  EXPECT_EQ(rig.chip().eeprom()[1], 0xFF);
  EXPECT_EQ(rig.chip().fuses().low, 0xE1);
  EXPECT_EQ(rig.readFlash(0, 64), std::vector<uint8_t>(64, 0xFF));  // verification disabled
  // Chip erase is the only way out of the lock. EESAVE is not programmed by default, so the EEPROM
  // byte 0x42 goes with it.
  rig.isp(0xAC, 0x80, 0, 0);
  EXPECT_EQ(rig.chip().fuses().lock, 0xFF);
  EXPECT_EQ(rig.chip().eeprom()[0], 0xFF);
}

TEST(Erase, EesaveKeepsEeprom) {
  Rig rig("m8");
  rig.out(req::WriteEeprom, 5, 0, {0x55});
  // 0xD1 differs from the default 0xD9 in bit 3 alone, so EESAVE is the one fuse that changes.
  rig.isp(0xAC, 0xA8, 0, 0xD1);  // EESAVE programmed
  rig.isp(0xAC, 0x80, 0, 0);
  EXPECT_EQ(rig.chip().eeprom()[5], 0x55);
}

// ---- persistence
TEST(State, SurvivesANewProcessAndLeavesNoTempFiles) {
  // The inner folder does not exist yet, so the chip has to create it before it can store
  // anything.
  const std::string dir = freshDir() + "/nested";
  const std::vector<uint8_t> data = pattern(64, 5);
  {
    // The Rig ends with this block, before another chip opens the folder, as one avrdude process
    // ends before the next starts.
    Rig rig("t2313", dir);
    // Only the second page is written; the file then has to hold the erased first page too, or the
    // data would come back at the wrong address.
    rig.writeFlash(32, 32, 1, std::vector<uint8_t>(data.begin(), data.begin() + 32));
    rig.out(req::WriteEeprom, 3, 0, {0x99});
    rig.isp(0xAC, 0xA0, 0, 0x5A);
  }
  // Given nothing but the folder, so what it shows can only come from the stored files.
  AvrChip again(*findChipModel("t2313"), dir);
  EXPECT_EQ(std::vector<uint8_t>(again.flash().begin() + 32, again.flash().begin() + 64),
            std::vector<uint8_t>(data.begin(), data.begin() + 32));
  EXPECT_EQ(again.flash()[0], 0xFF);
  EXPECT_EQ(again.eeprom()[3], 0x99);
  EXPECT_EQ(again.fuses().low, 0x5A);
  // The whole flash is stored, all 2048 bytes, although only 32 were written.
  EXPECT_EQ(readFile(dir + "/flash.bin").size(), 2048u);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  // The folder to remove is the parent, which freshDir made; removing dir alone would leave it
  // behind.
  fs::remove_all(fs::path(dir).parent_path());
}

TEST(State, ShortFilesReadAsErasedTailAndDefaultFuses) {
  const std::string dir = freshDir();
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the chip reads it.
  std::ofstream(dir + "/flash.bin", std::ios::binary) << "\x12\x34";
  std::ofstream(dir + "/fuses.bin", std::ios::binary) << "\xE4";
  AvrChip chip(*findChipModel("m8"), dir);
  EXPECT_EQ(chip.flash()[1], 0x34);
  EXPECT_EQ(chip.flash()[2], 0xFF);
  EXPECT_EQ(chip.fuses().low, 0xE4);
  // The one-byte fuse file supplies the low fuse only; the high one falls back to the ATmega8's
  // default.
  EXPECT_EQ(chip.fuses().high, 0xD9);
  fs::remove_all(dir);
}

TEST(State, UnwritableFolderIsReportedNotFatal) {
  // No folder can be made under /proc, whoever runs the test, so storing has to fail there.
  AvrChip chip(*findChipModel("m8"), "/proc/usbasp-sim-cannot-exist");
  // The chip is driven without a USBasp here: reset first, then program enable, since it takes
  // instructions only in programming mode. The erase then gives it a state to store.
  chip.setReset(true);
  chip.transmit({0xAC, 0x53, 0, 0});
  chip.transmit({0xAC, 0x80, 0, 0});
  EXPECT_FALSE(chip.persistError().empty());
}

// ---- requests a real USBasp would refuse
struct BadRequest {
  const char* name;
  uint8_t type, request;
  uint16_t value, index;
  int length;
  bool null_data;
  // 0 is an empty answer, as for a request the firmware does not know; a negative value is an
  // errno.
  int expect;
};

void PrintTo(const BadRequest& r, std::ostream* os) { *os << r.name; }

class Refused : public testing::TestWithParam<BadRequest> {};

// One page is programmed first, so a request that erased or overwrote flash would show in the
// comparison. The echo at the end proves that the device still works after the refusal.
TEST_P(Refused, FailsLikeTheDeviceAndChangesNothing) {
  const BadRequest& r = GetParam();
  Rig rig("m8");
  rig.writeFlash(0, 64, 3, pattern(64, 4));
  const std::vector<uint8_t> before = rig.chip().flash();
  // At least one byte, so that data() is not null for a length of 0 or -1 and only null_data tests
  // the null pointer.
  std::vector<uint8_t> buf(r.length > 0 ? static_cast<size_t>(r.length) : 1, 0x00);
  EXPECT_EQ(rig.device.control(r.type, r.request, r.value, r.index, r.null_data ? nullptr : buf.data(), r.length),
            r.expect);
  EXPECT_EQ(rig.chip().flash(), before);
  EXPECT_EQ(rig.isp(0xAC, 0x53, 0, 0)[2], 0x53);
}

// Three kinds of refusal: unknown vendor requests give an empty answer, a wrong direction or an
// unsupported standard or class request stalls with -EPIPE, and arguments that cannot be used at
// all give -EINVAL.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    testing::Values(BadRequest{"unknown_vendor_request", kIn, 200, 0, 0, 4, false, 0},
                    BadRequest{"tpi_request_without_tpi", kIn, 11, 0, 0, 4, false, 0},
                    BadRequest{"write_flash_as_in", kIn, req::WriteFlash, 0, 0x0140, 64, false, -EPIPE},
                    BadRequest{"read_flash_as_out", kOut, req::ReadFlash, 0, 0, 64, false, -EPIPE},
                    BadRequest{"transmit_with_out_data", kOut, req::Transmit, 0x80AC, 0, 4, false, -EPIPE},
                    BadRequest{"class_request", 0xA1, 1, 0, 0, 4, false, -EPIPE},
                    BadRequest{"standard_set_address", 0x00, 5, 9, 0, 0, false, -EPIPE},
                    BadRequest{"unknown_string", 0x80, 6, 0x0309, 0x0409, 64, false, -EPIPE},
                    BadRequest{"negative_length", kIn, req::ReadFlash, 0, 0, -1, false, -EINVAL},
                    BadRequest{"null_buffer", kOut, req::WriteFlash, 0, 0x0340, 64, true, -EINVAL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Descriptors, NameTheUsbasp) {
  Rig rig("m8");
  std::vector<uint8_t> d(255);
  // Standard request 6 reads a descriptor. The value 0x0301 asks for string 1, and 0x0409 is the
  // language, US English.
  const int n = rig.device.control(0x80, 6, 0x0301, 0x0409, d.data(), 255);
  std::string s;
  // Two header bytes come first, then two bytes per character with the low one in front; for ASCII
  // text the low bytes are the characters. A negative n skips the loop, and the comparison then
  // fails on an empty string.
  for (int i = 2; i < n; i += 2) s += static_cast<char>(d[static_cast<size_t>(i)]);
  EXPECT_EQ(s, "www.fischl.de");
}

// The serial number avrdude 7.3 prints with -v and matches -P usb:<serial> against:
// USBASP_SIM_SERIAL, a default when unset, none (iSerialNumber 0) when empty.
TEST(Descriptors, SerialNumberFromTheSettings) {
  struct Case {
    const char* value;     // null: unset
    const char* reported;  // null: settings rejected; "": no serial number
  };
  // One character too many: a descriptor's length has to fit one byte, and 2 + 2 * 127 is 256,
  // while 126 characters need 254.
  const std::string too_long(127, 'A');
  const Case cases[] = {{nullptr, kDefaultSerial},   {"0042", "0042"},        {"", ""}, {"has space", nullptr},
                        {too_long.c_str(), nullptr}, {"caf\xc3\xa9", nullptr}};
  for (const Case& c : cases) {
    Settings settings;
    // A null value leaves the setting out altogether, which is not the same as an empty one: unset
    // gives the default serial, empty gives none.
    if (c.value) settings["USBASP_SIM_SERIAL"] = c.value;
    const SimConfig cfg = parseSettings(settings);
    auto device = makeDevice(cfg);
    const std::string shown = c.value ? c.value : "(unset)";
    if (!c.reported) {
      // A rejected setting shows in both places: an error text in the configuration and no device
      // made from it.
      EXPECT_FALSE(cfg.error.empty()) << shown;
      EXPECT_EQ(device, nullptr) << shown;
      continue;
    }
    ASSERT_NE(device, nullptr) << shown << ": " << cfg.error;
    std::vector<uint8_t> d(255);
    // The value 0x0100 asks for the device descriptor, which is 18 bytes long.
    ASSERT_EQ(device->control(0x80, 6, 0x0100, 0, d.data(), 255), 18);
    const uint8_t index = d[16];  // iSerialNumber
    EXPECT_EQ(index != 0, *c.reported != 0) << shown;
    // The string is asked for even when the device descriptor announces none; it then has to stall
    // and not return an empty or default text.
    const int n = device->control(0x80, 6, static_cast<uint16_t>(0x0300 | kSerialIndex), 0x0409, d.data(), 255);
    if (!*c.reported) {
      EXPECT_EQ(n, -EPIPE) << shown;
      continue;
    }
    EXPECT_EQ(index, kSerialIndex) << shown;
    std::string text;
    // Takes complete two-byte units only, so d is not read beyond the n bytes that were answered.
    for (int i = 2; i + 1 < n; i += 2) text += static_cast<char>(d[static_cast<size_t>(i)]);
    EXPECT_EQ(text, c.reported) << shown;
  }
}

// Random requests and ISP bytes: under the sanitizers, any out-of-range access fails here.
TEST(Garbage, NeverCrashesAndNeverOverreportsLength) {
  // The fixed seed repeats the same requests in each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  for (const char* chip : {"m8", "t2313", "2313"}) {
    Rig rig(chip);
    for (int i = 0; i < 5000; ++i) {
      std::vector<uint8_t> buf(rng() % 300);
      for (uint8_t& b : buf) b = static_cast<uint8_t>(rng());
      // The top bit is the direction and bits 5 and 6 the type, so standard, class, vendor and
      // reserved requests all occur.
      const uint8_t type = (rng() % 2 ? 0x80 : 0) | ((rng() % 4) << 5);
      // Three draws in four stay between 0 and 11, where most codes mean something to the device;
      // the rest may be any byte.
      const uint8_t request = static_cast<uint8_t>(rng() % 4 ? rng() % 12 : rng());
      const int rc = rig.device.control(type, request, static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                                        buf.data(), static_cast<int>(buf.size()));
      // Errors are negative and pass; what must not happen is a count larger than the buffer.
      ASSERT_LE(rc, static_cast<int>(buf.size()));
    }
    // Writes at random addresses must not have made either memory grow or shrink.
    EXPECT_EQ(rig.chip().flash().size(), rig.chip().model().flash_size);
    EXPECT_EQ(rig.chip().eeprom().size(), rig.chip().model().eeprom_size);
  }
}

// ---- settings from the environment
struct ConfigCase {
  const char* chip;
  const char* fault;
  const char* expect_chip;  // null: settings rejected
  Fault expect_fault;
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << (c.chip ? c.chip : "(unset)") << " / " << (c.fault ? c.fault : "(unset)");
}

class Config : public testing::TestWithParam<ConfigCase> {};

// A row either expects an error, and then no device, or a chip and a fault that the finished
// device has to reflect.
TEST_P(Config, Parses) {
  const ConfigCase& c = GetParam();
  const SimConfig cfg = parseConfig(c.chip, "/tmp/x", c.fault, nullptr);
  if (!c.expect_chip) {
    EXPECT_FALSE(cfg.error.empty());
    EXPECT_EQ(makeDevice(cfg), nullptr);
    return;
  }
  EXPECT_TRUE(cfg.error.empty()) << cfg.error;
  EXPECT_STREQ(cfg.chip->id, c.expect_chip);
  EXPECT_EQ(cfg.fault, c.expect_fault);
  auto device = makeDevice(cfg);
  // A valid configuration can give no device too: with the programmer unplugged there is nothing
  // on the bus, though error stays empty. Without a target there is a device whose target() is
  // null.
  EXPECT_EQ(device == nullptr, c.expect_fault == Fault::NoProgrammer);
  if (device) {
    EXPECT_EQ(device->target() == nullptr, c.expect_fault == Fault::NoTarget);
  }
}

// Null and empty both stand for the default, and a chip may be given by its full name or in
// another case. A misspelt fault is rejected; if it were ignored, a test would run against a
// healthy chip unnoticed.
INSTANTIATE_TEST_SUITE_P(Env, Config,
                         testing::Values(ConfigCase{nullptr, nullptr, "m8", Fault::None},
                                         ConfigCase{"ATtiny2313", "", "t2313", Fault::None},
                                         ConfigCase{"2313", "no-target", "2313", Fault::NoTarget},
                                         ConfigCase{"m8", "no-programmer", "m8", Fault::NoProgrammer},
                                         ConfigCase{"M8", "wrong-signature", "m8", Fault::WrongSignature},
                                         ConfigCase{"m8", "loose-contact", "m8", Fault::LooseContact},
                                         ConfigCase{"m8", "old-ids", "m8", Fault::OldIds},
                                         ConfigCase{"m88", nullptr, nullptr, Fault::None},
                                         ConfigCase{"m8", "no-tagret", nullptr, Fault::None}));

// The slow clock's SCK period and the time a memory transfer takes are both plain decimals.
TEST(Config, DecimalSettings) {
  struct Case {
    const char* value;
    double parsed;  // < 0: rejected
  };
  // A unit behind the number or a minus sign rejects the whole setting, while an empty one counts
  // as 0.
  const Case cases[] = {{"", 0}, {"32", 32}, {"31.25", 31.25}, {"0", 0}, {"32us", -1}, {"-5", -1}, {"fast", -1}};
  for (const char* name : {"USBASP_SIM_MIN_SCK_US", "USBASP_SIM_TRANSFER_MS"}) {
    for (const Case& c : cases) {
      const SimConfig cfg = parseSettings({{name, c.value}});
      if (c.parsed < 0) {
        EXPECT_FALSE(cfg.error.empty()) << name << "=" << c.value;
        EXPECT_EQ(makeDevice(cfg), nullptr) << name << "=" << c.value;
      } else {
        EXPECT_TRUE(cfg.error.empty()) << name << "=" << c.value << ": " << cfg.error;
        // Exact comparison works here, as 31.25 and the whole numbers have exact binary forms.
        EXPECT_EQ(std::string(name) == "USBASP_SIM_MIN_SCK_US" ? cfg.min_sck_us : cfg.transfer_ms, c.parsed)
            << name << "=" << c.value;
      }
    }
  }
}

TEST(Faults, SignatureFaultsChangeOnlyTheSignature) {
  struct Case {
    const char* fault;
    std::array<uint8_t, 3> signature;
  };
  for (const Case& c : {Case{"wrong-signature", {0x1E, 0x95, 0x0F}}, Case{"invalid-signature", {0, 0, 0}}}) {
    auto device = makeDevice(parseConfig("m8", nullptr, c.fault, nullptr));
    // Both pointers are checked, in this order, before the lines below dereference them.
    ASSERT_TRUE(device && device->target()) << c.fault;
    EXPECT_EQ(device->target()->model().signature, c.signature) << c.fault;
    EXPECT_EQ(device->target()->model().flash_size, findChipModel("m8")->flash_size) << c.fault;
  }
}

TEST(Faults, UnpluggedMidReadAnswersFourFlashBlocksThenNothing) {
  EXPECT_EQ(parseConfig("m8", nullptr, "unplugged-mid-read", nullptr).fault, Fault::UnpluggedMidRead);
  auto device = makeDevice(parseConfig("m8", nullptr, "unplugged-mid-read", nullptr));
  ASSERT_TRUE(device);
  std::vector<uint8_t> block(64), answer(4);
  // EEPROM reads do not count: the cable goes during the flash.
  EXPECT_EQ(device->control(kIn, req::ReadEeprom, 0, 0, block.data(), 64), 64);
  // The same address is read four times, so it is the number of blocks that brings the fault and
  // not the place read.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(device->control(kIn, req::ReadFlash, 0, 0, block.data(), 64), 64) << i;
  EXPECT_EQ(device->control(kIn, req::ReadFlash, 0, 0, block.data(), 64), -ENODEV);
  // Once the cable is out, other requests fail as well, and connecting again does not bring the
  // device back.
  EXPECT_EQ(device->control(kIn, req::Connect, 0, 0, answer.data(), 4), -ENODEV);
}

// ---- a chip on a slow clock: it answers only at a slow enough SCK
TEST(Sck, OptionPeriodsAsTheFirmwareClocksThem) {
  EXPECT_DOUBLE_EQ(sckPeriodUs(0), 1e6 / 375000);  // auto: the firmware's default
  EXPECT_DOUBLE_EQ(sckPeriodUs(1), 2000);          // 500 Hz
  EXPECT_DOUBLE_EQ(sckPeriodUs(4), 250);           // 4 kHz, avrdude's -B 250
  EXPECT_DOUBLE_EQ(sckPeriodUs(6), 62.5);          // 16 kHz, avrdude's -B 32
  EXPECT_DOUBLE_EQ(sckPeriodUs(7), 31.25);         // 32 kHz
  EXPECT_DOUBLE_EQ(sckPeriodUs(12), 1e6 / 1500000);
  EXPECT_DOUBLE_EQ(sckPeriodUs(13), 1e6 / 375000);  // 3 MHz is another firmware's
}

// The chip's limit lies between two neighbouring options: option 7 clocks at 31.25 µs and just
// fails, option 6 at 62.5 µs works.
TEST(Sck, ASlowChipAnswersOnlyAtASlowEnoughClock) {
  struct Case {
    uint8_t option;
    bool answers;
  };
  // A chip that needs at least 32 µs, such as one on its 128 kHz oscillator.
  const Case cases[] = {{0, false}, {12, false}, {8, false}, {7, false}, {6, true}, {4, true}, {1, true}};
  for (const Case& c : cases) {
    UsbaspDevice device(std::make_unique<AvrChip>(*findChipModel("m8"), ""), 32);
    std::vector<uint8_t> b(4);
    // Sent before Connect, which is when the clock is taken over. The device accepts the option
    // even if the chip will not answer at that speed, so a success here says nothing about the
    // chip.
    EXPECT_EQ(device.control(kIn, req::SetIspSck, c.option, 0, b.data(), 4), 1);
    EXPECT_EQ(b[0], 0) << "the setting took";
    device.control(kIn, req::Connect, 0, 0, b.data(), 4);
    EXPECT_EQ(device.control(kIn, req::EnableProg, 0, 0, b.data(), 4), 1);
    EXPECT_EQ(b[0] == 0, c.answers) << "option " << int(c.option);
    // Reads signature byte 1: 0x30 is the first instruction byte and the index supplies 1 as the
    // third. A chip that did not enter programming mode leaves the reply at zero.
    device.control(kIn, req::Transmit, 0x30, 0x0001, b.data(), 4);
    EXPECT_EQ(b[3], c.answers ? 0x93 : 0x00) << "signature byte 1, option " << int(c.option);
  }
}

TEST(Sck, TheClockChangesAtTheNextConnect) {
  UsbaspDevice device(std::make_unique<AvrChip>(*findChipModel("m8"), ""), 32);
  std::vector<uint8_t> b(4);
  device.control(kIn, req::Connect, 0, 0, b.data(), 4);
  // Too late for the connection already open: option 6 would suit the chip, but the clock stays at
  // about 2.67 µs until the second Connect.
  device.control(kIn, req::SetIspSck, 6, 0, b.data(), 4);
  device.control(kIn, req::EnableProg, 0, 0, b.data(), 4);
  EXPECT_EQ(b[0], 1) << "still at the default clock";
  device.control(kIn, req::Connect, 0, 0, b.data(), 4);
  EXPECT_DOUBLE_EQ(device.sckPeriodNowUs(), 62.5);
  device.control(kIn, req::EnableProg, 0, 0, b.data(), 4);
  EXPECT_EQ(b[0], 0);
}

TEST(Sck, AnyClockWorksForAChipWithoutAMinimum) {
  Rig rig("m8");
  EXPECT_EQ(rig.enable_answer, 0);  // Rig never sends SETISPSCK: the default 375 kHz
}

// ---- the socket file: what is on the cable, rewritten by a test between runs
struct SocketFile {
  // Only the folder exists after this; until write() is called, path names a file that is not
  // there.
  SocketFile() : dir(freshDir()), path(dir + "/socket.env") {}
  ~SocketFile() { fs::remove_all(dir); }
  // Replaces the whole content. The temporary stream closes at the end of the statement, so the
  // simulator can read the new text at once.
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // Members are initialised in the order they are declared, and path is built from dir, so dir has
  // to stay first.
  std::string dir, path;
};

TEST(Socket, LinesOverTheEnvironment) {
  SocketFile socket;
  socket.write(
      "# a t2313 on a slow clock\r\nUSBASP_SIM_CHIP=t2313\r\n\r\nUSBASP_SIM_STATE_DIR=/tmp/b\r\n"
      "USBASP_SIM_MIN_SCK_US=32\nUSBASP_SIM_FAULT=\nUSBASP_SIM_SERIAL=B2\n");
  Settings s = {{"USBASP_SIM_CHIP", "m8"},
                {"USBASP_SIM_STATE_DIR", "/tmp/a"},
                {"USBASP_SIM_SERIAL", "A1"},
                {"USBASP_SIM_FAULT", "no-target"},
                {"USBASP_SIM_LOG", "/tmp/log"}};
  std::string error;
  // Changes s in place: the settings given in the file replace those of the environment, and the
  // others stay.
  ASSERT_TRUE(applySocketFile(socket.path, s, error)) << error;
  const SimConfig cfg = parseSettings(s);
  EXPECT_TRUE(cfg.error.empty()) << cfg.error;
  EXPECT_STREQ(cfg.chip->id, "t2313");
  EXPECT_EQ(cfg.state_dir, "/tmp/b");
  // The file's empty value has to override "no-target"; an empty line end is a setting here, not a
  // missing one.
  EXPECT_EQ(cfg.fault, Fault::None);
  EXPECT_EQ(cfg.min_sck_us, 32);
  EXPECT_EQ(cfg.serial, "B2");
  // The file says nothing about the log, so the environment's path is kept.
  EXPECT_EQ(cfg.log_path, "/tmp/log");
}

TEST(Socket, AMissingFileChangesNothing) {
  Settings s = {{"USBASP_SIM_CHIP", "m8"}};
  std::string error;
  // No socket file is a normal state and not an error, so the result is true.
  EXPECT_TRUE(applySocketFile("/nonexistent/usbasp-sim/socket.env", s, error));
  EXPECT_EQ(s, (Settings{{"USBASP_SIM_CHIP", "m8"}}));
}

TEST(Socket, ALineItCannotTakeIsAnErrorAndChangesNothing) {
  // The first text has a good line before the misspelt one, and even that must not take effect: a
  // file counts whole or not at all. The log and socket settings are known names, but a socket
  // file may not give them.
  for (const char* text : {"USBASP_SIM_CHIP=t2313\nUSBASP_SIM_CHP=m8\n", "USBASP_SIM_LOG=/tmp/x\n",
                           "USBASP_SIM_SOCKET=/tmp/y\n", "USBASP_SIM_CHIP t2313\n", " USBASP_SIM_CHIP=t2313\n"}) {
    SocketFile socket;
    socket.write(text);
    Settings s = {{"USBASP_SIM_CHIP", "m8"}};
    std::string error;
    EXPECT_FALSE(applySocketFile(socket.path, s, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(s, (Settings{{"USBASP_SIM_CHIP", "m8"}})) << text;
  }
}

// ---- several USBasps: the k-th from its own socket file USBASP_SIM_SOCKET_k
TEST(Bus, OnlyTheOldSettingsGiveTheOneUsbaspAtDeviceTwo) {
  SocketFile socket;
  socket.write("USBASP_SIM_CHIP=t2313\n");
  // Without a numbered socket file there is one USBasp, set up from the environment with the plain
  // socket file laid over it.
  const Settings s = {{"USBASP_SIM_SOCKET", socket.path}, {"USBASP_SIM_SERIAL", "A1"}, {"USBASP_SIM_LOG", "/tmp/l"}};
  const BusConfig bus = busFromSettings(s);
  ASSERT_EQ(bus.slots.size(), 1u);
  EXPECT_EQ(bus.slots[0].address, 2);
  EXPECT_STREQ(bus.slots[0].config.chip->id, "t2313");
  EXPECT_EQ(bus.slots[0].config.serial, "A1");
  EXPECT_EQ(bus.log_path, "/tmp/l");
  EXPECT_EQ(bus.lock_dir, "");
  EXPECT_EQ(bus.error, "");
}

// USBasp k sits at device address k + 1, and its default serial number ends in k: the third is at
// 4 with SIM0003. A named file that does not exist still gives a USBasp with default settings,
// while the empty USBASP_SIM_SOCKET_5 adds none.
TEST(Bus, EachSocketFileSetsUpOneUsbaspOfItsOwn) {
  SocketFile second, fourth;
  // An empty serial in the file means no serial number, and it is not replaced by the default
  // SIM0002.
  second.write("USBASP_SIM_STATE_DIR=/tmp/b\r\nUSBASP_SIM_SERIAL=\r\n");
  fourth.write("USBASP_SIM_FAULT=no-programmer\n");
  const Settings s = {
      {"USBASP_SIM_CHIP", "2313"},          {"USBASP_SIM_STATE_DIR", "/tmp/a"},
      {"USBASP_SIM_SOCKET_2", second.path}, {"USBASP_SIM_SOCKET_3", "/nonexistent/usbasp-sim/third.env"},
      {"USBASP_SIM_SOCKET_4", fourth.path}, {"USBASP_SIM_SOCKET_5", ""},
      {"USBASP_SIM_LOCK_DIR", "/tmp/locks"}};
  const BusConfig bus = busFromSettings(s);
  EXPECT_EQ(bus.error, "");
  EXPECT_EQ(bus.lock_dir, "/tmp/locks");
  struct Expected {
    int address;
    const char* chip;
    const char* state_dir;
    const char* serial;
    Fault fault;
  };
  // The first keeps the environment's chip; the others take none of it.
  const Expected expected[] = {{2, "2313", "/tmp/a", kDefaultSerial, Fault::None},
                               {3, "m8", "/tmp/b", "", Fault::None},
                               {4, "m8", "", "SIM0003", Fault::None},
                               {5, "m8", "", "SIM0004", Fault::NoProgrammer}};
  // The loop indexes slots by the expected rows, so a different count has to stop the test first.
  ASSERT_EQ(bus.slots.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const SimConfig& c = bus.slots[i].config;
    EXPECT_EQ(bus.slots[i].address, expected[i].address) << i;
    EXPECT_STREQ(c.chip->id, expected[i].chip) << i;
    EXPECT_EQ(c.state_dir, expected[i].state_dir) << i;
    EXPECT_EQ(c.serial, expected[i].serial) << i;
    EXPECT_EQ(c.fault, expected[i].fault) << i;
  }
  // The name is made of the bus, 1, and the device address.
  EXPECT_EQ(lockFileName(5), "usbasp-1-5.lock");
}

TEST(Bus, AnUnusableSettingOfAnyUsbaspNamesIt) {
  for (const char* text : {"USBASP_SIM_CHIP=m88\n", "USBASP_SIM_LOG=/tmp/x\n", "USBASP_SIM_SOCKET_2=/tmp/y\n"}) {
    SocketFile third;
    third.write(text);
    const BusConfig bus = busFromSettings({{"USBASP_SIM_SOCKET_3", third.path}});
    // rfind with position 0 only tries the beginning, so this asks whether the message starts with
    // the number of the USBasp. That number comes from the setting's name, although no second
    // USBasp is configured here.
    EXPECT_EQ(bus.error.rfind("USBasp 3: ", 0), 0u) << text << ": " << bus.error;
  }
}

TEST(Socket, NamedByTheEnvironmentAndReadAtStartUp) {
  SocketFile socket;
  socket.write("USBASP_SIM_FAULT=no-target\n");
  setenv("USBASP_SIM_SOCKET", socket.path.c_str(), 1);
  setenv("USBASP_SIM_CHIP", "t2313", 1);
  // The file adds the fault, and the chip comes from the environment because the file does not
  // name one.
  const SimConfig no_chip = configFromEnvironment();
  EXPECT_EQ(no_chip.fault, Fault::NoTarget);
  EXPECT_STREQ(no_chip.chip->id, "t2313");
  // The file is read anew at each call, so rewriting it changes what the next run finds, and now
  // its chip wins over the environment's.
  socket.write("USBASP_SIM_FAULT=none\nUSBASP_SIM_CHIP=2313\n");
  const SimConfig other = configFromEnvironment();
  EXPECT_EQ(other.fault, Fault::None);
  EXPECT_STREQ(other.chip->id, "2313");
  socket.write("USBASP_SIM_FAULT=no-tagret\n");
  EXPECT_FALSE(configFromEnvironment().error.empty());
  // A line that is no setting has to end in the same error field as the bad value above.
  socket.write("nonsense\n");
  EXPECT_FALSE(configFromEnvironment().error.empty());
  // Environment variables belong to the whole process, so they are removed before other tests in
  // it read their settings.
  unsetenv("USBASP_SIM_SOCKET");
  unsetenv("USBASP_SIM_CHIP");
}

}  // namespace
