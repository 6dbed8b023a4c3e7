/*
 * Checks SHA-256 against known digests, then checks that feeding data in pieces gives the same
 * result as feeding it whole. The first two tests use the one-call Sha256Of; the last drives
 * Sha256 itself through Update and Finish and compares it with that call.
 */
#include "production/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using production::Sha256;
using production::Sha256Hex;
using production::Sha256Of;

TEST(Sha256Test, GivesTheFips180Digests) {
  struct Case {
    std::string data;
    const char* digest;
  };
  // A million bytes are exactly 15625 blocks of 64, so the padding there makes a block of its own.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 448 bits
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(Sha256Of(c.data)), c.digest) << c.data.size() << " bytes";
}

// The lengths where the padding takes one block or spills into a second.
TEST(Sha256Test, PadsRightAroundTheBlockEnd) {
  struct Case {
    std::size_t length;
    const char* digest;  // of that many 'a', from Python's hashlib
  };
  // Padding adds at least one marker byte and an eight-byte length. 55 + 1 + 8 = 64 just fills a
  // block, while 56 needs a second one. 119 and 120 repeat that edge one block later, being 64 +
  // 55 and 64 + 56.
  const Case cases[] = {
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(Sha256Of(std::string(c.length, 'a'))), c.digest) << c.length;
}

TEST(Sha256Test, PiecesGiveTheSameDigestAsTheWhole) {
  std::string data;
  // 37 is odd, so the values repeat only after 256 bytes. The 64-byte blocks therefore differ, and
  // a block lost or taken twice would show in the digest.
  for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 37);
  const auto whole = Sha256Of(data);
  // The sizes lie below, on and above the 64-byte block, so pieces end inside a block, fill it
  // exactly or run across its end.
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 128u}) {
    Sha256 hash;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      // 300 is not a multiple of most of these sizes, so the last piece is shorter: with 128 the
      // pieces are 128, 128 and 44.
      const std::size_t size = std::min(piece, data.size() - at);
      hash.Update(data.data() + at, size);
      // An empty update with a null pointer must leave the running digest alone, even between two
      // pieces of one block.
      hash.Update(nullptr, 0);
    }
    EXPECT_EQ(hash.Finish(), whole) << piece;
  }
}

}  // namespace
